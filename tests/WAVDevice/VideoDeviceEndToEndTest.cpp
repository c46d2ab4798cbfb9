// Camera video end to end in one process: a synthetic camera captured and encoded by a video
// device made through the framework, published by one media processor through the test media
// server, subscribed by a second one and drawn by a render manager on a target of the test's own.
// Over TCP, UDP and reliable UDP: the pattern's frame numbers arrive in order and the pictures
// stay close to the pattern; the target's size reaches the sender as a resolution request and
// the encoder changes size at a key frame; receiver reports rewritten by the server lower the
// bit rate to the encoder's minimum, and a minute there on the process clock raises 0x1003.
#include "ComponentHarness.h"
#include "VideoDeviceHarness.h"
#include "VideoPatternWindow.h"
#include "fakes/FakeCamera.h"

#include "WAVDevice/VideoDevice.h"
#include "WVideo/IVideoDevice.h"
#include "WVideo/IVideoRenderManager.h"
#include "avcommon/AVTransHeader.h"
#include "platform/camera/SyntheticCamera.h"
#include "wbase/WClock.h"
#include "wmultiavmp/IMediaDataSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace {

using namespace avmptest;
using av_device::CVideoDevice;

constexpr uint8_t kVideo = 2;
constexpr uint8_t kMediaId = 1;
constexpr uint32_t kPublisherId = 1001;
using vdtest::kCameraHeight;
using vdtest::kCameraWidth;
using vdtest::kWindowHeight;
using vdtest::kWindowWidth;
using vdtest::PatternWindow;
// The processor's lowest bit rate while the encoder's parameter scaling adapts.
constexpr int32_t kMinimumBitRate = 80000;
using vdtest::kWaitMs;

// The subscription's frames as received: size and key-frame flag of each.
class HeaderSink final : public IMediaDataSink
{
public:
    struct Frame
    {
        int32_t width;
        int32_t height;
        bool key;
    };
    void OnMediaData(uint8_t, uint8_t, const uint8_t* data, uint32_t length, uint32_t, uint64_t) override
    {
        if (length < avcommon::kFullVideoHeaderSize)
            return;
        const avcommon::VideoFrameHeader header = avcommon::VideoFrameHeader::Read(data);
        std::lock_guard lock(m_mutex);
        m_frames.push_back({header.width8 * 8, header.height8 * 8, header.keyFrame});
    }
    std::vector<Frame> Frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

private:
    std::mutex m_mutex;
    std::vector<Frame> m_frames;
};

std::string TransportName(const ::testing::TestParamInfo<int32_t>& info)
{
    const char* names[] = {"Tcp", "Udp", "Kcp"};
    return names[info.param];
}

class VideoDeviceEndToEnd : public ComponentFixture, public ::testing::WithParamInterface<int32_t>
{
protected:
    void SetUp() override
    {
        // The device module's first component makes the audio engine: on the fake streams.
        WAudioSetCreateForTesting(&vdtest::MakeVideoDeviceAudio);
        ComponentFixture::SetUp();
    }
    void TearDown() override
    {
        ComponentFixture::TearDown();
        WAudioSetCreateForTesting(nullptr);
        WBASELIB::SetClockOffsetForTesting(m_offsetBefore);
    }

    template <typename T>
    T* Make(REFCLSID clsid, REFIID iid)
    {
        void* out = nullptr;
        EXPECT_EQ(m_home.Factory()->CreateComponent(clsid, iid, nullptr, &out), S_OK);
        return static_cast<T*>(out);
    }

    // Moves the process clock, which the sender's adjuster reads, and waits until the relay has
    // passed another of the receiver's reports on to the sender.
    void ShiftClockAndWaitForReport(int64_t ms)
    {
        WBASELIB::SetClockOffsetForTesting(WBASELIB::GetClockOffsetForTesting() + ms);
        const uint32_t before = m_server.ReportsForwarded();
        ASSERT_TRUE(Poll([&] { return m_server.ReportsForwarded() > before; }, kWaitMs)) << "no report came";
    }
    static int32_t Bitrate(IVideoDevice* device)
    {
        Video_CapEnc_Param live;
        return device->GetParam(&live) == S_OK ? live.encParam.nBitRate : -1;
    }
    static size_t Count(vdtest::EventLog& log, uint32_t code)
    {
        std::lock_guard lock(log.mutex);
        return static_cast<size_t>(std::count_if(log.events.begin(), log.events.end(),
                                                 [code](const auto& e) { return e.first == code; }));
    }

