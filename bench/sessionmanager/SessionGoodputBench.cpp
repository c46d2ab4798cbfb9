// Goodput of one reliable (type 0) session over loopback, plain and with AES, beside a raw TCP
// transfer of the same bytes in the same run. The session pair is the tests' loopback harness
// (real network, real workers). The applications work as the component's users do: the receiver
// sleeps until its session announces events, the sender sleeps after a refused send until
// SESSION_EVENT_SEND_READY.
#include "SessionLoopback.h"

#include "sessionmanager/timermanager.h"

#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"
#include "wbase/WSysUtil.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

constexpr uint32_t kMessage = 8192;
constexpr size_t kTotal = size_t{64} << 20;

// Started once for the process: the framework is a singleton.
IComponentFactory* Framework()
{
    static IComponentFactory* factory = [] {
        char pattern[] = "/tmp/sessionbench-XXXXXX";
        if (mkdtemp(pattern))
            setenv("HOME", pattern, 1);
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
    const int announcedBefore = pair->Server().announcements.load();
    {
        Receiver receiver(*pair, pair->Server());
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
                    if (!WaitSendReady(*pair, pair->Client(), 1000))
                        ++stalls;
                }
            }
            if (!receiver.WaitReceived(target, 60000))
                state.SkipWithError("data did not arrive");
        }
    }
    state.counters["stalls"] = static_cast<double>(stalls);
    // Per 64 MiB: how often the send gate closed, and how often the receiver was woken.
    const auto perRun = [&](double n) { return n / static_cast<double>(std::max<int64_t>(1, state.iterations())); };
    state.counters["refusals"] = perRun(static_cast<double>(refusals));
    state.counters["wakeups"] = perRun(static_cast<double>(pair->Server().announcements.load() - announcedBefore));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
    pair.reset();
    TimerManager::ReleaseInstance();
}
BENCHMARK(BM_SessionGoodput)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

