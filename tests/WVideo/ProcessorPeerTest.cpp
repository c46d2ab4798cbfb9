// The processor end to end on synthetic frames of each input layout, checked by the ffmpeg
// tools: ffprobe reads the stream (H.264, encoder size, frame count), ffmpeg decodes it to
// within a PSNR of the input, and the rotated pictures equal ffmpeg's transpose and flips of
// the same picture byte for byte.
#include "Command.h"
#include "MediaTestUtil.h"
#include "ProcessorFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace wvideo_test;

namespace {

struct Layout
{
    const char* name;
    int colorSpace;
    int bytesPerPixel; // 0: planar 4:2:0
    const char* ffmpegPixFmt;
};

// The input picture of frame k in the layout, and what ffmpeg should read it as.
std::vector<uint8_t> MakePicture(const Layout& l, int w, int h, int k)
{
    if (l.bytesPerPixel != 0)
        return MakePacked(w, h, l.bytesPerPixel, k * 5);
    std::vector<uint8_t> pic = MakeI420(w, h, k);
    if (l.colorSpace == kCsYV12) {
        const size_t y = static_cast<size_t>(w) * h;
        std::swap_ranges(pic.begin() + y, pic.begin() + y + y / 4, pic.begin() + y + y / 4);
    }
    return pic;
}

// The same picture as ffmpeg's raw input: YV12 has no ffmpeg name, so its I420 twin is given.
std::vector<uint8_t> ReferencePicture(const Layout& l, int w, int h, int k)
{
    return l.colorSpace == kCsYV12 ? MakeI420(w, h, k) : MakePicture(l, w, h, k);
}

class ProcessorPeer : public ProcessorFixture
{
};

TEST_F(ProcessorPeer, EveryInputLayoutEncodesToAStreamFfmpegDecodes)
{
    ASSERT_TRUE(kes_test::HaveProgram("ffmpeg"));
    ASSERT_TRUE(kes_test::HaveProgram("ffprobe"));
    kes_test::TempDir dir("wvideo-proc");
    // Packed RGB with positive height and no flip keeps its rows in memory order, which is how
    // ffmpeg reads raw input.
    const Layout layouts[] = {
        {"bgra", kCsRGB32, 4, "bgra"},   {"rgb24", kCsRGB24, 3, "bgr24"}, {"i420", kCsI420, 0, "yuv420p"},
        {"yv12", kCsYV12, 0, "yuv420p"}, {"yuy2", kCsYUYV, 2, "yuyv422"},
    };
    constexpr int kW = 320;
    constexpr int kH = 240;
    constexpr int kFrames = 10;
    std::vector<std::string> streams;
    std::vector<size_t> counts;
    m_proc->Stop();
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        // A fresh processor per layout, so that each stream starts with its own key frame.
        EncodedSink sink;
        m_proc = std::make_unique<WVideo::CVideoProcessor>(7, &sink, &EncodedSink::Callback, &TestTick);
        ASSERT_TRUE(m_proc->Start());
        m_proc->EnableEncode(true);
        ASSERT_TRUE(SetParam(Header(l.colorSpace, kW, kH), ProcParam(30, 0, 2000000, 4)));
        std::vector<uint8_t> reference;
        Prime(MakePicture(l, kW, kH, 0));
        Process(MakePicture(l, kW, kH, 1)); // starts the encoder's pacing window
        for (int k = 2; k < kFrames; ++k) {
            Encode(MakePicture(l, kW, kH, k));
            const std::vector<uint8_t> ref = ReferencePicture(l, kW, kH, k);
            reference.insert(reference.end(), ref.begin(), ref.end());
        }
        ASSERT_EQ(sink.Count(), static_cast<size_t>(kFrames - 2));
        EXPECT_TRUE(sink.Frames()[0].key);
        const std::string stream = dir.File(std::string(l.name) + ".h264");
        WriteFile(stream, sink.Stream());

        WriteFile(dir.File(std::string(l.name) + ".raw"), reference);
        streams.push_back(stream);
        counts.push_back(sink.Count());
        m_proc->Stop();

        const kes_test::CommandResult ffmpeg = kes_test::Run(
            "ffmpeg -hide_banner -nostdin -i " + kes_test::ShellQuote(stream) + " -f rawvideo -pix_fmt " +
            l.ffmpegPixFmt + " -s 320x240 -i " + kes_test::ShellQuote(dir.File(std::string(l.name) + ".raw")) +
            " -lavfi '[0:v]settb=1/30,setpts=N,format=yuv420p[a];[1:v]settb=1/30,setpts=N,format=yuv420p[b];[a][b]psnr' -f null - 2>&1");
        ASSERT_EQ(ffmpeg.exitCode, 0) << ffmpeg.output;
        const size_t at = ffmpeg.output.find("average:");
        ASSERT_NE(at, std::string::npos) << ffmpeg.output;
        // At 2 Mbit/s on smooth content x264 stays well above 30 dB; a wrong layout, plane order
        // or row order falls far below it.
        EXPECT_GE(std::atof(ffmpeg.output.c_str() + at + 8), 30.0) << ffmpeg.output.substr(ffmpeg.output.rfind("PSNR", at));
    }
    const std::vector<ProbeResult> probed = ProbeAll(streams);
    for (size_t i = 0; i < probed.size(); ++i) {
        SCOPED_TRACE(layouts[i].name);
        EXPECT_EQ(probed[i].Field("codec_name"), "h264") << probed[i].text;
        EXPECT_EQ(probed[i].Field("width"), "320");
        EXPECT_EQ(probed[i].Field("height"), "240");
        EXPECT_EQ(probed[i].Field("nb_read_frames"), std::to_string(counts[i]));
    }
}

TEST_F(ProcessorPeer, RotationsEqualFfmpegTransposeAndFlips)
{
    ASSERT_TRUE(kes_test::HaveProgram("ffmpeg"));
    kes_test::TempDir dir("wvideo-rot");
    constexpr int kW = 320;
    constexpr int kH = 240;
    const std::vector<uint8_t> pic = MakeI420(kW, kH, 3);
    WriteFile(dir.File("in.yuv"), pic);
    struct Case
    {
        int rotation;
        const char* filter;
        int w, h;
    };
    const Case cases[] = {{90, "transpose=clock", kH, kW}, {180, "hflip,vflip", kW, kH}, {270, "transpose=cclock", kH, kW}};
    bool primed = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        ASSERT_TRUE(SetParam(Header(kCsI420, kW, kH), ProcParam(30, c.rotation)));
        if (!primed)
            Prime(pic);
        primed = true;
        Process(pic);
        const BitmapInfoHeader f = LastRawFormat();
        EXPECT_EQ(f.biWidth, c.w);
        EXPECT_EQ(f.biHeight, c.h);
        const std::string out = dir.File("rot" + std::to_string(c.rotation) + ".yuv");
        const kes_test::CommandResult ffmpeg = kes_test::Run(
            "ffmpeg -hide_banner -nostdin -v error -f rawvideo -pix_fmt yuv420p -s 320x240 -i " +
            kes_test::ShellQuote(dir.File("in.yuv")) + " -vf " + c.filter + " -f rawvideo -pix_fmt yuv420p -y " +
            kes_test::ShellQuote(out) + " 2>&1");
        ASSERT_EQ(ffmpeg.exitCode, 0) << ffmpeg.output;
        const std::vector<uint8_t> expected = ReadFile(out);
        ASSERT_EQ(expected.size(), pic.size());
        EXPECT_TRUE(LastRaw() == expected) << "the rotated picture differs from ffmpeg's";
    }
}

} // namespace
