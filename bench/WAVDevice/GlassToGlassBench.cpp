// Glass-to-glass latency of camera video: from the moment the synthetic camera hands frame n to
// the video device (capture) to the moment a window of the subscribing side is shown a picture
// whose pattern reads n, through the video device (processing, x264), the publishing media
// processor, the test media server's relay (20 ms each way, a 40 ms round trip, 0, 2 and 5 %
// loss on every relayed message), the subscribing media processor and the render manager
// (decode, render). 640 x 480 at 15 frames a second, over UDP. Reported: p50 and p99 in ms,
// the share of captured frames shown and, about, the share that reached the subscription.
// Also by stage, p50 and p99 of each step between five stamps of a frame: captured (the camera
// hands it over), encoded (the device hands the coded frame to its sinks), arrived (the
// subscription hands it to the render and its data sink), taken (the picture leaves the render's
// decoder: taken from the render buffer plus one decode) and shown. A coded frame is named by
// its header's time stamp, the encoder's tick one frame interval before it finished; it belongs
// to the last frame the camera handed over by then.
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

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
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

// The base library's tick at a steady-clock time: both count CLOCK_MONOTONIC.
uint32_t TickAt(int64_t ns)
{
    return static_cast<uint32_t>(ns / 1000000) & avcommon::kTimestampMask;
}

// When each coded frame, named by its header's time stamp, passed one stage.
class CodedStamps
{
public:
    void Stamp(const void* data, uint32_t length)
    {
        if (length < avcommon::kFullVideoHeaderSize)
            return;
        const uint32_t ts = avcommon::VideoFrameHeader::Read(static_cast<const uint8_t*>(data)).timestamp;
        const int64_t now = NowNs();
        std::lock_guard lock(m_mutex);
        m_at.emplace(ts, now);
    }
    std::map<uint32_t, int64_t> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_at, {});
    }

private:
    std::mutex m_mutex;
    std::map<uint32_t, int64_t> m_at;
};

// The device's coded frames as they leave it.
class EncodedSink final : public IVideoDataSink
{
public:
    HRESULT OnVideoData(uint64_t, const void* data, uint32_t length, bool) override
    {
        stamps.Stamp(data, length);
        return S_OK;
    }
    CodedStamps stamps;
};

// When each frame number was first seen at one stage.
class NumberStamps
{
public:
    void Stamp(int32_t number)
    {
        if (number < 0)
            return;
        int64_t unseen = 0;
        m_at[static_cast<uint32_t>(number) % kNumberSpace].compare_exchange_strong(unseen, NowNs());
    }
    int64_t At(uint32_t number) const { return m_at[number % kNumberSpace].load(std::memory_order_acquire); }
    void Forget(uint32_t number) { m_at[number % kNumberSpace].store(0, std::memory_order_release); }

private:
    std::array<std::atomic<int64_t>, kNumberSpace> m_at{};
};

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
        if (number >= 0)
            m_anyShown.store(true, std::memory_order_release);
        m_shown.Stamp(number);
    }
    int64_t ShownAt(uint32_t number) const { return m_shown.At(number); }
    void Forget(uint32_t number) { m_shown.Forget(number); }
    bool AnyShown() const { return m_anyShown.load(std::memory_order_acquire); }

private:
    NumberStamps m_shown;
    std::atomic<bool> m_anyShown{false};
};

