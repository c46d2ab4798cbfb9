// Goodput and latency of desktop-share blocks from a test host through the loopback relay to
// two viewers over TCP (and, in the Kcp runs, over reliable UDP), beside the same blocks sent as
// plain session messages (the same pieces, through the same session layer and transport) to a
// sink that only counts them, in the same run. Every end reaches the relay's session layer
// directly, as the sink's, with no pausable path in front. Goodput
// counts the bytes one viewer receives (its framing reassembles each block, and the viewer
// counts it without keeping a copy, as the sink does); latency is the mean time from the host's write of a
// block until every receiver holds it, one block at a time.
#include "BenchFramework.h"
#include "ShareEnd.h"

#include "sessionmanager/sessiondefine.h"
#include "testbed/common/LoopbackSessionHost.h"
#include "testbed/share/ShareTestServer.h"
#include "wbase/WSysUtil.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using sharetest::Bytes;
using sharetest::ShareEnd;
using Clock = std::chrono::steady_clock;

constexpr GUID kBenchShare = {0xBE7C0001, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
constexpr uint32_t kBenchCode = 77;
constexpr uint32_t kBenchHost = 1;
constexpr uint16_t kSinkApp = 40;
constexpr size_t kBytesPerRun = size_t{16} << 20;
constexpr size_t kLatencyBlocks = 32;

IComponentFactory* Framework() { return vncbench::Framework("sharebench"); }

// Takes plain session messages and counts their payload bytes.
class PlainSink : private testbed::common::LoopbackSessionHost
{
public:
    ~PlainSink() override { StopHost(); }
    bool Start(IComponentFactory* factory)
    {
        if (!OpenManager(factory))
            return false;
        CallbackNotify(m_notify, &QueueSession, static_cast<LoopbackSessionHost*>(this));
        if (m_manager->RegisterApplication(kSinkApp, &m_notify, 0) != S_OK || (m_port = ListenTcp(0)) == 0 ||
            (m_udpPort = ListenUdp(static_cast<uint16_t>(m_port + 1))) == 0)
            return false;
        StartWorker();
        return true;
    }
    std::string Link(bool kcp) const
    {
        return kcp ? "KCP:127.0.0.1:" + std::to_string(m_udpPort) + ";"
                   : "TCP:127.0.0.1:" + std::to_string(m_port) + ";";
    }
    uint64_t ReceivedBytes() const { return m_bytes.load(); }
    void WaitBytes(uint64_t bytes) const
    {
        while (m_bytes.load() < bytes)
            std::this_thread::yield();
    }

private:
    void Run() override
    {
        std::unique_lock<std::mutex> lock(m_queueMutex);
        while (!m_quit) {
            m_cv.wait(lock, [&] { return m_quit || !m_pending.empty(); });
            std::set<uint16_t> sessions;
            sessions.swap(m_pending);
            lock.unlock();
            for (uint16_t session : sessions)
                while (SESSION_EVENT2* event = m_manager->GetSessionEvent(session)) {
                    if (event->dwEvent == SESSION_EVENT_DATA && event->dwDataLen > 6)
                        m_bytes.fetch_add(event->dwDataLen - 6);
                    m_manager->FreeSessionEvent(session, event);
                }
            lock.lock();
        }
    }

    WBASE_NOTIFY m_notify{};
    uint16_t m_port = 0;
    uint16_t m_udpPort = 0;
    std::atomic<uint64_t> m_bytes{0};
};

// Session type 0 over TCP; over reliable UDP type 2, as the share's ends use it.
int32_t SessionType(bool kcp)
{
    return kcp ? 2 : 0;
}

// One relay, one host that finished its handshake, two viewers that finished theirs.
struct RelayPath
{
    explicit RelayPath(bool kcp)
    {
        server.Start(Framework());
        const std::string link = kcp ? server.KcpLink() : server.DirectTcpLink();
        server.RegisterShare(kBenchShare, kBenchCode);
        // Nothing is dropped for a viewer that falls behind: goodput counts every block.
        testbed::share::ShareBehaviour behaviour;
        behaviour.viewerQueueBytes = size_t{1} << 30;
        server.SetBehaviour(behaviour);
        host = std::make_unique<ShareEnd>(Framework(), link, server.AppID(), 2048, SessionType(kcp));
        host->processor.SendHostLogin(kBenchShare, kBenchHost, kBenchCode);
        host->Pump([&] { return !host->hostLogins.empty(); });
        for (const Bytes& step : {Bytes{'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'}, Bytes{1, 1},
                                  Bytes{0, 0, 0, 0}})
            host->WriteAll(step);
        host->WriteAll(Bytes{5, 0, 3, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0});
        server.WaitFor([&] { return server.HostReady(kBenchShare, kBenchHost); });
        for (uint32_t user : {2u, 3u}) {
            auto viewer =
                std::make_unique<ShareEnd>(Framework(), link, server.AppID(), 4194304, SessionType(kcp));
            viewer->processor.SendViewLogin(kBenchShare, user, kBenchHost, kBenchCode);
            viewer->Pump([&] { return viewer->blocks.size() == 1; });
            viewer->WriteAll({'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'});
            viewer->Pump([&] { return viewer->blocks.size() == 2; });
            viewer->WriteAll({1});
            viewer->Pump([&] { return viewer->blocks.size() == 3; });
            viewer->WriteAll({1});
            viewer->Pump([&] { return viewer->blocks.size() == 4; });
            viewer->keepBlocks = false;
            viewers.push_back(std::move(viewer));
        }
    }
    // Sends the blocks and returns once both viewers hold them all. Each viewer takes its
    // events on a thread of its own while the host writes, as a viewer does.
    void Move(const Bytes& block, size_t count)
    {
        std::vector<std::thread> takers;
        for (auto& viewer : viewers)
            takers.emplace_back([&viewer, count, target = viewer->delivered + count] {
                viewer->Pump([&] { return viewer->delivered >= target; }, std::chrono::seconds(120));
            });
        for (size_t i = 0; i < count; ++i)
            host->WriteAll(block);
        for (std::thread& taker : takers)
            taker.join();
    }
    testbed::share::ShareTestServer server;
    std::unique_ptr<ShareEnd> host;
    std::vector<std::unique_ptr<ShareEnd>> viewers;
};

struct PlainPath
{
    explicit PlainPath(bool kcp)
    {
        sink.Start(Framework());
        sender = std::make_unique<ShareEnd>(Framework(), sink.Link(kcp), kSinkApp, 2048, SessionType(kcp));
    }
    void Move(const Bytes& block, size_t count)
    {
        const uint64_t target = sink.ReceivedBytes() + block.size() * count;
        for (size_t i = 0; i < count; ++i)
            sender->WriteAll(block);
        sink.WaitBytes(target);
    }
    PlainSink sink;
    std::unique_ptr<ShareEnd> sender;
};

template <typename Path, bool kcp = false>
void Goodput(benchmark::State& state)
{
    Path path(kcp);
    const Bytes block(static_cast<size_t>(state.range(0)), 0x3C);
    const size_t count = std::max<size_t>(8, kBytesPerRun / block.size());
    path.Move(block, 1); // warm
    for (auto _ : state) {
        const auto start = Clock::now();
        path.Move(block, count);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * block.size()));
}

