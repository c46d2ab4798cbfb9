// Glass-to-glass latency of camera video: from the moment the synthetic camera hands frame n to
// the video device (capture) to the moment a window of the subscribing side is shown a picture
// whose pattern reads n, through the video device (processing, x264), the publishing media
// processor, the test media server's relay (20 ms each way, a 40 ms round trip, 0, 2 and 5 %
// loss on every relayed message), the subscribing media processor and the render manager
// (decode, render). 640 x 480 at 15 frames a second, over UDP. Reported: p50 and p99 in ms,
// the share of captured frames shown and, about, the share that reached the subscription.
// The service's retransmission switch ("avcore.trans.qos.nack") is on, so losses are repaired
// by FEC and by retransmission requests, as on a UDP meeting whose back end allows them.
//
// Reference in the same run: the device's own encoded frames, recorded once, sent as plain
// session messages (the classic media framing, no QoS layer, so no recovery) from one session
// to another over the same relay with the same rule, at the same rate, their arrival polled
// every 200 us. Encoded frames outgrow one datagram, so the plain sessions are TCP sessions: the
// relay drops or delays whole messages on them as it does datagrams. Budget: ITU-T G.114's 150 ms one way. Goal: p50 at most the plain path's plus the
// capture, encode and decode of one frame.
#include "RelayBench.h"

#include "fakes/FakeAudioManager.h"

#include "WVideo/IVideoDataSink.h"
#include "WVideo/IVideoDevice.h"
#include "WVideo/IVideoRenderManager.h"
#include "WVideo/VideoCapEncParam.h"
#include "WVideo/render/IRenderTarget.h"
#include "avcommon/AVTransHeader.h"
#include "frameclient/FrameClient.h"
#include "framework/IConfigCenter.h"
#include "modules/ModuleList.h"
#include "platform/camera/SyntheticCamera.h"
#include "sessionmanager/isessionmanager.h"
#include "testbed/media/MediaTestServer.h"
#include "waudio/WAudio.h"
#include "wbase/WClock.h"
#include "wbase/WSysUtil.h"
#include "wmultiavmp/GlobalInterface.h"
#include "wmultiavmp/IMediaDataSink.h"
#include "wmultiavmp/IMultiAVMP.h"
#include "wmultiavmp/MultiAVMPModule.h"
#include "wmultiavmp/session/BaseSession.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using avmpbench::Figures;
using avmpbench::Summarise;

constexpr uint16_t kApp = 31;
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kFps = 15;
constexpr uint32_t kFrames = 150; // ten seconds
constexpr auto kFrameGap = std::chrono::microseconds(1000000 / kFps);
constexpr uint32_t kFrameGapMs = 1000 / kFps;
constexpr auto kSettle = std::chrono::milliseconds(1500);
// The pattern carries the low 16 bits of the frame number.
constexpr uint32_t kNumberSpace = 1u << 16;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Notes when each frame left the camera: the synthetic camera draws its sequence number.
class StampingCamera final : public platform::ICamera
{
public:
    platform::CameraInfo Info() const override { return m_inner.Info(); }
    std::vector<platform::CameraSize> Sizes() override { return m_inner.Sizes(); }
    platform::CameraError Start(platform::CameraSize size, int32_t rate, platform::CameraFrameCallback onFrame) override
    {
        return m_inner.Start(size, rate, [this, onFrame](const platform::CameraFrame& frame) {
            m_captured[frame.sequence % kNumberSpace].store(NowNs(), std::memory_order_release);
            m_next.store(frame.sequence + 1, std::memory_order_release);
            onFrame(frame);
        });
    }
    void Stop() override { m_inner.Stop(); }

    uint64_t Next() const { return m_next.load(std::memory_order_acquire); }
    int64_t CapturedAt(uint32_t number) const { return m_captured[number % kNumberSpace].load(std::memory_order_acquire); }

private:
    platform::SyntheticCamera m_inner;
    std::array<std::atomic<int64_t>, kNumberSpace> m_captured{};
    std::atomic<uint64_t> m_next{0};
};

