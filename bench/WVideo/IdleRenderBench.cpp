// What the renders of tiles that receive nothing cost while they wait: the context switches of
// their threads, per tile and second, over a window of idling. 24 renders are made as the client
// makes them for the tiles of silent participants (the render manager's decoder renders on their
// windows, display mode set, a raw-data callback, shown), and compared in the same run against
// two named references with as many threads:
//
//   BM_IdleTiles_SleepingThreads  threads asleep on a condition variable until the end: the floor
//   BM_IdleTiles_Poll10ms         threads that wait for a message 10 ms at a time, as a render
//                                 thread did with nothing queued
//   BM_IdleTiles_RenderProxies    the renders
//
// The switch counts are those of the threads each benchmark started, read from /proc (voluntary
// plus involuntary), so other programs' load inflates them little; cpu_pct_of_core is the whole
// process's, and load_1min the machine's load average as the window ended. The argument is the
// window in seconds.
// Run: build/release/bench/WVideo/wvideo_bench --benchmark_filter=IdleTiles
#include "testbed/IdleProcess.h"

#include "WVideo/render/HeadlessRenderTarget.h"
#include "WVideo/render/RenderProxyManager.h"
#include "wbase/WThread.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using idlebench::ProcessCost;

constexpr int kTiles = 24;
constexpr int kDisplayMode = 3; // what a tile asks of its render
// Time for the threads' first passes (the window taken, the first waits begun) before the window opens.
constexpr auto kSettle = std::chrono::seconds(1);

// The threads that exist now and did not before.
std::set<pid_t> StartedThreads(const ProcessCost& before)
{
    std::set<pid_t> started;
    for (const auto& entry : ProcessCost::Of(getpid()).switchesByThread)
        if (before.switchesByThread.count(entry.first) == 0)
            started.insert(entry.first);
    return started;
}

uint64_t SwitchesOf(const ProcessCost& cost, const std::set<pid_t>& threads)
{
    uint64_t total = 0;
    for (pid_t tid : threads)
    {
        const auto it = cost.switchesByThread.find(tid);
        total += it == cost.switchesByThread.end() ? 0 : it->second;
    }
    return total;
}

// Sleeps through the window and reports what the started threads cost over it.
void MeasureThreads(benchmark::State& state, const ProcessCost& beforeStart)
{
    std::this_thread::sleep_for(kSettle);
    const std::set<pid_t> threads = StartedThreads(beforeStart);
    const auto window = std::chrono::seconds(state.range(0));
    for (auto _ : state)
    {
        const ProcessCost before = ProcessCost::Of(getpid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(window);
        const ProcessCost after = ProcessCost::Of(getpid());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        const double switches = static_cast<double>(SwitchesOf(after, threads) - SwitchesOf(before, threads));
        state.counters["switches_per_s_per_tile"] = switches / seconds / kTiles;
        state.counters["switches_per_s"] = switches / seconds;
        // The process's CPU time besides the started threads' is this thread's sleep: little.
        state.counters["cpu_pct_of_core"] = (after.cpuSeconds - before.cpuSeconds) * 100.0 / seconds;
        state.counters["threads"] = static_cast<double>(threads.size());
        double load[1] = {0};
        if (getloadavg(load, 1) == 1)
            state.counters["load_1min"] = load[0];
    }
}

void BM_IdleTiles_SleepingThreads(benchmark::State& state)
{
    const ProcessCost before = ProcessCost::Of(getpid());
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < kTiles; ++i)
        threads.emplace_back([&] {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return stop; });
        });
    MeasureThreads(state, before);
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    for (std::thread& t : threads)
        t.join();
}

// A thread whose body waits for a message 10 ms at a time until it is stopped.
class PollingThread final : public WBASELIB::WThread
{
public:
    ~PollingThread() override { Stop(); }
    uint32_t ThreadProc() override
    {
        WBASE_MSG msg;
        while (GetMessage(10, &msg) != MSG_QUIT)
        {
        }
        return 0;
    }
};

void BM_IdleTiles_Poll10ms(benchmark::State& state)
{
    const ProcessCost before = ProcessCost::Of(getpid());
    std::vector<std::unique_ptr<PollingThread>> threads;
    for (int i = 0; i < kTiles; ++i)
    {
        threads.push_back(std::make_unique<PollingThread>());
        threads.back()->Start();
    }
    MeasureThreads(state, before);
}

void BM_IdleTiles_RenderProxies(benchmark::State& state)
{
    const ProcessCost before = ProcessCost::Of(getpid());
    std::vector<std::unique_ptr<wvideo::HeadlessRenderTarget>> windows;
    auto manager = std::make_unique<wvideo::RenderProxyManager>();
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = [](uint32_t, void*, uint64_t, uint32_t, void*) { return true; };
    for (int i = 0; i < kTiles; ++i)
    {
        windows.push_back(std::make_unique<wvideo::HeadlessRenderTarget>(320, 180));
        const uint32_t id = manager->AddDecoderRender(static_cast<wvideo::IRenderTarget*>(windows.back().get()),
                                                      &notify, static_cast<uint32_t>(i + 1));
        manager->SetRawDataCallback(id, 0, [](uint64_t, const void*, uint32_t) {});
        manager->SetDisplayMode(id, kDisplayMode);
        manager->Show(id, true);
    }
    MeasureThreads(state, before);
    manager.reset();
}

} // namespace

BENCHMARK(BM_IdleTiles_SleepingThreads)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleTiles_Poll10ms)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleTiles_RenderProxies)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
