// Firing jitter of the timer services on the process clock: the spread of the intervals between
// consecutive notifications of a periodic timer, against a plain thread sleeping to the same
// period with sleep_until.
#include "framework/TimerAllocator.h"
#include "wbase/WClock.h"
#include "wbase/WTimerManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Collects timestamps from a timer callback or a sleeping thread until a wanted count is reached,
// then turns the gaps between neighbours into a mean and a maximum absolute deviation from the
// period. The count must be set before the source starts, because Add compares against it on the
// source's thread. The benchmark thread then waits for the full flag or joins the sleeper, and
// reports afterwards. N samples give N - 1 intervals, so 201 yield 200 and 31 yield 30.
struct Samples
{
    std::mutex mutex;
    std::vector<uint64_t> times; // µs
    size_t wanted = 0;
    std::atomic<bool> full{false};

    // The clock is read with the lock held, so timestamps are stored in the order they were taken.
    // Calls after the wanted count add nothing, so notifications that arrive before the timer is
    // stopped leave the result unchanged.
    void Add()
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (times.size() < wanted)
            times.push_back(WBASELIB::GetMicroseconds());
        if (times.size() >= wanted)
            full = true;
    }
    void WaitFull()
    {
        // The 5 ms poll only delays the end of the run; the samples are stamped in Add, so it does
        // not enter the figures.
        while (!full)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

void Report(benchmark::State& state, Samples& samples, double periodUs)
{
    std::lock_guard<std::mutex> guard(samples.mutex);
    double sumAbs = 0, maxAbs = 0;
    for (size_t i = 1; i < samples.times.size(); ++i)
    {
        // Times 0, 10200 and 20000 with a period of 10000 give gaps of 10200 and 9800, so one late
        // firing counts 200 in two intervals.
        const double deviation = std::fabs(static_cast<double>(samples.times[i] - samples.times[i - 1]) - periodUs);
        sumAbs += deviation;
        maxAbs = std::max(maxAbs, deviation);
    }
    // Needs at least two samples: a single one makes n zero and the mean 0 / 0. The callers
    // collect 31 or 201.
    const double n = static_cast<double>(samples.times.size() - 1);
    state.counters["mean_abs_dev_us"] = sumAbs / n;
    state.counters["max_abs_dev_us"] = maxAbs;
    state.counters["intervals"] = n;
}

int OnManagerTimer(uint32_t, void* user)
{
    static_cast<Samples*>(user)->Add();
    return 0;
}

// The media quality-of-service set-up: tick 10 ms, a 10 ms callback timer.
void BM_TimerManagerJitter10ms(benchmark::State& state)
{
    for (auto _ : state)
    {
        Samples samples;
        samples.wanted = 201;
        // Declared after samples and so destroyed before it, which keeps the pointer given to the
        // callback valid for the manager's whole life.
        WBASELIB::WTimerManager timers(10, 10000, nullptr);
        timers.Start(true);
        timers.SetCallbackTimer(&OnManagerTimer, &samples, 10);
        samples.WaitFull();
        timers.Stop();
        Report(state, samples, 10000);
    }
}
BENCHMARK(BM_TimerManagerJitter10ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int OnAllocatorTimer(uint32_t, void* user)
{
    static_cast<Samples*>(user)->Add();
    return 0;
}

// The framework's instance: tick 100 ms, a 100 ms timer.
void BM_TimerAllocatorJitter100ms(benchmark::State& state)
{
    for (auto _ : state)
    {
        Samples samples;
        samples.wanted = 31;
        CTimerAllocator timers(nullptr, 100, 10000);
        timers.Start(false);
        const WBASE_NOTIFY target = FrameTimerNotify(&OnAllocatorTimer, &samples);
        timers.SetTimer(100, &target);
        samples.WaitFull();
        timers.Stop();
        Report(state, samples, 100000);
    }
}
BENCHMARK(BM_TimerAllocatorJitter100ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void SleepUntilJitter(benchmark::State& state, int periodMs, size_t count)
{
    for (auto _ : state)
    {
        Samples samples;
        samples.wanted = count;
        std::thread sleeper([&] {
            auto next = std::chrono::steady_clock::now();
            while (!samples.full)
            {
                // Advances from the previous target, not from the wake-up, so lateness does not
                // add up: waking at 10300 instead of 10000 still aims for 20000.
                next += std::chrono::milliseconds(periodMs);
                std::this_thread::sleep_until(next);
                samples.Add();
            }
        });
        // The sleeper leaves its loop once its own Add sets the flag, so joining replaces WaitFull
        // and also ends its use of the captured locals.
        sleeper.join();
        Report(state, samples, periodMs * 1000.0);
    }
}

void BM_SleepUntilJitter10ms(benchmark::State& state) { SleepUntilJitter(state, 10, 201); }
BENCHMARK(BM_SleepUntilJitter10ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SleepUntilJitter100ms(benchmark::State& state) { SleepUntilJitter(state, 100, 31); }
BENCHMARK(BM_SleepUntilJitter100ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
