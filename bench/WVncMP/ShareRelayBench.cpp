// Goodput and latency of desktop-share blocks from a test host through the loopback relay to
// two viewers over TCP (and, in the Kcp runs, over reliable UDP), beside the same blocks sent as
// plain session messages (the same pieces, through the same session layer and transport) to a
// sink that only counts them, in the same run. The relay, each viewer and the sink run in
// processes of their own (bench_vncmp_relay_end), as they do in use; the host and the plain
// path's sender are this process. Every end reaches the relay's session layer directly, as the
// sink's, with no pausable path in front. Goodput counts the bytes one viewer receives (its
// framing reassembles each block, and the viewer counts it without keeping a copy, as the sink
// does); latency is the mean time from the host's write of a block until every receiver holds
// it, one block at a time, and includes one command and answer over a pipe per receiver, on
// both paths alike. BM_RelayToPlainGoodput moves the blocks over both paths in turns within one
// benchmark, for a ratio that both rates measured under the same load. BM_BareRelayToRawTcp does
// the same over raw TCP with no session layer and no framing (BareEnds.h): what a copy relay of
// two viewers reaches on this machine against one plain transfer, the ceiling of the first ratio.
#include "BareEnds.h"
#include "BenchFramework.h"
#include "IdleProcess.h"
#include "ShareBenchSetup.h"
#include "ShareEnd.h"
#include "SocketUtil.h"

#include "testbed/common/Words.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using sharetest::Bytes;
using sharetest::ShareEnd;
using Clock = std::chrono::steady_clock;

constexpr size_t kBytesPerRun = size_t{16} << 20;
constexpr size_t kLatencyBlocks = 32;
constexpr int kStartMs = 20000;
constexpr int kMoveMs = 120000;

IComponentFactory* Framework() { return vncbench::Framework("sharebench"); }

std::string EndProgram()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bench_vncmp_relay_end").string();
}

bool StartsWith(const std::string& line, const char* prefix)
{
    return line.rfind(prefix, 0) == 0;
}

