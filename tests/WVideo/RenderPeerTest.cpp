// A received stream end to end: frames of the encoder thread, written with their headers into
// the render manager as the media receiver writes them, reach the headless window in time-stamp
// order; the pictures handed to the raw-data callback are ffmpeg's own decode of the same
// stream, and the presented BGRA matches swscale's conversion of those pictures.
#include "BgraReference.h"
#include "Command.h"
#include "EncodedSink.h"
#include "MediaTestUtil.h"
#include "ProcessorFixture.h"
#include "RenderTestUtil.h"
#include "TempDir.h"
#include "TestClock.h"
#include "VideoModuleFixture.h"
#include "WVideo/proc/VideoEncoderThread.h"
#include "WVideo/render/HeadlessRenderTarget.h"
#include "WVideo/render/RenderProxyManager.h"

#include <gtest/gtest.h>

#include <memory>

using namespace wvideo_test;

namespace {

// What the presented pictures must reach against swscale's conversion of ffmpeg's pictures:
// the two conversions round differently, never by more than a few levels.
constexpr double kPresentedMinPsnr = 33.0;

// The encoder thread's sink that also writes every frame into a render, as a media receiver.
struct ReceiverSink
{
    static void Callback(void* user, const uint8_t* data, uint32_t length, bool key)
    {
        auto* self = static_cast<ReceiverSink*>(user);
        self->recorded.Add(data, length, key);
        self->manager->Write(self->renderId, data, length);
    }
    EncodedSink recorded;
    wvideo::RenderProxyManager* manager = nullptr;
    uint32_t renderId = 0;
};

class RenderPeerTest : public VideoModuleFixture
{
};

TEST_F(RenderPeerTest, EncodedStreamShowsAsFfmpegDecodesIt)
{
    ASSERT_TRUE(kes_test::HaveProgram("ffmpeg"));
    constexpr int kW = 176, kH = 144, kFrames = 24, kRate = 20;
    wvideo::HeadlessRenderTarget target(kW, kH);
    RenderObserver observer;
    // The render plays on the real clock: 24 frames 50 ms apart take just over a second.
    wvideo::RenderProxyManager manager;
    const WBASE_NOTIFY notify = observer.Notify();
    ReceiverSink sink;
    sink.manager = &manager;
    sink.renderId = manager.AddDecoderRender(static_cast<wvideo::IRenderTarget*>(&target), &notify, 4);
    manager.SetRawDataCallback(sink.renderId, observer.UserValue(), &RenderObserver::OnRaw);

    SetTestTick(5000);
    WVideo::CVideoEncoderThread encoder(4, &sink, &ReceiverSink::Callback, &TestTick);
    ASSERT_TRUE(encoder.Start());
    encoder.EnableEncode(true);
    BitmapInfoHeader format{};
    TImage_MakeBitmapInfoHeader(kCsI420, kW, kH, &format);
    ASSERT_TRUE(encoder.SetParam(format, ProcParam(kRate, 0, 400000)));
    encoder.PushFrame(MakeI420(kW, kH, 0).data(), format.biSizeImage); // starts the pacing window
    for (int i = 1; i <= kFrames; ++i)
    {
        SetTestTick(5000 + static_cast<uint32_t>(i) * 1000 / kRate);
        const std::vector<uint8_t> pic = MakeI420(kW, kH, i);
        encoder.PushFrame(pic.data(), static_cast<uint32_t>(pic.size()));
        ASSERT_TRUE(sink.recorded.WaitFor(static_cast<size_t>(i)));
    }
    encoder.Stop();
    ASSERT_TRUE(observer.WaitForPictures(kFrames));
    ASSERT_TRUE(target.WaitForPresents(kFrames, std::chrono::minutes(1)));

    const std::vector<EncodedFrame> frames = sink.recorded.Frames();
    for (size_t i = 1; i < frames.size(); ++i)
    {
        ASSERT_GT(frames[i].Header().timestamp, frames[i - 1].Header().timestamp);
    }

    kes_test::TempDir dir("render-peer");
    const std::string stream = dir.File("stream.h264");
    const std::string yuv = dir.File("stream.yuv");
    WriteFile(stream, sink.recorded.Stream());
    const kes_test::CommandResult decoded =
        kes_test::Run("ffmpeg -hide_banner -nostdin -v error -i " + kes_test::ShellQuote(stream) +
                      " -f rawvideo -pix_fmt yuv420p -fps_mode passthrough -y " + kes_test::ShellQuote(yuv) + " 2>&1");
    ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
    const std::vector<uint8_t> all = ReadFile(yuv);
    const size_t pictureSize = static_cast<size_t>(kW) * kH * 3 / 2;
    ASSERT_EQ(all.size(), pictureSize * kFrames);

    const auto pictures = observer.Pictures();
    ASSERT_EQ(pictures.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i)
    {
        const std::vector<uint8_t> reference(all.begin() + static_cast<std::ptrdiff_t>(pictureSize * i),
                                             all.begin() + static_cast<std::ptrdiff_t>(pictureSize * (i + 1)));
        EXPECT_TRUE(pictures[static_cast<size_t>(i)] == reference) << "picture " << i << " in time-stamp order";
    }
    const std::vector<uint8_t> last(all.end() - static_cast<std::ptrdiff_t>(pictureSize), all.end());
    const wvideo::HeadlessRenderTarget::Picture shown = target.LastPicture();
    EXPECT_EQ(shown.width, kW);
    EXPECT_EQ(shown.height, kH);
    EXPECT_GE(Psnr(shown.bgra, SwscaleI420ToBgra(last, kW, kH)), kPresentedMinPsnr);
}

} // namespace
