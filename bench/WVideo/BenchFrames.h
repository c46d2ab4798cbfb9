// What the video benchmarks share: the process's CPU time, reported per frame, and a counter of
// delivered frames to wait on.
#pragma once

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>

namespace wvideo_bench {

inline double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Process CPU time per iteration of the timed loop.
class CpuPerFrame
{
public:
    CpuPerFrame() : m_start(ProcessCpuMs()) {}
    void Report(benchmark::State& state) const
    {
        if (state.iterations() > 0)
            state.counters["process_cpu_ms"] = (ProcessCpuMs() - m_start) / static_cast<double>(state.iterations());
    }

private:
    double m_start;
};

// Counts the frames a callback delivers.
struct Delivered
{
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t count = 0;

    static void Callback(void* user, const uint8_t*, uint32_t, bool)
    {
        auto* self = static_cast<Delivered*>(user);
        std::lock_guard lock(self->mutex);
        ++self->count;
        self->cv.notify_all();
    }
    void WaitFor(uint64_t n)
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return count >= n; });
    }
};

} // namespace wvideo_bench