// A home for an end below this program's private one, so that it goes with it however the
// program ends; empty when none could be made.
std::string EndHome()
{
    Framework();
    std::string pattern = benchsupport::UsePrivateHome("sharebench") + "/end-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// An end in a process of its own, with a home of its own; its announcement's words.
struct EndProcess
{
    explicit EndProcess(const std::vector<std::string>& args, const char* announcement) : home(EndHome())
    {
        // An end that died shows as a missing answer, not as this process killed by a write.
        std::signal(SIGPIPE, SIG_IGN);
        std::vector<std::string> argv{EndProgram()};
        argv.insert(argv.end(), args.begin(), args.end());
        if (home.empty() || !process.Spawn(argv, home, true))
            throw std::runtime_error("cannot start " + argv[0]);
        const std::string line =
            process.ReadLineUntil([&](const std::string& l) { return StartsWith(l, announcement); }, kStartMs);
        if (line.empty())
            throw std::runtime_error(std::string("no \"") + announcement + "\" from " + args[0]);
        words = testbed::common::Words(line);
    }
    void Command(const std::string& command) { process.WriteLine(command); }
    void Answer()
    {
        const std::string line = process.ReadLineUntil(
            [](const std::string& l) { return l == "ok" || l == "failed"; }, kMoveMs);
        if (line != "ok")
            throw std::runtime_error("an end did not answer ok");
    }
    std::string home;
    idlebench::ChildProcess process;
    std::vector<std::string> words;
};

// This process, a relay's and its viewers', in the order RelayToPlain's counters read them.
std::vector<pid_t> RelayProcesses(const EndProcess& relay, const std::vector<std::unique_ptr<EndProcess>>& viewers)
{
    std::vector<pid_t> pids{getpid(), relay.process.Pid()};
    for (const auto& viewer : viewers)
        pids.push_back(viewer->process.Pid());
    return pids;
}

// One relay, one host that finished its handshake, two viewers that finished theirs.
struct RelayPath
{
    explicit RelayPath(bool kcp = false) : relay({"relay"}, "relay ")
    {
        const std::string app = relay.words.at(1);
        const std::string link = relay.words.at(kcp ? 3 : 2);
        host = std::make_unique<ShareEnd>(Framework(), link, static_cast<uint16_t>(std::stoi(app)),
                                          sharebench::kHostCapacity, sharebench::SessionType(kcp));
        if (!sharebench::HostHandshake(*host))
            throw std::runtime_error("the host's handshake failed");
        relay.Command("host-ready");
        relay.Answer();
        for (uint32_t user : {2u, 3u}) {
            auto viewer = std::make_unique<EndProcess>(
                std::vector<std::string>{"viewer", link, app, kcp ? "1" : "0", std::to_string(user)}, "ready ");
            delivered.push_back(std::stoull(viewer->words.at(1)));
            viewers.push_back(std::move(viewer));
        }
    }
    std::vector<pid_t> Processes() const { return RelayProcesses(relay, viewers); }
    // Sends the blocks and returns once both viewers hold them all.
    void Move(const Bytes& block, size_t count)
    {
        for (size_t i = 0; i < viewers.size(); ++i) {
            delivered[i] += count;
            viewers[i]->Command("blocks " + std::to_string(delivered[i]));
        }
        const auto start = Clock::now();
        for (size_t i = 0; i < count; ++i)
            host->WriteAll(block);
        hostSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        for (auto& viewer : viewers)
            viewer->Answer();
    }
    EndProcess relay;
    std::unique_ptr<ShareEnd> host;
    std::vector<std::unique_ptr<EndProcess>> viewers;
    std::vector<unsigned long long> delivered;
    double hostSeconds = 0; // spent handing the blocks to the host's session
};

struct PlainPath
{
    explicit PlainPath(bool kcp = false) : sink({"sink"}, "sink ")
    {
        sender = std::make_unique<ShareEnd>(Framework(), sink.words.at(kcp ? 2 : 1), sharebench::kSinkApp,
                                            sharebench::kHostCapacity, sharebench::SessionType(kcp));
    }
    std::vector<pid_t> Processes() const { return {getpid(), sink.process.Pid()}; }
    void Move(const Bytes& block, size_t count)
    {
        received += block.size() * count;
        sink.Command("bytes " + std::to_string(received));
        for (size_t i = 0; i < count; ++i)
            sender->WriteAll(block);
        sink.Answer();
    }
    EndProcess sink;
    std::unique_ptr<ShareEnd> sender;
    unsigned long long received = 0;
};

uint16_t PortAt(const EndProcess& end, size_t word)
{
    return static_cast<uint16_t>(std::stoi(end.words.at(word)));
}

void WriteBlocks(const barerelay::Fd& socket, const Bytes& block, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!proxytest::SendAll(socket.Get(), block.data(), block.size()))
            throw std::runtime_error("a bare connection broke");
}

// The bare reference's relay path: this process's host, a copy relay and two viewers.
struct BareRelayPath
{
    BareRelayPath() : relay({"bare-relay"}, "bare-relay ")
    {
        for (int i = 0; i < 2; ++i)
            viewers.push_back(std::make_unique<EndProcess>(
                std::vector<std::string>{"bare-viewer", std::to_string(PortAt(relay, 2))}, "bare-viewer"));
        host = barerelay::Fd(proxytest::ConnectLoopback(PortAt(relay, 1)));
        if (host.Get() < 0)
            throw std::runtime_error("cannot reach the bare relay");
    }
    std::vector<pid_t> Processes() const { return RelayProcesses(relay, viewers); }
    void Move(const Bytes& block, size_t count)
    {
        delivered += block.size() * count;
        for (auto& viewer : viewers)
            viewer->Command("bytes " + std::to_string(delivered));
        const auto start = Clock::now();
        WriteBlocks(host, block, count);
        hostSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        for (auto& viewer : viewers)
            viewer->Answer();
    }
    EndProcess relay;
    std::vector<std::unique_ptr<EndProcess>> viewers;
    barerelay::Fd host;
    unsigned long long delivered = 0;
    double hostSeconds = 0;
};