// The subscriber's window: notes when each frame number was first shown.
class StampingWindow final : public wvideo::IRenderTarget
{
public:
    void Attach() override {}
    void Detach() override {}
    bool GetSize(int32_t* width, int32_t* height) override
    {
        *width = kWidth;
        *height = kHeight;
        return true;
    }
    void Present(const uint8_t* bgra, uint32_t size, int32_t width, int32_t height) override
    {
        if (width <= 0 || height <= 0 || size < static_cast<uint64_t>(width) * height * 4)
            return;
        const int32_t number = platform::ReadSyntheticNumberFromBgra(bgra, width, height, width * 4);
        if (number < 0)
            return;
        int64_t unseen = 0;
        m_shown[static_cast<uint32_t>(number) % kNumberSpace].compare_exchange_strong(unseen, NowNs());
    }
    int64_t ShownAt(uint32_t number) const { return m_shown[number % kNumberSpace].load(std::memory_order_acquire); }
    void Forget(uint32_t number) { m_shown[number % kNumberSpace].store(0, std::memory_order_release); }
    bool AnyShown() const
    {
        for (const auto& at : m_shown)
            if (at.load(std::memory_order_relaxed) != 0)
                return true;
        return false;
    }

private:
    std::array<std::atomic<int64_t>, kNumberSpace> m_shown{};
};

// Keeps the device's encoded frames for the plain path.
class RecordingSink final : public IVideoDataSink
{
public:
    HRESULT OnVideoData(uint64_t, const void* data, uint32_t length, bool) override
    {
        std::lock_guard lock(m_mutex);
        if (m_frames.size() < kFrames)
            m_frames.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
        return S_OK;
    }
    std::vector<std::vector<uint8_t>> Frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

private:
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_frames;
};

// Counts the frames the subscription hands on, to tell frames lost on the way from frames the
// render left out. A frame counts for the run in which it was encoded: its header's time stamp
// is the encoder's tick one frame interval before the encoding, so a frame still on its way
// when a run ends is not counted for the next one.
class CountingMediaSink final : public IMediaDataSink
{
public:
    void OnMediaData(uint8_t, uint8_t, const uint8_t* data, uint32_t length, uint32_t, uint64_t) override
    {
        if (length < avcommon::kFullVideoHeaderSize)
            return;
        const uint32_t encoded = avcommon::VideoFrameHeader::Read(data).timestamp + kFrameGapMs;
        std::lock_guard lock(m_mutex);
        if (m_counting && static_cast<int32_t>(encoded - m_from) >= 0 && static_cast<int32_t>(encoded - m_to) < 0)
            ++m_frames;
    }
    // Counts from now on the frames encoded from the tick from to the tick to.
    void Count(uint32_t from, uint32_t to)
    {
        std::lock_guard lock(m_mutex);
        m_counting = true;
        m_from = from & avcommon::kTimestampMask;
        m_to = to & avcommon::kTimestampMask;
        m_frames = 0;
    }
    uint64_t Frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

private:
    std::mutex m_mutex;
    bool m_counting = false;
    uint32_t m_from = 0;
    uint32_t m_to = 0;
    uint64_t m_frames = 0;
};

bool IgnoreNotice(uint32_t, void*, uint64_t, uint32_t, void*)
{
    return true;
}

waudio::CAudioManagerBase* MakeQuietCard()
{
    return new fakes::ManagerOnFakes({fakes::FakeSoundDevice{"Bench card", 1, 1, {{16000, 1}}}});
}

// A recorded frame renumbered: its header's timestamp names it on the plain path.
std::vector<uint8_t> Renumbered(std::vector<uint8_t> frame, uint32_t seq)
{
    if (frame.size() < avcommon::kFullVideoHeaderSize)
        return frame;
    avcommon::VideoFrameHeader header = avcommon::VideoFrameHeader::Read(frame.data());
    header.timestamp = seq;
    header.Write(frame.data());
    return frame;
}