    // What the components call: they outlive them, whatever the test's end.
    vdtest::EventLog m_events;
    PatternWindow m_window;
    HeaderSink m_received;
    const int64_t m_offsetBefore = WBASELIB::GetClockOffsetForTesting();
    std::shared_ptr<platform::SyntheticCamera> m_camera = std::make_shared<platform::SyntheticCamera>();
    kes_fakes::ScopedCameraList m_cameras{{m_camera}};
};

TEST_P(VideoDeviceEndToEnd, CameraReachesTheRemoteWindowAndTheNetworkSteersTheEncoder)
{
    const int32_t sessionType = GetParam();
    testbed::media::MediaControlBehaviour behaviour;
    behaviour.grantOnLogin = {{kVideo, std::to_string(kMediaId)}};
    m_server.Control().SetBehaviour(behaviour);
    m_server.Control().RegisterLogin(GuidText(1), std::to_string(kPublisherId), 11);
    m_server.Control().RegisterLogin(GuidText(2), "1002", 22);

    // A: the camera at 640 x 480, automatic profile, through a video device of the framework.
    IVideoDevice* device = Make<IVideoDevice>(CLSID_VideoDevice, IID_IVideoDevice);
    ASSERT_NE(device, nullptr);
    vdtest::EventLog& events = m_events;
    const WBASE_NOTIFY eventTarget = events.Target();
    device->SetEventNotify(&eventTarget);
    Video_CapEnc_Param param = kes_fakes::CaptureTestParam(kCameraWidth, kCameraHeight);
    param.nProfile = 1;
    param.encParam.nBitRate = 600000;
    ASSERT_EQ(device->SetParam(&param), S_OK);

    // B: a render manager drawing on a 320 x 240 window.
    IVideoRenderManager* renders = Make<IVideoRenderManager>(CLSID_VideoRenderManager, IID_IVideoRenderManager);
    ASSERT_NE(renders, nullptr);
    PatternWindow& window = m_window;
    const WBASE_NOTIFY renderNotify = vdtest::IgnoredRenderNotice();
    uint32_t renderId = 0;
    ASSERT_EQ(renders->AddRender(static_cast<wvideo::IRenderTarget*>(&window), &renderNotify, &renderId), S_OK);

    IMultiAVMP* publisher = Create();
    IMultiAVMP* subscriber = Create(nullptr, renders);
    ASSERT_TRUE(publisher && subscriber);
    ASSERT_EQ(publisher->AddSource(kVideo, kMediaId, device, sessionType), S_OK);
    ASSERT_EQ(publisher->EnableAutoAdjust(kVideo, kMediaId, true), S_OK);
    ASSERT_EQ(publisher->EnableAdaptiveBandwidth(kVideo, kMediaId, true), S_OK);
    const WBASE_NOTIFY notify0 = m_probes[0].Notify();
    const WBASE_NOTIFY notify1 = m_probes[1].Notify();
    const std::string link = m_server.AddrLink();
    ASSERT_EQ(publisher->Login2(TestGuid(1), kPublisherId, 11, kMediaApp, link.c_str(), &notify0, false), S_OK);
    ASSERT_EQ(subscriber->Login2(TestGuid(2), 1002, 22, kMediaApp, link.c_str(), &notify1, false), S_OK);
    ASSERT_TRUE(m_probes[0].WaitCount(1) && m_probes[1].WaitCount(1));
    HeaderSink& received = m_received;
    ASSERT_EQ(subscriber->StartRecvMedia(kPublisherId, kVideo, kMediaId, static_cast<int32_t>(renderId), sessionType),
              S_OK);
    ASSERT_EQ(subscriber->SetDataSink(kPublisherId, 0, kVideo, kMediaId, &received), S_OK);
    ASSERT_TRUE(PollTicking([&] {
        int senders = 0;
        int receivers = 0;
        for (const auto& [id, record] : m_server.Sessions())
            if (record.loggedIn)
                (record.sender ? senders : receivers)++;
        return senders == 1 && receivers == 1;
    }));

    // The window's size reaches A: the device reports it, and the encoder moves to it at a key
    // frame; the window then shows pictures of that size.
    ASSERT_TRUE(Poll(
        [&] {
            std::lock_guard lock(events.mutex);
            return events.lastSize == ((static_cast<uint32_t>(kWindowWidth) << 16) | kWindowHeight);
        },
        kWaitMs))
        << "no resolution request reached the device";
    ASSERT_TRUE(window.WaitFor([](const auto& shown) {
        return std::count_if(shown.begin(), shown.end(), [](const PatternWindow::Shown& s) {
                   return s.width == kWindowWidth && s.height == kWindowHeight;
               }) >= 20;
    })) << window.All().size() << " pictures shown";
    const std::vector<HeaderSink::Frame> frames = received.Frames();
    ASSERT_FALSE(frames.empty());
    // The receiver asks only once frames arrive: the first come at the camera's size.
    EXPECT_TRUE(frames.front().key);
    EXPECT_EQ(frames.front().width, kCameraWidth);
    EXPECT_EQ(frames.front().height, kCameraHeight);
    for (size_t i = 1; i < frames.size(); ++i)
    {
        if (frames[i].width != frames[i - 1].width || frames[i].height != frames[i - 1].height)
        {
            EXPECT_TRUE(frames[i].key) << "frame " << i << " changes size to " << frames[i].width << "x"
                                       << frames[i].height << " without a key frame";
        }
    }
    EXPECT_EQ(frames.back().width, kWindowWidth);
    EXPECT_EQ(frames.back().height, kWindowHeight);

    // Every picture shown carries a readable frame number, later than the one before, and stays
    // close to the pattern.
    const std::vector<PatternWindow::Shown> shown = window.All();
    const double worst = vdtest::ExpectInOrderNearPattern(shown);
    RecordProperty("pictures", static_cast<int>(shown.size()));
    RecordProperty("worst_psnr_db", std::to_string(worst));

    // The server reports a path far too narrow: the adjuster lowers the bit rate to the
    // encoder's minimum, which the device's parameters show.
    const int32_t before = Bitrate(device);
    ASSERT_GT(before, kMinimumBitRate);
    testbed::media::ReportRewrite narrow;
    narrow.enabled = true;
    narrow.streamBandwidth = 40; // kbit/s
    narrow.pathBandwidth = 5000;
    m_server.SetReportRewrite(narrow);
    ASSERT_TRUE(Poll([&] { return Bitrate(device) == kMinimumBitRate; }, kWaitMs))
        << "the bit rate stayed at " << Bitrate(device);

    // Under a minute at the minimum says nothing; past a minute the device raises 0x1003 with
    // its stream id, once.
    for (int i = 0; i < 3; ++i)
        ShiftClockAndWaitForReport(10000);
    EXPECT_EQ(Count(events, CVideoDevice::kEventLowBandwidth), 0u);
    for (int i = 0; i < 4; ++i)
        ShiftClockAndWaitForReport(10000);
    ASSERT_TRUE(Poll([&] { return Count(events, CVideoDevice::kEventLowBandwidth) > 0; }, kWaitMs));
    EXPECT_EQ(Count(events, CVideoDevice::kEventLowBandwidth), 1u);
    {
        std::lock_guard lock(events.mutex);
        for (const auto& [code, wParam] : events.events)
        {
            if (code == CVideoDevice::kEventLowBandwidth)
            {
                EXPECT_EQ(wParam, device->GetStreamId());
            }
        }
    }

    ASSERT_EQ(subscriber->SetDataSink(kPublisherId, 0, kVideo, kMediaId, nullptr), S_OK);
    EXPECT_EQ(subscriber->StopRecvMedia(kPublisherId, kVideo, kMediaId), S_OK);
    EXPECT_EQ(publisher->RemoveSource(kVideo, kMediaId), S_OK);
    EXPECT_EQ(renders->RemoveRender(renderId), S_OK);
    device->Release();
    renders->Release();
}

INSTANTIATE_TEST_SUITE_P(Transports, VideoDeviceEndToEnd, ::testing::Values(0, 1, 2), TransportName);

} // namespace
