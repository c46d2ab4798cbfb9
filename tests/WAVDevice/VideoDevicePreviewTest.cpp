// The video device over the manager's own capture objects on a synthetic camera: local previews
// drawn at the processed size with their rate, a camera that is gone, a sample of the wrong size,
// and consumers coming and going while frames flow.
#include "CaptureLogMgr.h"
#include "TempDir.h"
#include "VideoDeviceHarness.h"
#include "fakes/FakeCamera.h"

#include "WAVDevice/VideoCapture.h"
#include "WVideo/render/HeadlessRenderTarget.h"
#include "platform/camera/SyntheticCamera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

namespace {

using av_device::CVideoDevice;

constexpr auto kPreviewWait = std::chrono::seconds(60);

bool PreviewNoticeSink(uint32_t, void*, uint64_t, uint32_t, void*)
{
    return true;
}

WBASE_NOTIFY PreviewTarget()
{
    WBASE_NOTIFY n{};
    n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    n.pfnNotify = &PreviewNoticeSink;
    return n;
}

// Counts encoded frames and lets the test wait for them.
class CountingSink final : public IVideoDataSink
{
public:
    HRESULT OnVideoData(uint64_t, const void*, uint32_t length, bool) override
    {
        std::lock_guard lock(m_mutex);
        if (length > 0)
            ++m_frames;
        m_more.notify_all();
        return S_OK;
    }
    bool WaitFor(uint64_t n)
    {
        std::unique_lock lock(m_mutex);
        return m_more.wait_for(lock, kPreviewWait, [&] { return m_frames >= n; });
    }
    uint64_t Frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_more;
    uint64_t m_frames = 0;
};

class VideoDeviceCamera : public vdtest::VideoDeviceFixture
{
protected:
    VideoDeviceCamera() : VideoDeviceFixture(true) {}

    std::shared_ptr<platform::SyntheticCamera> camera = std::make_shared<platform::SyntheticCamera>();
};

TEST_F(VideoDeviceCamera, PreviewShowsProcessedFramesAtTheirSizeAndRate)
{
    kes_fakes::ScopedCameraList list({camera});
    CVideoDevice& device = Device();
    Video_CapEnc_Param param = kes_fakes::CaptureTestParam(320, 240);
    ASSERT_EQ(device.SetParam(&param), S_OK) << "stored";
    wvideo::HeadlessRenderTarget window(320, 240);
    const WBASE_NOTIFY notify = PreviewTarget();
    uint32_t render = 0;
    ASSERT_EQ(device.AddRender(static_cast<wvideo::IRenderTarget*>(&window), &notify, &render), S_OK);
    ASSERT_TRUE(window.WaitForPresents(3, kPreviewWait));
    const wvideo::HeadlessRenderTarget::Picture picture = window.LastPicture();
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 240);

    // The rate appears once the render's first window has passed.
    RenderState state{};
    const auto deadline = std::chrono::steady_clock::now() + kPreviewWait;
    while (std::chrono::steady_clock::now() < deadline)
    {
        ASSERT_EQ(device.GetState(render, &state), S_OK);
        if (state.nFrameRate > 0)
            break;
        window.WaitForPresents(window.Presents() + 1, kPreviewWait);
    }
    EXPECT_GT(state.nFrameRate, 0);
    EXPECT_LE(state.nFrameRate, 20) << "the camera runs at 15";
    EXPECT_EQ(state.dwWidth, 320u);
    EXPECT_EQ(state.dwHeight, 240u);

    // A sample of the wrong size goes nowhere and the preview keeps going.
    const uint8_t shortSample[10] = {};
    device.WriteVideoSample(shortSample, sizeof(shortSample), 0.0);
    ASSERT_TRUE(window.WaitForPresents(window.Presents() + 2, kPreviewWait));

    events.Take();
    EXPECT_EQ(device.RemoveRender(render), S_OK);
    const auto stopped = events.Take();
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].first, CVideoDevice::kEventCaptureStop) << "the last consumer went";
}

TEST_F(VideoDeviceCamera, ACameraThatIsGoneFailsTheStartAndTheNextStartWorks)
{
    frametest::CaptureLogMgr log;
    CVideoDevice& device = Device();
    Video_CapEnc_Param param = kes_fakes::CaptureTestParam(320, 240);
    {
        kes_fakes::ScopedCameraList none({});
        const HRESULT hr = device.StartCapture(&param);
        EXPECT_LT(hr, 0);
        EXPECT_EQ(log.Count("CVideoDevice::StartCapture InternalStartCapture fail"), 1u);
        Video_CapEnc_Param back;
        EXPECT_EQ(device.GetParam(&back), E_FAIL) << "idle";
    }
    kes_fakes::ScopedCameraList list({camera});
    CountingSink sink;
    ASSERT_EQ(device.StartCapture(&param), S_OK);
    device.AddDataSink(&sink, 0);
    EXPECT_TRUE(sink.WaitFor(3));
    device.RemoveDataSink(&sink);
}

// Sinks and previews come and go on two threads while the camera's frames flow, and the device
// goes with frames in flight: nothing is called after its removal, nothing is used after it went.
TEST_F(VideoDeviceCamera, ConsumersComeAndGoWhileFramesFlow)
{
    kes_fakes::ScopedCameraList list({camera});
    kes_test::TempDir dir("video-device-dump");
    av_device::SetCaptureDumpFolder(dir.Path().string());
    CVideoDevice& device = Device();
    Video_CapEnc_Param param = kes_fakes::CaptureTestParam(320, 240);
    device.SetParam(&param);
    CountingSink steady;
    device.AddDataSink(&steady, 1);
    ASSERT_TRUE(steady.WaitFor(2));

    std::atomic<bool> stop{false};
    std::thread sinks([&] {
        while (!stop.load())
        {
            auto passing = std::make_unique<CountingSink>();
            device.AddDataSink(passing.get(), 2);
            std::this_thread::yield();
            device.RemoveDataSink(passing.get());
        }
    });
    std::thread renders([&] {
        wvideo::HeadlessRenderTarget window(320, 240);
        const WBASE_NOTIFY notify = PreviewTarget();
        while (!stop.load())
        {
            uint32_t id = 0;
            device.AddRender(static_cast<wvideo::IRenderTarget*>(&window), &notify, &id);
            device.StartRecordCapEnc();
            device.StopRecordCapEnc();
            device.RemoveRender(id);
        }
    });
    const uint64_t before = steady.Frames();
    EXPECT_TRUE(steady.WaitFor(before + 5));
    // The sink goes and comes back: capture stops and restarts, unless a preview holds it.
    device.RemoveDataSink(&steady);
    device.AddDataSink(&steady, 1);

    EXPECT_TRUE(steady.WaitFor(steady.Frames() + 3));
    stop.store(true);
    sinks.join();
    renders.join();
    DropDevice();
    av_device::SetCaptureDumpFolder("");
}

} // namespace