// The bare reference's plain path: this process's sender and a sink.
struct BarePlainPath
{
    BarePlainPath() : sink({"bare-sink"}, "bare-sink "), sender(proxytest::ConnectLoopback(PortAt(sink, 1)))
    {
        if (sender.Get() < 0)
            throw std::runtime_error("cannot reach the bare sink");
    }
    std::vector<pid_t> Processes() const { return {getpid(), sink.process.Pid()}; }
    void Move(const Bytes& block, size_t count)
    {
        received += block.size() * count;
        sink.Command("bytes " + std::to_string(received));
        WriteBlocks(sender, block, count);
        sink.Answer();
    }
    EndProcess sink;
    barerelay::Fd sender;
    unsigned long long received = 0;
};

// `pause`: how long every end sits idle before each move (untimed). A move of the other path in
// BM_RelayToPlainGoodput is such a pause for this one; on a virtual machine whose idle cores halt,
// a path moves slower after one, so the paused runs show what the interleaving costs each path.
template <typename Path, bool kcp = false>
void Goodput(benchmark::State& state, std::chrono::milliseconds pause = std::chrono::milliseconds(0))
{
    Path path(kcp);
    const Bytes block(static_cast<size_t>(state.range(0)), 0x3C);
    const size_t count = std::max<size_t>(8, kBytesPerRun / block.size());
    path.Move(block, 1); // warm
    for (auto _ : state) {
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
        const auto start = Clock::now();
        path.Move(block, count);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * block.size()));
}

// CPU time of each of a path's processes so far: this one (which holds both paths' senders, the
// idle one costing next to nothing) and the path's own ends.
std::vector<double> CpuSeconds(const std::vector<pid_t>& processes)
{
    std::vector<double> seconds;
    for (pid_t pid : processes)
        seconds.push_back(idlebench::ProcessCost::Of(pid).cpuSeconds);
    return seconds;
}