// The framework, the server, the camera's device, the subscriber's render manager and two
// components with one subscription, set up once.
class Rig
{
public:
    Rig()
    {
        char pattern[] = "/tmp/glassbench-XXXXXX";
        m_home = mkdtemp(pattern) ? pattern : "/tmp";
        setenv("HOME", m_home.c_str(), 1);
        FrameSetComponentModules(ComponentModuleList());
        WAudioSetCreateForTesting(&MakeQuietCard);
        platform::SetCameraLister([this] { return platform::CameraList{m_camera}; });
        ok = FrameClient_Start(false, L"", nullptr, &m_factory) == S_OK && m_factory &&
             m_server.Start(m_factory, kApp) &&
             m_factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                        reinterpret_cast<void**>(&m_client)) == S_OK &&
             m_client->Start(false) == S_OK &&
             m_factory->CreateComponent(CLSID_VideoDevice, IID_IVideoDevice, nullptr,
                                        reinterpret_cast<void**>(&m_device)) == S_OK &&
             m_factory->CreateComponent(CLSID_VideoRenderManager, IID_IVideoRenderManager, nullptr,
                                        reinterpret_cast<void**>(&m_renders)) == S_OK;
        if (!ok)
            return;
        SwitchRetransmissionOn();
        Video_CapEnc_Param param;
        param.capParam.nWidth = kWidth;
        param.capParam.nHeight = kHeight;
        param.capParam.nFrameRate = kFps;
        param.capParam.bVideoDenoise = 0;
        param.encParam.nFrameRate = kFps;
        param.encParam.nBitRate = 800000;
        param.encParam.nKeyFrameInterval = 2 * kFps;
        m_device->SetParam(&param);
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &IgnoreNotice;
        ok = m_renders->AddRender(static_cast<wvideo::IRenderTarget*>(&m_window), &notify, &m_renderId) == S_OK;

        testbed::media::MediaControlBehaviour behaviour;
        behaviour.grantOnLogin = {{2, "1"}};
        m_server.Control().SetBehaviour(behaviour);
        m_server.RegisterLogin("{00000001-0000-0000-0000-000000000000}", "1001", 1);
        m_server.RegisterLogin("{00000002-0000-0000-0000-000000000000}", "1002", 2);
        m_publisher = Make(nullptr);
        m_subscriber = Make(m_renders);
        ok = ok && m_publisher && m_subscriber && m_publisher->AddSource(2, 1, m_device, 1) == S_OK &&
             Login(m_publisher, 1) && Login(m_subscriber, 2) &&
             m_subscriber->StartRecvMedia(1001, 2, 1, static_cast<int32_t>(m_renderId), 1) == S_OK &&
             m_subscriber->SetDataSink(1001, 0, 2, 1, &m_arrivals) == S_OK;
        // Until the subscription shows pictures.
        for (uint32_t i = 0; ok && i < 1000 && !m_window.AnyShown(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ok = ok && m_window.AnyShown();
        // The device's own frames for the plain path.
        m_device->AddDataSink(&m_recording, 7);
        for (uint32_t i = 0; ok && i < 3000 && m_recording.Frames().size() < kFrames; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_device->RemoveDataSink(&m_recording);
        m_recorded = m_recording.Frames();
        ok = ok && m_recorded.size() == kFrames;
        // The plain path: one sender and one receiver session on a channel of their own.
        m_global.Initialize(m_factory, nullptr, nullptr, m_client);
        ok = ok && m_plain.Start(m_server, m_global, kApp, 2, wmultiavmp::MEDIA_SESSION_TYPE_TCP);
    }
    ~Rig()
    {
        m_plain.Stop();
        if (m_subscriber)
        {
            m_subscriber->SetDataSink(1001, 0, 2, 1, nullptr);
            m_subscriber->StopRecvMedia(1001, 2, 1);
        }
        if (m_publisher)
            m_publisher->RemoveSource(2, 1);
        for (IMultiAVMP* avmp : {m_subscriber, m_publisher})
            if (avmp)
            {
                avmp->Logout();
                avmp->Release();
            }
        if (m_renders)
        {
            m_renders->RemoveRender(m_renderId);
            m_renders->Release();
        }
        if (m_device)
            m_device->Release();
        m_global.Uninitialize();
        if (m_client)
        {
            m_client->Stop();
            m_client->Release();
        }
        m_server.Stop();
        if (m_factory)
            m_factory->Release();
        FrameClient_Exit();
        platform::SetCameraLister(nullptr);
        WAudioSetCreateForTesting(nullptr);
        FrameDeleteDirectory(m_home.c_str());
    }

    void SetLoss(uint32_t percent) { m_server.SetRelayRule({7, percent, 20}); }

    // The frames the camera captures over kFrames frame times, and when each was shown.
    Figures Component()
    {
        const auto first = static_cast<uint32_t>(m_camera->Next());
        for (uint32_t n = first; n < first + kFrames + kFps; ++n)
            m_window.Forget(n);
        const uint32_t from = WBASELIB::GetTickCount();
        m_arrivals.Count(from, from + 1000 * kFrames / kFps);
        std::this_thread::sleep_for(kFrameGap * kFrames);
        const auto last = static_cast<uint32_t>(m_camera->Next());
        std::this_thread::sleep_for(kSettle);
        received = 100.0 * static_cast<double>(m_arrivals.Frames()) / (last - first);
        std::vector<double> delays;
        for (uint32_t n = first; n < last; ++n)
        {
            const int64_t shown = m_window.ShownAt(n);
            const int64_t captured = m_camera->CapturedAt(n);
            if (shown != 0 && captured != 0 && shown >= captured)
                delays.push_back(static_cast<double>(shown - captured) / 1e6);
        }
        return Summarise(std::move(delays), last - first);
    }

    // The recorded frames as plain session messages at the camera's rate.
    Figures Plain()
    {
        const uint32_t firstSeq = m_nextPlainSeq;
        m_nextPlainSeq += kFrames;
        return avmpbench::PlainDelays(
            m_plain, firstSeq, kFrames, kFrameGap, kSettle,
            [](const std::vector<uint8_t>& frame) -> std::optional<uint32_t> {
                if (frame.size() < avcommon::kFullVideoHeaderSize)
                    return std::nullopt;
                return avcommon::VideoFrameHeader::Read(frame.data()).timestamp;
            },
            [this, firstSeq](uint32_t seq) { return Renumbered(m_recorded[seq - firstSeq], seq); });
    }

    bool ok = false;
    // The share of the last Component run's frames that reached the subscription, about.
    double received = 0;

private:
    // Before the components are made: the QoS layer reads the switch when each one starts.
    void SwitchRetransmissionOn()
    {
        IConfigCenter* config = nullptr;
        if (m_factory->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&config)) != S_OK || !config)
            return;
        config->Set("avcore.trans.qos.nack", "TRUE");
        config->Release();
    }
    IMultiAVMP* Make(IVideoRenderManager* render)
    {
        void* out = nullptr;
        if (MultiAVMP_CreateComponent(wmultiavmp::CLSID_MultiAVMP, IID_IMultiAVMP, nullptr, m_factory, &out) != S_OK)
            return nullptr;
        auto* avmp = static_cast<IMultiAVMP*>(out);
        avmp->Initialize(nullptr, render, m_client);
        return avmp;
    }
    bool Login(IMultiAVMP* avmp, uint8_t n) { return avmpbench::LoginComponent(avmp, n, kApp, m_server.AddrLink(), m_logins); }

