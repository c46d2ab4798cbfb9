// What closing a video frame's last FEC frame costs in padding, against the packing that leaves
// it for the next frame to fill. The frame packer cuts a minute of frames of a camera stream
// (15 frames a second, a key frame of four times the mean every 2 s, the others within ±30 % of
// the mean) at the FEC frame length the FEC adjuster picks for the rate (about 25 FEC frames a
// second: 232, 488 or 1000 bytes). Rules (the second argument):
//   0 hold     the next frame fills the last FEC frame (the frame's end waits for it)
//   1 at end   the last FEC frame is closed and sent with the frame
//   2 bound    it is closed once 5 ms pass without a next frame
// Timelines: "steady", every frame one interval after the last; "catchup", once every 2 s a
// frame follows the last one after 4 ms, as after an encoder stall (the bound's best case; the
// device's encoder, measured under load, put fewer than 1 % of its frames within 5 ms).
// Reported: overhead_pct, the bytes of FEC frames beyond the frames' own bytes in percent of
// them (segment headers and padding; parity scales both alike), and pad_kbit_s, the same in
// kbit/s.
#include "avqostransfer/packing/FramePacker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace avqos_transfer;

constexpr uint32_t kFps = 15;
constexpr uint32_t kSeconds = 60;
constexpr uint32_t kIntervalMs = 1000 / kFps;
constexpr uint32_t kBoundMs = 5;

enum Rule : int64_t
{
    kHold,
    kAtEnd,
    kBound5
};

struct Counter final : IFramePacketCallback
{
    uint64_t bytes = 0;
    void OnFramePacket(const uint8_t*, uint32_t length) override { bytes += length; }
};

uint32_t FecFrameLength(uint32_t kbits)
{
    const uint32_t perFecFrame = kbits * 1000 / 8 / 25;
    return perFecFrame < 233 ? 232 : perFecFrame < 489 ? 488 : 1000;
}

void BM_FrameTail(benchmark::State& state, bool catchup)
{
    const auto kbits = static_cast<uint32_t>(state.range(0));
    const auto rule = static_cast<Rule>(state.range(1));
    const uint32_t mean = kbits * 1000 / 8 / kFps;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> spread(0.7, 1.3);
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> at; // ms
    uint32_t now = 0;
    for (uint32_t i = 0; i < kFps * kSeconds; ++i)
    {
        const bool key = i % (2 * kFps) == 0;
        // A key frame of four means; the others share what is left of each 2 s.
        const double other = (2.0 * kFps - 4.0) / (2.0 * kFps - 1.0);
        sizes.push_back(static_cast<uint32_t>(mean * (key ? 4.0 : other * spread(rng))));
        at.push_back(now);
        now += catchup && i % (2 * kFps) == 5 ? 4 : kIntervalMs;
    }
    const std::vector<uint8_t> payload(*std::max_element(sizes.begin(), sizes.end()), 0x5A);

    uint64_t packed = 0;
    uint64_t media = 0;
    for (auto _ : state)
    {
        Counter counter;
        CFramePacker packer;
        packer.SetCallback(&counter);
        packer.SetFrameLen(FecFrameLength(kbits));
        media = 0;
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            if (rule == kBound5 && i > 0 && at[i] - at[i - 1] > kBoundMs)
                packer.CloseTail();
            packer.WriteSample(i % (2 * kFps) == 0, payload.data(), sizes[i]);
            if (rule == kAtEnd)
                packer.CloseTail();
            media += sizes[i];
        }
        packer.CloseTail();
        packed = counter.bytes;
    }
    state.counters["fec_frame_len"] = FecFrameLength(kbits);
    state.counters["overhead_pct"] = 100.0 * static_cast<double>(packed - media) / static_cast<double>(media);
    state.counters["pad_kbit_s"] = static_cast<double>(packed - media) * 8 / 1000 / kSeconds;
}

void Rates(benchmark::internal::Benchmark* b)
{
    for (int64_t kbits : {32, 64, 128, 256, 512, 800, 1500})
        for (int64_t rule : {kHold, kAtEnd, kBound5})
            b->Args({kbits, rule});
    b->ArgNames({"kbit_s", "rule"})->Iterations(1);
}

BENCHMARK_CAPTURE(BM_FrameTail, steady, false)->Apply(Rates);
BENCHMARK_CAPTURE(BM_FrameTail, catchup, true)->Apply(Rates);

} // namespace
