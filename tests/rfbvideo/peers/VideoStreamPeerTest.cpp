// What travels in Video rectangles is a plain H.264 stream: the frames of a session, joined,
// are read by ffprobe (picture size, frame count, key frames) and decoded by ffmpeg with every
// error fatal.
#include "VideoTestSupport.h"

#include "CodecLoop.h"
#include "EncodingImages.h"

#include "Command.h"
#include "TempDir.h"

#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using rfbvideo_test::VideoRect;
using rfbvideo_test::VideoRectsOf;

// Compares whole lines, so "width=1360" is not counted inside a longer line that merely contains
// it. A last line without a newline still counts.
int CountLines(const std::string& text, const std::string& line)
{
    std::istringstream in(text);
    int n = 0;
    for (std::string l; std::getline(in, l);)
        n += l == line ? 1 : 0;
    return n;
}

TEST(VideoStreamPeer, JoinedFramesAreAnH264StreamFfmpegReads)
{
    // A missing program fails the test instead of skipping it.
    ASSERT_TRUE(kes_test::HaveProgram("ffprobe"));
    ASSERT_TRUE(kes_test::HaveProgram("ffmpeg"));
    rfbvideo_test::EnsureVideoReady();
    rfbvideo_test::ParameterReset params;
    rfbvideo_test::ClockShift clock;

    // A 1366 x 768 desktop that changes every frame; a key frame forced at frame 4 and one
    // due by the clock at frame 8.
    CodecLoop loop(encimg::rgb888(), 1366, 768);
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 1366, 768);
    constexpr int kFrames = 10;
    std::vector<uint8_t> stream;
    int keyFrames = 0;
    for (int i = 0; i < kFrames; ++i) {
        // Set before frame 4 is encoded. Frame 5 must be an ordinary frame again, so one request
        // may yield only one key frame.
        if (i == 4)
            rfb::VideoParameters::forceKeyFrame.setParam(true);
        // Jumps 15000 milliseconds ahead without waiting, which makes frame 8 a key frame with no
        // request.
        if (i == 8)
            clock.Advance(15000);
        encimg::draw(fb, encimg::Picture::kDesktop, static_cast<unsigned>(i + 1));
        const std::vector<VideoRect> rects = VideoRectsOf(loop.encode(&fb, fb.getRect(), rfb::encodingVideo));
        ASSERT_EQ(rects.size(), 1u);
        // The high four bits of the header carry the codec number and the lowest bit marks a key
        // frame: 0x31 is codec 3 with a key frame, 0x30 codec 3 without.
        EXPECT_EQ(rects[0].header >> 4, 3);
        const bool key = (rects[0].header & 1) != 0;
        EXPECT_EQ(key, i == 0 || i == 4 || i == 8) << "frame " << i;
        keyFrames += key ? 1 : 0;
        // VideoRectsOf has already split off the header byte; left in, it would put a foreign byte
        // before each frame in the joined stream.
        stream.insert(stream.end(), rects[0].frame.begin(), rects[0].frame.end());
    }

    kes_test::TempDir dir("rfbvideo-peer");
    const std::string path = dir.File("session.h264");
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before ffprobe opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                                static_cast<std::streamsize>(stream.size()));

    const kes_test::CommandResult probe = kes_test::Run(
        "ffprobe -v error -f h264 -select_streams v:0 -count_frames "
        "-show_entries stream=codec_name,width,height,nb_read_frames:frame=key_frame "
        "-of default=noprint_wrappers=1 " + kes_test::ShellQuote(path) + " 2>&1");
    ASSERT_EQ(probe.exitCode, 0) << probe.output;
    EXPECT_EQ(CountLines(probe.output, "codec_name=h264"), 1) << probe.output;
    // The picture is narrower than the 1366 pixel screen: 1360 is 85 x 16, the largest multiple of
    // 16 that fits.
    EXPECT_EQ(CountLines(probe.output, "width=1360"), 1) << probe.output;
    EXPECT_EQ(CountLines(probe.output, "height=768"), 1) << probe.output;
    EXPECT_EQ(CountLines(probe.output, "nb_read_frames=" + std::to_string(kFrames)), 1) << probe.output;
    EXPECT_EQ(CountLines(probe.output, "key_frame=1"), keyFrames) << probe.output;
    // Frames 0, 4 and 8.
    EXPECT_EQ(keyFrames, 3);

    const kes_test::CommandResult decode =
        kes_test::Run("ffmpeg -nostdin -v error -xerror -f h264 -i " + kes_test::ShellQuote(path) +
                      " -f null - 2>&1");
    EXPECT_EQ(decode.exitCode, 0) << decode.output;
    // At this log level ffmpeg prints errors only, and 2>&1 brings them here, so empty output
    // means that it reported none.
    EXPECT_EQ(decode.output, "");
}

} // namespace
