// CPU per frame of the media sender's path (compact header, QoS send client, framing, hand-over
// to the session layer) and of the media receiver's path (QoS receive client, reassembly,
// header restoration, hand-over to the data sink), for 20 ms audio frames and 50 kB video
// frames. The session layer is a stand-in that only counts bytes, so the figures are the media
// code alone.
//
// Reference in the same run: a memcpy of the same bytes into datagram-sized (1400-byte)
// buffers, the least any path that puts a frame into datagrams must do.
//
// The receiver figures include the timer's pause and resume around the sender's step, given
// by BM_PauseResumeOverhead.
//
// allocs_per_frame counts the allocations the benchmark's thread makes per frame after a
// warm-up; the goal is 0.
#include "fakes/FakeAudioDevice.h"
#include "fakes/FakeVideoDevice.h"
#include "fakes/FrameworkShim.h"
#include "fakes/ManualTimerAllocator.h"
#include "fakes/NullSessionManager.h"

#include "avcommon/AVTransHeader.h"
#include "avqostransfer/AVQosManager.h"
#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"
#include "wbase/WSysUtil.h"
#include "wmultiavmp/GlobalInterface.h"
#include "wmultiavmp/IMediaDataSink.h"
#include "wmultiavmp/session/MediaReceiver.h"
#include "wmultiavmp/session/MediaSender.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

thread_local uint64_t t_allocations = 0;

// Out of line, so the compiler does not pair the replaced new with free.
[[gnu::noinline]] void FreeBlock(void* p) noexcept
{
    std::free(p);
}

} // namespace

