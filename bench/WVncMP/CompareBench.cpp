// Change detection of the comparing update tracker in GB/s of framebuffer scanned, against a
// plain memcmp sweep of the same frames (and memcmp plus copy where the frame changed).
#include "WVncMP/rfb/server/UpdateTracker.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const rfb::PixelFormat kFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0);

struct Screen
{
    rfb::ManagedPixelBuffer fb{kFormat, kWidth, kHeight};
    std::mt19937 rng{7};

    Screen()
    {
        for (size_t i = 0; i < fb.dataSize(); ++i)
            fb.data()[i] = static_cast<uint8_t>(rng());
    }
    size_t bytes() const { return fb.dataSize(); }
    // Flips `pixels` random pixels: a cursor blink, a clock, typing.
    void touch(int pixels)
    {
        for (int i = 0; i < pixels; ++i)
            fb.data()[(rng() % (kWidth * kHeight)) * 4] ^= 0x5a;
    }
    void repaintAll()
    {
        const uint8_t v = static_cast<uint8_t>(rng());
        for (size_t i = 0; i < fb.dataSize(); i += 4)
            fb.data()[i] ^= v | 1;
    }
};

// state.range(0): -1 repaints the whole frame, otherwise that many scattered pixels change.
void BM_ComparingTracker(benchmark::State& state)
{
    Screen s;
    rfb::ComparingUpdateTracker t(&s.fb);
    t.compare();
    const rfb::Region whole(s.fb.getRect());
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0) < 0)
            s.repaintAll();
        else
            s.touch(static_cast<int>(state.range(0)));
        t.clear();
        t.addChanged(whole);
        state.ResumeTiming();
        t.compare();
        benchmark::DoNotOptimize(t.getChanged().numRects());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.bytes()));
}

// The reference: memcmp of the whole frame against the previous one, and a full copy when it
// differs (to keep a previous frame to compare the next against).
void BM_MemcmpSweep(benchmark::State& state)
{
    Screen s;
    std::vector<uint8_t> previous(s.fb.data(), s.fb.data() + s.bytes());
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0) < 0)
            s.repaintAll();
        else
            s.touch(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        const bool differs = std::memcmp(previous.data(), s.fb.data(), s.bytes()) != 0;
        if (differs)
            std::memcpy(previous.data(), s.fb.data(), s.bytes());
        benchmark::DoNotOptimize(differs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.bytes()));
}

} // namespace

BENCHMARK(BM_ComparingTracker)->Arg(0)->Arg(20)->Arg(-1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MemcmpSweep)->Arg(0)->Arg(20)->Arg(-1)->Unit(benchmark::kMicrosecond)->UseRealTime();