// Both paths in one benchmark, a move of each per iteration, the order changing every time: the
// two rates then meet the same load, where two benchmarks one after the other meet whatever the
// machine did in between (on a shared machine, a plain rate alone varied twofold from one run to
// the next). The iteration time is the relay's; `ratio` is the relay's goodput over the plain
// one's, from the summed times; `*_cores` is what each path kept busy meanwhile (its CPU time
// over its wall time), which shows what a relay of two viewers needs beside the plain path;
// `*_cpu_s_per_GB` is the processor time each path spent per gigabyte one receiver got, which
// on a busy machine, where every runnable thread gets its share, decides the rate more than
// the cores an idle machine would lend; `relay_server_*` and `relay_viewers_*` split the relay
// path's share out to the relay's process and to the two viewers' (the rest is this process's
// host), `plain_sink_*` the plain path's to its sink.
template <typename Plain, typename Relay>
void RelayToPlain(benchmark::State& state)
{
    Plain plain;
    Relay relay;
    const Bytes block(static_cast<size_t>(state.range(0)), 0x3C);
    const size_t count = std::max<size_t>(8, kBytesPerRun / block.size());
    plain.Move(block, 1);
    relay.Move(block, 1);
    struct Spent
    {
        double seconds = 0;
        double cpu = 0;
        std::vector<double> byProcess; // in the order of the path's Processes()
        double CpuOf(size_t first, size_t last) const
        {
            double sum = 0;
            for (size_t i = first; i <= last && i < byProcess.size(); ++i)
                sum += byProcess[i];
            return sum;
        }
    };
    const auto timed = [&](auto& path, Spent& spent) {
        const std::vector<pid_t> processes = path.Processes();
        const std::vector<double> cpuBefore = CpuSeconds(processes);
        const auto start = Clock::now();
        path.Move(block, count);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const std::vector<double> cpuAfter = CpuSeconds(processes);
        spent.seconds += seconds;
        spent.byProcess.resize(processes.size(), 0.0);
        for (size_t i = 0; i < processes.size(); ++i) {
            spent.byProcess[i] += cpuAfter[i] - cpuBefore[i];
            spent.cpu += cpuAfter[i] - cpuBefore[i];
        }
        return seconds;
    };
    Spent plainSpent;
    Spent relaySpent;
    bool relayFirst = false;
    for (auto _ : state) {
        double relayTime = 0;
        if (relayFirst) {
            relayTime = timed(relay, relaySpent);
            timed(plain, plainSpent);
        } else {
            timed(plain, plainSpent);
            relayTime = timed(relay, relaySpent);
        }
        relayFirst = !relayFirst;
        state.SetIterationTime(relayTime);
    }
    const double bytes = static_cast<double>(state.iterations() * count * block.size());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    const auto per = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    state.counters["plain_MBps"] = per(bytes / 1e6, plainSpent.seconds);
    state.counters["relay_MBps"] = per(bytes / 1e6, relaySpent.seconds);
    state.counters["ratio"] = per(plainSpent.seconds, relaySpent.seconds);
    state.counters["plain_cores"] = per(plainSpent.cpu, plainSpent.seconds);
    state.counters["relay_cores"] = per(relaySpent.cpu, relaySpent.seconds);
    state.counters["relay_host_share"] = per(relay.hostSeconds, relaySpent.seconds);
    state.counters["plain_cpu_s_per_GB"] = per(plainSpent.cpu, bytes / 1e9);
    state.counters["relay_cpu_s_per_GB"] = per(relaySpent.cpu, bytes / 1e9);
    state.counters["plain_sink_cpu_s_per_GB"] = per(plainSpent.CpuOf(1, 1), bytes / 1e9);
    state.counters["relay_server_cpu_s_per_GB"] = per(relaySpent.CpuOf(1, 1), bytes / 1e9);
    state.counters["relay_viewers_cpu_s_per_GB"] = per(relaySpent.CpuOf(2, 3), bytes / 1e9);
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
// 15 ms: about one plain move of 16 MiB.
void BM_RelayGoodputAfterPause(benchmark::State& state) { Goodput<RelayPath>(state, std::chrono::milliseconds(15)); }
void BM_PlainGoodputAfterPause(benchmark::State& state) { Goodput<PlainPath>(state, std::chrono::milliseconds(15)); }
void BM_RelayLatency(benchmark::State& state) { Latency<RelayPath>(state); }
void BM_RelayToPlainGoodput(benchmark::State& state) { RelayToPlain<PlainPath, RelayPath>(state); }
void BM_BareRelayToRawTcp(benchmark::State& state) { RelayToPlain<BarePlainPath, BareRelayPath>(state); }
void BM_PlainLatency(benchmark::State& state) { Latency<PlainPath>(state); }
void BM_PlainGoodputKcp(benchmark::State& state) { Goodput<PlainPath, true>(state); }
void BM_RelayGoodputKcp(benchmark::State& state) { Goodput<RelayPath, true>(state); }
void BM_PlainLatencyKcp(benchmark::State& state) { Latency<PlainPath, true>(state); }
void BM_RelayLatencyKcp(benchmark::State& state) { Latency<RelayPath, true>(state); }

#define SHARE_SIZES RangeMultiplier(8)->Range(1024, 1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_PlainGoodput)->SHARE_SIZES;
BENCHMARK(BM_RelayGoodput)->SHARE_SIZES;
BENCHMARK(BM_RelayToPlainGoodput)->SHARE_SIZES;
BENCHMARK(BM_BareRelayToRawTcp)->SHARE_SIZES;
BENCHMARK(BM_PlainGoodputAfterPause)->Arg(32768)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelayGoodputAfterPause)->Arg(32768)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLatency)->SHARE_SIZES;
BENCHMARK(BM_RelayLatency)->SHARE_SIZES;
BENCHMARK(BM_PlainGoodputKcp)->SHARE_SIZES;
BENCHMARK(BM_RelayGoodputKcp)->SHARE_SIZES;
BENCHMARK(BM_PlainLatencyKcp)->SHARE_SIZES;
BENCHMARK(BM_RelayLatencyKcp)->SHARE_SIZES;

} // namespace