    std::string m_home;
    std::shared_ptr<StampingCamera> m_camera = std::make_shared<StampingCamera>();
    StampingWindow m_window;
    RecordingSink m_recording;
    CountingMediaSink m_arrivals;
    std::vector<std::vector<uint8_t>> m_recorded;
    IComponentFactory* m_factory = nullptr;
    testbed::media::MediaTestServer m_server;
    ISessionManager2* m_client = nullptr;
    IVideoDevice* m_device = nullptr;
    IVideoRenderManager* m_renders = nullptr;
    uint32_t m_renderId = 0;
    std::atomic<int> m_logins{0};
    IMultiAVMP* m_publisher = nullptr;
    IMultiAVMP* m_subscriber = nullptr;
    wmultiavmp::CGlobalInterface m_global;
    avmpbench::PlainPath m_plain;
    uint32_t m_nextPlainSeq = 1000;
};

void BM_GlassToGlass(benchmark::State& state)
{
    avmpbench::MeasureAtLoss<Rig>(state, [](Rig& rig) { return rig.Component(); });
    if (avmpbench::RigSlot<Rig>())
        state.counters["received_pct"] = avmpbench::RigSlot<Rig>()->received;
}

void BM_PlainSessionEncodedFrames(benchmark::State& state)
{
    avmpbench::MeasureAtLoss<Rig>(state, [](Rig& rig) { return rig.Plain(); });
}

BENCHMARK(BM_GlassToGlass)->Arg(0)->Arg(2)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSessionEncodedFrames)->Arg(0)->Arg(2)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(avmpbench::ReleaseRig<Rig>)->Iterations(1);

} // namespace