// The pictures as they leave the subscriber's decoder (the render's raw-data hook, I420).
void OnDecoded(uint64_t user, const void* data, uint32_t length)
{
    if (length < static_cast<uint32_t>(kWidth * kHeight))
        return;
    reinterpret_cast<NumberStamps*>(static_cast<uintptr_t>(user))
        ->Stamp(platform::ReadSyntheticNumberFromLuma(static_cast<const uint8_t*>(data), kWidth, kHeight, kWidth));
}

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
// is the encoder's tick one frame interval before the encoding ended, so a frame still on its
// way when a run ends is not counted for the next one.
class CountingMediaSink final : public IMediaDataSink
{
public:
    void OnMediaData(uint8_t, uint8_t, const uint8_t* data, uint32_t length, uint32_t, uint64_t) override
    {
        if (length < avcommon::kFullVideoHeaderSize)
            return;
        stamps.Stamp(data, length);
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
    CodedStamps stamps;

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
        ok = m_renders->AddRender(static_cast<wvideo::IRenderTarget*>(&m_window), &notify, &m_renderId) == S_OK &&
             m_renders->SetRawDataCallback(m_renderId, reinterpret_cast<uintptr_t>(&m_decoded), &OnDecoded) == S_OK;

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
        ok = ok && m_recorded.size() == kFrames && m_device->AddDataSink(&m_encoded, 8) == S_OK;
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
        if (m_device)
            m_device->RemoveDataSink(&m_encoded);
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
        {
            m_window.Forget(n);
            m_decoded.Forget(n);
        }
        m_encoded.stamps.Take();
        m_arrivals.stamps.Take();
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
        MeasureStages(first, last);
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
    // The last Component run's steps: captured to encoded, to arrived, to taken, to shown.
    static constexpr const char* kStepNames[] = {"encode", "arrive", "take", "show"};
    std::array<Figures, 4> steps{};

private:
    // The steps of the frames first..last-1 that passed all five stages.
    void MeasureStages(uint32_t first, uint32_t last)
    {
        const std::map<uint32_t, int64_t> encoded = m_encoded.stamps.Take();
        const std::map<uint32_t, int64_t> arrived = m_arrivals.stamps.Take();
        std::array<std::vector<double>, 4> delays;
        for (const auto& [ts, encodedAt] : encoded)
        {
            // The encoder finished one frame interval after the stamp; the frame it took is the
            // last one the camera had handed over by then.
            const uint32_t finished = (ts + kFrameGapMs) & avcommon::kTimestampMask;
            std::optional<uint32_t> number;
            uint32_t closest = 1000;
            // Frames from before and after the run are looked at too, so that theirs are not
            // taken for the run's first or last.
            for (uint32_t n = first - std::min<uint32_t>(first, kFps); n < last + kFps; ++n)
            {
                const int64_t captured = m_camera->CapturedAt(n);
                const uint32_t since = (finished - TickAt(captured)) & avcommon::kTimestampMask;
                if (captured != 0 && since < closest)
                {
                    closest = since;
                    number = n;
                }
            }
            const auto arrival = arrived.find(ts);
            if (!number || *number < first || *number >= last || arrival == arrived.end())
                continue;
            const int64_t at[] = {m_camera->CapturedAt(*number), encodedAt, arrival->second, m_decoded.At(*number),
                                  m_window.ShownAt(*number)};
            if (std::find(std::begin(at), std::end(at), 0) != std::end(at))
                continue;
            for (size_t step = 0; step < delays.size(); ++step)
                delays[step].push_back(static_cast<double>(at[step + 1] - at[step]) / 1e6);
        }
        for (size_t step = 0; step < delays.size(); ++step)
            steps[step] = Summarise(std::move(delays[step]), last - first);
    }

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
    NumberStamps m_decoded;
    EncodedSink m_encoded;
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
    if (const Rig* rig = avmpbench::RigSlot<Rig>())
    {
        state.counters["received_pct"] = rig->received;
        for (size_t step = 0; step < rig->steps.size(); ++step)
        {
            state.counters[std::string(Rig::kStepNames[step]) + "_p50"] = rig->steps[step].p50;
            state.counters[std::string(Rig::kStepNames[step]) + "_p99"] = rig->steps[step].p99;
        }
    }
}

void BM_PlainSessionEncodedFrames(benchmark::State& state)
{
    avmpbench::MeasureAtLoss<Rig>(state, [](Rig& rig) { return rig.Plain(); });
}

BENCHMARK(BM_GlassToGlass)->Arg(0)->Arg(2)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSessionEncodedFrames)->Arg(0)->Arg(2)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(avmpbench::ReleaseRig<Rig>)->Iterations(1);

} // namespace
