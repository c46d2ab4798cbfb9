// Goodput of one reliable (type 0) session over loopback, plain and with AES, beside a raw TCP
// transfer of the same bytes in the same run. The session pair is the tests' loopback harness
// (real network, real workers); both ends live in this process and share its network worker, as
// two sessions of one process do, so the sender's messages often find that worker busy with the
// receiving end and leave gathered (bench_vncmp_relay's plain path measures a receiver in a
// process of its own). The applications work as the component's users do: the receiver
// sleeps until its session announces events, the sender sleeps after a refused send until
// SESSION_EVENT_SEND_READY.
#include "BenchHome.h"
#include "FutexCounter.h"
#include "SessionLoopback.h"

#include "sessionmanager/packets/msgwriter.h"
#include "sessionmanager/timers/timermanager.h"

#include "frameclient/FrameClient.h"
#include "framework/MemoryAllocator.h"
#include "modules/ModuleList.h"
#include "wbase/WSysUtil.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

constexpr uint32_t kMessage = 8192;
constexpr size_t kTotal = size_t{64} << 20;

// What the whole process (both ends of the transfer live in it) spent: CPU seconds, user and
// system, context switches, voluntary (a thread slept) and involuntary, and futex calls (-1
// where the kernel's tracepoint cannot be read).
struct ProcessCost
{
    double cpuSeconds = 0;
    double switches = 0;
    int64_t futexCalls = -1;

    static ProcessCost Now()
    {
        rusage usage = {};
        getrusage(RUSAGE_SELF, &usage);
        ProcessCost cost;
        cost.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        cost.switches = static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw);
        cost.futexCalls = sessionbench::FutexCounter::Process().Read();
        return cost;
    }
};

// Reports the cost of the timed iterations per 64 MiB moved (one iteration moves 64 MiB).
// Untimed set-up inside the measured span is small beside 64 MiB of traffic.
void ReportCost(benchmark::State& state, const ProcessCost& before)
{
    const ProcessCost after = ProcessCost::Now();
    const double runs = static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["cpu_s_per_64MiB"] = (after.cpuSeconds - before.cpuSeconds) / runs;
    state.counters["ctx_sw_per_64MiB"] = (after.switches - before.switches) / runs;
    state.counters["futex_per_64MiB"] =
        before.futexCalls < 0 || after.futexCalls < 0 ? -1.0
                                                       : static_cast<double>(after.futexCalls - before.futexCalls) / runs;
}

// Started once for the process: the framework is a singleton.
IComponentFactory* Framework()
{
    static IComponentFactory* factory = [] {
        benchsupport::UsePrivateHome("sessionbench");
        FrameSetComponentModules(ComponentModuleList());
        IComponentFactory* f = nullptr;
        FrameClient_Start(false, L"", nullptr, &f);
        return f;
    }();
    return factory;
}

// Raw TCP with the socket options the network component sets on its connections (argument 1:
// TCP_NODELAY on both ends) or the system defaults (argument 0).
void BM_RawTcp(benchmark::State& state)
{
    const int noDelay = static_cast<int>(state.range(0));
    std::vector<uint8_t> chunk(kMessage, 0x5A);
    const ProcessCost cost = ProcessCost::Now();
    for (auto _ : state)
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        listen(listener, 1);
        std::thread reader([&] {
            const int fd = accept(listener, nullptr, nullptr);
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
            std::vector<uint8_t> buf(65536);
            size_t got = 0;
            while (got < kTotal)
            {
                const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            close(fd);
        });
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        for (size_t sent = 0; sent < kTotal; sent += kMessage)
            send(fd, chunk.data(), kMessage, MSG_NOSIGNAL);
        reader.join();
        close(fd);
        close(listener);
    }
    ReportCost(state, cost);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_RawTcp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The receiving application: a thread that sleeps until its session announces events (notify
// once, as the component is normally started) and then takes everything queued.
class Receiver
{
public:
    Receiver(SessionLoopback& pair, SessionLoopback::Side& side) : m_pair(pair), m_side(side), m_thread([this] { Run(); }) {}
    ~Receiver()
    {
        m_stop.store(true);
        {
            std::lock_guard<std::mutex> guard(m_side.wakeMutex);
            m_side.announcements.fetch_add(1);
        }
        m_side.woken.notify_all();
        m_thread.join();
    }
    // Blocks until the side has taken `bytes` payload bytes in all; false after timeoutMs.
    bool WaitReceived(uint64_t bytes, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return m_side.received.load() >= bytes; });
    }

private:
    void Run()
    {
        while (!m_stop.load())
        {
            const int seen = m_side.announcements.load();
            m_pair.Drain(m_side);
            {
                std::lock_guard<std::mutex> guard(m_mutex);
            }
            m_done.notify_all();
            SessionLoopback::WaitAnnouncement(m_side, seen, 1000);
        }
    }

    SessionLoopback& m_pair;
    SessionLoopback::Side& m_side;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::thread m_thread;
};