void* operator new(std::size_t size)
{
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    FreeBlock(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    FreeBlock(p);
}

namespace {

using namespace wmultiavmp;

constexpr uint32_t kVideoFrame = 50000;
constexpr uint32_t kAudioPayload = 60; // 24 kbit/s at 20 ms
constexpr uint32_t kDatagram = 1400;
constexpr int kWarmUp = 200;

// Takes every message of the media sessions; optionally hands media payloads to a receiver.
class CountingSessionManager final : public NullSessionManager
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_ISessionManager2 || iid == IID_IUnknown)
        {
            *out = static_cast<ISessionManager2*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint16_t CreateSessionEx(const char*, int32_t, uint16_t, const WBASE_NOTIFY*, int32_t) override { return 1; }
    HRESULT CloseSession(uint16_t) override { return S_OK; }
    HRESULT SendData(uint16_t, const uint8_t* data, int32_t length) override
    {
        bytes.fetch_add(static_cast<uint64_t>(length), std::memory_order_relaxed);
        // Only what the benchmark's own thread sends is taken: the QoS timer also sends.
        auto* units = capture.load();
        if (units && std::this_thread::get_id() == captureThread && length > 1 &&
            (data[0] == MEDIA_FRAME_AV_DATA || data[0] == MEDIA_FRAME_QOS_DATA))
            units->emplace_back(data + 1, data + length);
        return S_OK;
    }
    std::atomic<uint64_t> bytes{0};
    std::atomic<std::vector<std::vector<uint8_t>>*> capture{nullptr};
    std::thread::id captureThread;
};

class NullSink final : public IMediaDataSink
{
public:
    void OnMediaData(uint8_t, uint8_t, const uint8_t*, uint32_t length, uint32_t, uint64_t) override
    {
        bytes += length;
        ++frames;
    }
    uint64_t bytes = 0;
    uint64_t frames = 0;
};

class BenchSender final : public CMediaSender
{
public:
    using CMediaSender::CMediaSender;
    void ForceLogin()
    {
        SetLoggedIn(true);
        OnLoginResult(true);
    }
};

class BenchReceiver final : public CMediaReceiver
{
public:
    using CMediaReceiver::CMediaReceiver;
    void ForceLogin()
    {
        SetLoggedIn(true);
        OnLoginResult(true);
    }
    void Feed(const std::vector<uint8_t>& unit) { OnAVData(unit.data(), static_cast<uint32_t>(unit.size())); }
};

// The framework, the QoS manager and the global interfaces, once for the whole run.
struct Environment
{
    Environment()
    {
        char home[] = "/tmp/wmultiavmp-bench-XXXXXX";
        if (mkdtemp(home))
        {
            path = home;
            setenv("HOME", home, 1);
        }
        FrameSetComponentModules(ComponentModuleList());
        if (FrameClient_Start(false, L"", nullptr, &factory) != S_OK)
            std::fprintf(stderr, "the framework did not start\n");
        shim = std::make_unique<fakes::FrameworkShim>(factory, &timers);
        if (global.Initialize(shim.get(), nullptr, nullptr, &manager) != S_OK)
            std::fprintf(stderr, "the media globals did not start\n");
        InitQosManager(nullptr, 1);
    }
    ~Environment()
    {
        UninitQosManager();
        global.Uninitialize();
        shim.reset();
        if (factory)
            factory->Release();
        FrameClient_Exit();
        if (!path.empty())
            FrameDeleteDirectory(path.c_str());
    }

    std::string path;
    IComponentFactory* factory = nullptr;
    fakes::ManualTimerAllocator timers;
    std::unique_ptr<fakes::FrameworkShim> shim;
    CountingSessionManager manager;
    CGlobalInterface global;
};

// Ended by main before the program's statics go, since the QoS manager saves its file then.
std::unique_ptr<Environment> g_environment;

Environment& Env()
{
    if (!g_environment)
        g_environment = std::make_unique<Environment>();
    return *g_environment;
}

template <typename Session>
void Identify(Session& session, uint8_t mediaType)
{
    session.SetGlobalInterface(&Env().global, nullptr);
    session.SetMediaType(mediaType);
    session.SetMediaId("1");
    session.SetUserId("1001");
    session.SetChannel(1, 2);
    session.Start(1, "TCP:127.0.0.1:1;", 0);
    session.ForceLogin();
}

std::vector<uint8_t> Frame(uint8_t mediaType, uint32_t seq)
{
    if (mediaType == 1)
        return fakes::FakeAudioDevice::MakeFrame(1, 1, seq * 20, kAudioPayload);
    return fakes::FakeVideoDevice::MakeFrame(seq % 30 == 0, 1280, 720, seq * 33, kVideoFrame);
}

void Emit(BenchSender& sender, uint8_t mediaType, std::vector<uint8_t>& frame)
{
    if (mediaType == 1)
        sender.OnAudioData(frame.data(), static_cast<uint32_t>(frame.size()), 0);
    else
        sender.OnVideoData(0, frame.data(), static_cast<uint32_t>(frame.size()),
                           avcommon::VideoFrameHeader::Read(frame.data()).keyFrame);
}

void SenderPath(benchmark::State& state, uint8_t mediaType)
{
    fakes::FakeVideoDevice camera(1);
    fakes::FakeAudioDevice mic(1);
    BenchSender sender(1, MEDIA_SESSION_TYPE_TCP);
    if (mediaType == 1)
        sender.InitAudio(&mic);
    else
        sender.InitVideo(&camera);
    Identify(sender, mediaType);
    std::vector<uint8_t> frame = Frame(mediaType, 1);
    for (int i = 0; i < kWarmUp; ++i)
        Emit(sender, mediaType, frame);
    const uint64_t bytesBefore = Env().manager.bytes;
    const uint64_t allocationsBefore = t_allocations;
    for (auto _ : state)
        Emit(sender, mediaType, frame);
    state.counters["allocs_per_frame"] =
        static_cast<double>(t_allocations - allocationsBefore) / static_cast<double>(state.iterations());
    state.counters["wire_bytes_per_frame"] =
        static_cast<double>(Env().manager.bytes - bytesBefore) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
    sender.Stop();
}

void ReceiverPath(benchmark::State& state, uint8_t mediaType)
{
    fakes::FakeVideoDevice camera(1);
    fakes::FakeAudioDevice mic(1);
    BenchSender sender(1, MEDIA_SESSION_TYPE_TCP);
    if (mediaType == 1)
        sender.InitAudio(&mic);
    else
        sender.InitVideo(&camera);
    Identify(sender, mediaType);
    BenchReceiver receiver(MEDIA_SESSION_TYPE_TCP);
    receiver.SetRecvInfo(1, 0, "1001");
    Identify(receiver, mediaType);
    NullSink sink;
    receiver.SetDataSink(&sink, 0);

    // Only the sender's messages are taken; the receiver's reports and requests go nowhere.
    std::vector<std::vector<uint8_t>> units;
    units.reserve(64);
    std::vector<uint8_t> frame = Frame(mediaType, 1);
    uint32_t seq = 0;
    const auto produce = [&] {
        units.clear();
        frame = Frame(mediaType, ++seq);
        Env().manager.captureThread = std::this_thread::get_id();
        Env().manager.capture = &units;
        Emit(sender, mediaType, frame);
        Env().manager.capture = nullptr;
    };
    const auto consume = [&] {
        for (const auto& unit : units)
            receiver.Feed(unit);
    };
    for (int i = 0; i < kWarmUp; ++i)
    {
        produce();
        consume();
    }
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        produce();
        const uint64_t before = t_allocations;
        state.ResumeTiming();
        consume();
        allocations += t_allocations - before;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["frames_delivered"] = static_cast<double>(sink.frames);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
    receiver.SetDataSink(nullptr, 0);
    receiver.Stop();
    sender.Stop();
}

void MemcpyReference(benchmark::State& state, uint32_t frameBytes)
{
    std::vector<uint8_t> frame(frameBytes, 0x5A);
    std::vector<std::vector<uint8_t>> datagrams((frameBytes + kDatagram - 1) / kDatagram,
                                                std::vector<uint8_t>(kDatagram));
    for (auto _ : state)
    {
        for (uint32_t at = 0, i = 0; at < frameBytes; at += kDatagram, ++i)
            std::memcpy(datagrams[i].data(), frame.data() + at, std::min(kDatagram, frameBytes - at));
        benchmark::DoNotOptimize(datagrams.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes));
}

// What pausing and resuming the timer around the sender's step adds to each receiver figure.
void BM_PauseResumeOverhead(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        state.ResumeTiming();
    }
}

void BM_SenderAudio(benchmark::State& state) { SenderPath(state, 1); }
void BM_SenderVideo50kB(benchmark::State& state) { SenderPath(state, 2); }
void BM_ReceiverAudio(benchmark::State& state) { ReceiverPath(state, 1); }
void BM_ReceiverVideo50kB(benchmark::State& state) { ReceiverPath(state, 2); }
void BM_MemcpyAudio(benchmark::State& state) { MemcpyReference(state, 6 + kAudioPayload); }
void BM_MemcpyVideo50kB(benchmark::State& state) { MemcpyReference(state, 8 + kVideoFrame); }

BENCHMARK(BM_PauseResumeOverhead);
BENCHMARK(BM_SenderAudio);
BENCHMARK(BM_ReceiverAudio);
BENCHMARK(BM_MemcpyAudio);
BENCHMARK(BM_SenderVideo50kB);
BENCHMARK(BM_ReceiverVideo50kB);
BENCHMARK(BM_MemcpyVideo50kB);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_environment.reset();
    return 0;
}