template <typename Path, bool kcp = false>
void Latency(benchmark::State& state)
{
    Path path(kcp);
    const Bytes block(static_cast<size_t>(state.range(0)), 0x3C);
    path.Move(block, 1);
    double total = 0;
    size_t blocks = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (size_t i = 0; i < kLatencyBlocks; ++i) {
            const auto one = Clock::now();
            path.Move(block, 1);
            total += std::chrono::duration<double, std::micro>(Clock::now() - one).count();
            ++blocks;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["latency_us"] = blocks ? total / static_cast<double>(blocks) : 0.0;
}

void BM_RelayGoodput(benchmark::State& state) { Goodput<RelayPath>(state); }
void BM_PlainGoodput(benchmark::State& state) { Goodput<PlainPath>(state); }
void BM_RelayLatency(benchmark::State& state) { Latency<RelayPath>(state); }
void BM_PlainLatency(benchmark::State& state) { Latency<PlainPath>(state); }
void BM_PlainGoodputKcp(benchmark::State& state) { Goodput<PlainPath, true>(state); }
void BM_RelayGoodputKcp(benchmark::State& state) { Goodput<RelayPath, true>(state); }
void BM_PlainLatencyKcp(benchmark::State& state) { Latency<PlainPath, true>(state); }
void BM_RelayLatencyKcp(benchmark::State& state) { Latency<RelayPath, true>(state); }

#define SHARE_SIZES RangeMultiplier(8)->Range(1024, 1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_PlainGoodput)->SHARE_SIZES;
BENCHMARK(BM_RelayGoodput)->SHARE_SIZES;
BENCHMARK(BM_PlainLatency)->SHARE_SIZES;
BENCHMARK(BM_RelayLatency)->SHARE_SIZES;
BENCHMARK(BM_PlainGoodputKcp)->SHARE_SIZES;
BENCHMARK(BM_RelayGoodputKcp)->SHARE_SIZES;
BENCHMARK(BM_PlainLatencyKcp)->SHARE_SIZES;
BENCHMARK(BM_RelayLatencyKcp)->SHARE_SIZES;

} // namespace