// After a refused send the sender sleeps until SESSION_EVENT_SEND_READY, as an application
// does. Returns false when none came within the wait (a lost wake-up).
bool WaitSendReady(SessionLoopback& pair, SessionLoopback::Side& side, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        const int seen = side.announcements.load();
        pair.Drain(side);
        {
            std::lock_guard<std::mutex> guard(side.mutex);
            const bool ready = std::any_of(side.events.begin(), side.events.end(),
                                           [](const auto& e) { return e.code == SESSION_EVENT_SEND_READY; });
            side.events.clear();
            if (ready)
                return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !SessionLoopback::WaitAnnouncement(side, seen, static_cast<int>(left.count())))
            return false;
    }
}

void BM_SessionGoodput(benchmark::State& state)
{
    LoopbackOptions options;
    options.securityType = static_cast<uint8_t>(state.range(0));
    options.notifyOnce = true;
    options.keepPayload = false;
    auto pair = std::make_unique<SessionLoopback>(Framework(), options);
    if (!pair->Ok() || !pair->Connect())
    {
        state.SkipWithError("loopback pair not connected");
        return;
    }
    std::vector<uint8_t> chunk(kMessage, 0x5A);
    int64_t stalls = 0;
    int64_t refusals = 0;
    std::chrono::steady_clock::duration gateWait{};
    const int announcedBefore = pair->Server().announcements.load();
    const int acksBefore = pair->Transport().AckSends();
    ProcessCost cost;
    {
        Receiver receiver(*pair, pair->Server());
        cost = ProcessCost::Now();
        for (auto _ : state)
        {
            const uint64_t target = pair->Server().received.load() + kTotal;
            size_t sent = 0;
            while (sent < kTotal)
            {
                const HRESULT hr = pair->Send(pair->Client(), chunk.data(), kMessage);
                if (hr == S_OK)
                    sent += kMessage;
                else if (hr != SESSION_E_PENDING)
                {
                    state.SkipWithError("send failed");
                    break;
                }
                else
                {
                    ++refusals;
                    const auto slept = std::chrono::steady_clock::now();
                    if (!WaitSendReady(*pair, pair->Client(), 1000))
                        ++stalls;
                    gateWait += std::chrono::steady_clock::now() - slept;
                }
            }
            if (!receiver.WaitReceived(target, 60000))
                state.SkipWithError("data did not arrive");
        }
        ReportCost(state, cost);
    }
    state.counters["stalls"] = static_cast<double>(stalls);
    // Per 64 MiB: how often the send gate closed, how often the receiver was woken, and the acks
    // it wrote.
    const auto perRun = [&](double n) { return n / static_cast<double>(std::max<int64_t>(1, state.iterations())); };
    state.counters["refusals"] = perRun(static_cast<double>(refusals));
    state.counters["wakeups"] = perRun(static_cast<double>(pair->Server().announcements.load() - announcedBefore));
    state.counters["acks"] = perRun(static_cast<double>(pair->Transport().AckSends() - acksBefore));
    // The sender's time asleep behind the closed gate, in ms per 64 MiB.
    state.counters["gate_wait_ms"] = perRun(std::chrono::duration<double, std::milli>(gateWait).count());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
    pair.reset();
    TimerManager::ReleaseInstance();
}
BENCHMARK(BM_SessionGoodput)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A peer floods one reliable session with 300 000 packets of 7 bytes (a head and a sequence
// number, no payload: 2.1 MB on the wire) while the application takes nothing. The bytes reach
// the session as the network hands over reads it has already made (128 KiB each, as when the
// socket's event queue filled before the session's pause took hold). Counters: the events the
// session holds afterwards, the memory the process grew by meanwhile, and what it still holds
// once the application has drained the queue; the same for the pools' own counts (the packet
// buffers' blocks and the session events).
size_t ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void BM_TinyPacketFlood(benchmark::State& state)
{
    constexpr uint32_t kPackets = 300000;
    constexpr size_t kRead = 0x20000;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto pair = std::make_unique<SessionLoopback>(Framework(), LoopbackOptions{});
        if (!pair->Ok() || !pair->Connect())
        {
            state.SkipWithError("loopback pair not connected");
            return;
        }
        std::vector<uint8_t> bytes;
        bytes.reserve(size_t{kPackets} * 7);
        for (uint32_t i = 0; i < kPackets; ++i)
        {
            IWBuffer* packet = pair->Config().GetMsgWriter().MakeSessionData(
                SessionLoopback::kServerID, pair->Server().session.GetVersion(), 0, nullptr, false, nullptr, 0);
            CMsgWriter::SetDataSeq(packet, static_cast<uint16_t>(i));
            void* data = nullptr;
            uint32_t len = 0;
            packet->GetBuffer(&data);
            packet->GetDataLen(&len);
            bytes.insert(bytes.end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + len);
            packet->Release();
        }
        auto* allocator = dynamic_cast<CMemoryAllocator*>(pair->Config().GetMemoryAllocator());
        auto pooled = [&] {
            return static_cast<double>(allocator ? allocator->HeldBytes() : 0) / (1 << 20);
        };
        const double pooledBefore = pooled();
        const uint32_t eventsBefore = pair->Config().CountPooledEvents();
        const size_t before = ResidentBytes();
        state.ResumeTiming();
        CWSession& server = pair->Server().session;
        const uint32_t sock = server.GetSessionSock();
        size_t fed = 0;
        for (size_t at = 0; at < bytes.size() && server.GetState() == SESSION_STATE_CONNECTED; at += kRead)
        {
            WNET_EVENT event{};
            event.nEventType = WNET_EVENT_TCP_RECV_DATA;
            event.nSockID = sock;
            event.pData = bytes.data() + at;
            event.nDataLen = static_cast<uint32_t>(std::min(kRead, bytes.size() - at));
            bool release = true;
            pair->Exclusive([&] { server.OnTcpRecvComplete(sock, &event, &release); });
            fed = at + event.nDataLen;
        }
        state.PauseTiming();
        const uint32_t held = pair->Server().queue->GetCount();
        const size_t flooded = ResidentBytes();
        const double pooledPeak = pooled();
        const uint32_t eventsPeak = pair->Config().CountPooledEvents();
        pair->Drain(pair->Server());
        const size_t drained = ResidentBytes();
        state.counters["buffers_MiB_before"] = pooledBefore;
        state.counters["buffers_MiB_peak"] = pooledPeak;
        state.counters["buffers_MiB_drained"] = pooled();
        state.counters["events_before"] = eventsBefore;
        state.counters["events_peak"] = eventsPeak;
        state.counters["events_drained"] = pair->Config().CountPooledEvents();
        state.counters["fed_MB"] = static_cast<double>(fed) / 1e6;
        state.counters["held_events"] = held;
        state.counters["grown_MiB"] = static_cast<double>(flooded - std::min(flooded, before)) / (1 << 20);
        state.counters["after_drain_MiB"] = static_cast<double>(drained - std::min(drained, before)) / (1 << 20);
        pair.reset();
        TimerManager::ReleaseInstance();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TinyPacketFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

