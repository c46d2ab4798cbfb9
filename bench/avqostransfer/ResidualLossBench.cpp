// Residual loss after FEC: the real encoder and decoder carry a stream through random and
// burst loss, and the share of data units never delivered is compared with what an ideal MDS
// code with the same (k, r) loses on the same loss pattern (a group is whole when at most r of
// its k + r units are lost, else its lost data units stay lost). For random loss the analytic
// expectation of that bound is reported too. Counters: residual (ours), bound (same pattern),
// analytic, ratio = residual / bound.
#include "avqostransfer/AVQosTypes.h"
#include "avqostransfer/QosByteOrder.h"
#include "avqostransfer/QosClock.h"
#include "avqostransfer/fec/WFecDecoder.h"
#include "avqostransfer/fec/WFecEncoder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace avqos_transfer;

constexpr uint32_t kFrameLen = 100;
constexpr uint32_t kFrames = 200000;
constexpr uint32_t kFrameMs = 20;

// Bernoulli loss, or a two-state Gilbert channel with mean bursts of three units and the same
// average loss.
class LossModel
{
public:
    LossModel(double p, bool burst, uint32_t seed) : m_p(p), m_burst(burst), m_rng(seed)
    {
        const double stayBad = 2.0 / 3.0;
        m_enterBad = p * (1 - stayBad) / (1 - p);
        m_stayBad = stayBad;
    }
    bool Lost()
    {
        if (!m_burst)
            return m_uniform(m_rng) < m_p;
        m_bad = m_uniform(m_rng) < (m_bad ? m_stayBad : m_enterBad);
        return m_bad;
    }

private:
    double m_p;
    bool m_burst;
    std::mt19937 m_rng;
    std::uniform_real_distribution<double> m_uniform{0.0, 1.0};
    double m_enterBad = 0;
    double m_stayBad = 0;
    bool m_bad = false;
};

struct Counter : IFecDecoderCallback
{
    std::vector<uint8_t> delivered;
    void OnFecFrame(const uint8_t* frame, uint32_t, uint32_t, uint32_t) override
    {
        const uint32_t f = GetLE32(frame);
        if (f < delivered.size())
            delivered[f] = 1;
    }
};

double AnalyticBound(uint32_t k, uint32_t r, double p)
{
    const uint32_t n = k + r;
    double sum = 0;
    for (uint32_t j = r + 1; j <= n; ++j)
    {
        const double c = std::exp(std::lgamma(n + 1.0) - std::lgamma(j + 1.0) - std::lgamma(n - j + 1.0));
        sum += c * std::pow(p, j) * std::pow(1 - p, n - j) * j / n;
    }
    return sum;
}

void BM_ResidualLoss(benchmark::State& state)
{
    const uint32_t k = static_cast<uint32_t>(state.range(0));
    const uint32_t r = static_cast<uint32_t>(state.range(1));
    const double p = state.range(2) / 100.0;
    const bool burst = state.range(3) != 0;
    double residual = 0, bound = 0;
    for (auto _ : state)
    {
        ManualQosClock clock(1);
        WFecEncoder encoder;
        encoder.AdjustFECParam(k, r, kFrameLen, r);
        WFecDecoder decoder;
        decoder.SetClock(&clock);
        Counter counter;
        counter.delivered.assign(kFrames, 0);
        decoder.SetCallback(&counter);
        decoder.SetFECParam(k, r, r, kFrameLen);
        LossModel loss(p, burst, static_cast<uint32_t>(k * 7919 + r * 131 + state.range(2) * 17 + burst));

        const uint32_t groups = kFrames / k;
        std::vector<uint32_t> lostInGroup(groups + 2, 0), lostDataInGroup(groups + 2, 0);
        uint8_t frame[kFrameLen] = {};
        uint8_t out[2 * (kFrameLen + 2)];
        const uint32_t tail = 3 * k; // lossless frames that flush the last groups
        for (uint32_t f = 0; f < kFrames + tail; ++f)
        {
            PutLE32(frame, f);
            uint32_t count = 0, length = 0;
            encoder.Encode(frame, kFrameLen, out, &count, &length);
            for (uint32_t u = 0; u < count; ++u)
            {
                const uint8_t* unit = out + u * length;
                const bool parity = FecHdrGetIndex(GetLE16(unit)) >= k;
                const uint32_t group = f / k - (parity ? 1 : 0);
                if (f < kFrames && loss.Lost())
                {
                    if (group < groups)
                    {
                        ++lostInGroup[group];
                        lostDataInGroup[group] += parity ? 0 : 1;
                    }
                    continue;
                }
                decoder.Write(unit, length);
            }
            clock.Advance(kFrameMs);
        }
        uint64_t missing = 0, boundMissing = 0;
        for (uint32_t f = 0; f < groups * k; ++f)
            missing += counter.delivered[f] ? 0 : 1;
        for (uint32_t g = 0; g < groups; ++g)
            boundMissing += lostInGroup[g] > r ? lostDataInGroup[g] : 0;
        residual = static_cast<double>(missing) / (groups * k);
        bound = static_cast<double>(boundMissing) / (groups * k);
    }
    state.counters["residual_pct"] = residual * 100;
    state.counters["bound_pct"] = bound * 100;
    if (!burst)
        state.counters["analytic_pct"] = AnalyticBound(k, r, p) * 100;
    state.counters["ratio"] = bound > 0 ? residual / bound : (residual == 0 ? 1.0 : INFINITY);
    state.SetLabel(burst ? "burst" : "random");
}

void Cases(benchmark::internal::Benchmark* b)
{
    for (const auto& kr : {std::pair{8, 2}, std::pair{8, 4}, std::pair{12, 6}, std::pair{16, 4}})
        for (int p : {1, 2, 5, 10, 15, 20})
            for (int burst : {0, 1})
                b->Args({kr.first, kr.second, p, burst});
}

BENCHMARK(BM_ResidualLoss)->Apply(Cases)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
