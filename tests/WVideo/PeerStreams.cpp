#include "PeerStreams.h"

#include "Command.h"
#include "MediaTestUtil.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>

namespace wvideo_test {

namespace {

struct Recipe
{
    const char* name;
    const char* size;
    const char* encoder; // ffmpeg output options
    const char* ext;
    bool planar420;
    // The layout ffmpeg decodes to, kept as it is for the reference pictures (x264 flags a gray
    // stream full-range, which a yuv420p output would convert).
    const char* refPixFmt = "yuv420p";
    int frames = 8;
};

// No B-frames and no hidden alt-ref frames: every packet holds one shown picture, as our own
// encoder writes them.
const Recipe kRecipes[] = {
    {"h264", "176x144", "-c:v libx264 -bf 0 -pix_fmt yuv420p", "h264", true},
    {"hevc", "176x144", "-c:v libx265 -x265-params bframes=0:log-level=error -pix_fmt yuv420p", "hevc", true},
    {"vp8", "176x144", "-c:v libvpx -auto-alt-ref 0 -lag-in-frames 0 -pix_fmt yuv420p", "ivf", true},
    {"vp9", "176x144", "-c:v libvpx-vp9 -auto-alt-ref 0 -lag-in-frames 0 -pix_fmt yuv420p", "ivf", true},
    {"h264_small", "160x120", "-c:v libx264 -bf 0 -pix_fmt yuv420p", "h264", true},
    {"h264_444", "176x144", "-c:v libx264 -bf 0 -pix_fmt yuv444p", "h264", false},
    // FFmpeg presents 4:0:0 H.264 as 4:2:0 with neutral chroma, so it is delivered; 4:0:0 H.265
    // comes out as a one-plane gray picture.
    {"h264_gray", "176x144", "-c:v libx264 -bf 0 -pix_fmt gray", "h264", true, "yuvj420p"},
    {"hevc_gray", "176x144", "-c:v libx265 -x265-params bframes=0:log-level=error -pix_fmt gray", "hevc", false},
    {"h264_10bit", "176x144", "-c:v libx264 -bf 0 -pix_fmt yuv420p10le", "h264", false},
    {"vp9_444", "176x144", "-c:v libvpx-vp9 -auto-alt-ref 0 -lag-in-frames 0 -pix_fmt yuv444p", "ivf", false},
    // One key frame each, larger than a small decoder takes: the size tests need no pictures.
    {"h264_huge", "4096x2304", "-c:v libx264 -preset ultrafast -bf 0 -pix_fmt yuv420p", "h264", false, "", 1},
    {"h264_360p", "640x360", "-c:v libx264 -preset ultrafast -bf 0 -pix_fmt yuv420p", "h264", false, "", 1},
    {"hevc_360p", "640x360", "-c:v libx265 -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p", "hevc",
     false, "", 1},
    {"vp8_360p", "640x360", "-c:v libvpx -deadline realtime -pix_fmt yuv420p", "ivf", false, "", 1},
    {"vp9_360p", "640x360", "-c:v libvpx-vp9 -deadline realtime -pix_fmt yuv420p", "ivf", false, "", 1},
};

} // namespace

const PeerStream& GetPeerStream(const std::string& name)
{
    static std::mutex mutex;
    static kes_test::TempDir dir("wvideo");
    static std::map<std::string, std::unique_ptr<PeerStream>> made;
    std::lock_guard lock(mutex);
    auto found = made.find(name);
    if (found != made.end())
        return *found->second;
    auto stream = std::make_unique<PeerStream>();
    for (const Recipe& r : kRecipes) {
        if (name != r.name)
            continue;
        sscanf(r.size, "%dx%d", &stream->width, &stream->height);
        const std::string path = dir.File(name + "." + r.ext);
        const kes_test::CommandResult encoded = kes_test::Run(
            std::string("ffmpeg -hide_banner -nostdin -v error -f lavfi -i testsrc2=size=") +
            r.size + ":rate=15 -frames:v " + std::to_string(r.frames) + " " + r.encoder + " -y '" +
            path + "' 2>&1");
        EXPECT_EQ(encoded.exitCode, 0)
            << "ffmpeg could not make " << name << ": " << encoded.output;
        if (encoded.exitCode != 0)
            break;
        stream->path = path;
        stream->frames = SplitFrames(path);
        if (r.planar420) {
            const std::string yuv = path + ".yuv";
            const kes_test::CommandResult decoded = kes_test::Run(
                "ffmpeg -hide_banner -nostdin -v error -i '" + path + "' -f rawvideo -pix_fmt " +
                r.refPixFmt + " -fps_mode passthrough -y '" + yuv + "' 2>&1");
            EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
            const std::vector<uint8_t> all = ReadFile(yuv);
            const size_t pic = static_cast<size_t>(stream->width) * stream->height * 3 / 2;
            for (size_t at = 0; pic > 0 && at + pic <= all.size(); at += pic)
                stream->pictures.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                                              all.begin() + static_cast<std::ptrdiff_t>(at + pic));
        }
    }
    return *made.emplace(name, std::move(stream)).first->second;
}

} // namespace wvideo_test
