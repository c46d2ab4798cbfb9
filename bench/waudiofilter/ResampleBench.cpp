// The system's resampler (libswresample with the filter it sets) against libsoxr's high
// quality setting on the same signals, and against libswresample at its defaults (the
// reference for CPU time) and with its libsoxr engine: throughput in 20 ms blocks, worst
// THD+N over sines across the pass band, and stop-band rejection.
//
// Quality runs once per case and reports counters (dB); throughput reports samples/s.
//
// Run: build/release/bench/waudiofilter/bench_waudiofilter --benchmark_counters_tabular=true
#include "waudiofilter/conversion/AudioResample.h"

#include <benchmark/benchmark.h>
#include <soxr.h>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <time.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// One streaming mono 16-bit resampler.
class Resampler
{
public:
    virtual ~Resampler() = default;
    // Converts one block; answers the samples written (at most capacity).
    virtual int Process(const int16_t* in, int count, int16_t* out, int capacity) = 0;
};

class SystemResampler : public Resampler
{
public:
    SystemResampler(int in, int out) { m_resample.Init(in, out); }
    int Process(const int16_t* in, int count, int16_t* out, int capacity) override
    {
        return m_resample.Convert(in, count * 2, out, capacity * 2) / 2;
    }

private:
    libresample::CAudioResample m_resample;
};

// libswresample at its defaults, or its libsoxr engine at 20 bits of precision.
class PlainSwr : public Resampler
{
public:
    PlainSwr(int in, int out, bool soxrEngine)
    {
        m_swr = swr_alloc();
        av_opt_set_int(m_swr, "in_channel_count", 1, 0);
        av_opt_set_int(m_swr, "out_channel_count", 1, 0);
        av_opt_set_int(m_swr, "in_sample_rate", in, 0);
        av_opt_set_int(m_swr, "out_sample_rate", out, 0);
        av_opt_set_sample_fmt(m_swr, "in_sample_fmt", AV_SAMPLE_FMT_S16, 0);
        av_opt_set_sample_fmt(m_swr, "out_sample_fmt", AV_SAMPLE_FMT_S16, 0);
        if (soxrEngine)
        {
            av_opt_set_int(m_swr, "resampler", SWR_ENGINE_SOXR, 0);
            av_opt_set_double(m_swr, "precision", 20, 0);
        }
        if (swr_init(m_swr) < 0)
            swr_free(&m_swr);
    }
    ~PlainSwr() override { swr_free(&m_swr); }
    int Process(const int16_t* in, int count, int16_t* out, int capacity) override
    {
        if (!m_swr)
            return 0;
        auto* o = reinterpret_cast<uint8_t*>(out);
        const auto* i = reinterpret_cast<const uint8_t*>(in);
        return std::max(0, swr_convert(m_swr, &o, capacity, &i, count));
    }

private:
    SwrContext* m_swr = nullptr;
};

class Soxr : public Resampler
{
public:
    Soxr(int in, int out)
    {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        m_soxr = soxr_create(in, out, 1, nullptr, &io, &quality, nullptr);
    }
    ~Soxr() override { soxr_delete(m_soxr); }
    int Process(const int16_t* in, int count, int16_t* out, int capacity) override
    {
        size_t done = 0, written = 0;
        soxr_process(m_soxr, in, static_cast<size_t>(count), &done, out, static_cast<size_t>(capacity), &written);
        return static_cast<int>(written);
    }

private:
    soxr_t m_soxr = nullptr;
};

enum Kind
{
    kSystem,
    kSwrDefault,
    kSwrSoxrEngine,
    kSoxr
};

std::unique_ptr<Resampler> Make(Kind kind, int in, int out)
{
    switch (kind)
    {
    case kSystem:
        return std::make_unique<SystemResampler>(in, out);
    case kSwrDefault:
        return std::make_unique<PlainSwr>(in, out, false);
    case kSwrSoxrEngine:
        return std::make_unique<PlainSwr>(in, out, true);
    default:
        return std::make_unique<Soxr>(in, out);
    }
}

std::vector<int16_t> Sine(int rate, double hz, double amplitude, size_t samples)
{
    std::vector<int16_t> x(samples);
    for (size_t i = 0; i < samples; ++i)
        x[i] = static_cast<int16_t>(std::lrint(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate)));
    return x;
}

// The whole signal through the resampler in 20 ms blocks.
std::vector<double> Run(Resampler& r, const std::vector<int16_t>& in, int inRate, int outRate)
{
    const int block = inRate / 50;
    std::vector<int16_t> out(static_cast<size_t>(outRate / 50 * 2 + 64));
    std::vector<double> all;
    for (size_t off = 0; off + static_cast<size_t>(block) <= in.size(); off += static_cast<size_t>(block))
    {
        const int n = r.Process(in.data() + off, block, out.data(), static_cast<int>(out.size()));
        all.insert(all.end(), out.begin(), out.begin() + n);
    }
    return all;
}

// Least-squares fit of a sine at hz (plus offset) to x; answers the residual's power relative
// to the fitted tone's power, in dB (THD+N), and the tone's amplitude.
double ThdN(const std::vector<double>& x, int rate, double hz, double* amplitude)
{
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double p = 2 * M_PI * hz * static_cast<double>(i) / rate;
        const double s = std::sin(p), c = std::cos(p);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += x[i] * s;
        xc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    double residual = 0, tone = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double p = 2 * M_PI * hz * static_cast<double>(i) / rate;
        const double fit = a * std::sin(p) + b * std::cos(p);
        residual += (x[i] - fit) * (x[i] - fit);
        tone += fit * fit;
    }
    *amplitude = std::hypot(a, b);
    return 10 * std::log10(residual / tone);
}

std::vector<double> Settled(const std::vector<double>& y, int rate)
{
    // Skip the first 100 ms (filter start-up), keep one second.
    const size_t from = static_cast<size_t>(rate / 10);
    return std::vector<double>(y.begin() + static_cast<long>(std::min(from, y.size())),
                               y.begin() + static_cast<long>(std::min(y.size(), from + static_cast<size_t>(rate))));
}

constexpr double kAmplitude = 16000; // about -6 dBFS

// Worst THD+N over sines from 100 Hz to 90 % of the lower Nyquist frequency, and the stop-band
// rejection: for a rate reduction the level of what tones above the output's Nyquist frequency
// alias to; for an increase the level of everything above the input's Nyquist frequency (the
// images), each relative to the tone, worst case over the tones.
void Quality(benchmark::State& state, Kind kind)
{
    const int inRate = static_cast<int>(state.range(0));
    const int outRate = static_cast<int>(state.range(1));
    const double passEdge = 0.45 * std::min(inRate, outRate);
    double worstThdN = -300, worstRejection = 300, worstPassDb = 0;
    for (auto _ : state)
    {
        for (double hz = 100; hz <= passEdge; hz *= 1.25)
        {
            auto r = Make(kind, inRate, outRate);
            double amplitude = 0;
            const double thdn = ThdN(Settled(Run(*r, Sine(inRate, hz, kAmplitude, static_cast<size_t>(inRate) * 3 / 2), inRate, outRate), outRate),
                                     outRate, hz, &amplitude);
            worstThdN = std::max(worstThdN, thdn);
            worstPassDb = std::min(worstPassDb, 20 * std::log10(amplitude / kAmplitude));
        }
        if (outRate < inRate)
        {
            for (double hz = 0.55 * outRate; hz < 0.5 * inRate; hz += 0.02 * outRate)
            {
                auto r = Make(kind, inRate, outRate);
                const auto y = Settled(Run(*r, Sine(inRate, hz, kAmplitude, static_cast<size_t>(inRate) * 3 / 2), inRate, outRate), outRate);
                double power = 0;
                for (double v : y)
                    power += v * v;
                const double rms = std::sqrt(power / static_cast<double>(y.size()));
                worstRejection = std::min(worstRejection, 20 * std::log10(kAmplitude / std::sqrt(2) / (rms + 1e-9)));
            }
        }
        else
        {
            for (double hz = 1000; hz <= passEdge; hz *= 1.5)
            {
                auto r = Make(kind, inRate, outRate);
                const auto y = Settled(Run(*r, Sine(inRate, hz, kAmplitude, static_cast<size_t>(inRate) * 3 / 2), inRate, outRate), outRate);
                // The images lie above the input's Nyquist frequency: measure them with a DFT
                // over that band.
                const size_t n = 4096;
                double image = 0, tone = 0;
                for (size_t k = 1; k < n / 2; ++k)
                {
                    double re = 0, im = 0;
                    const double f = static_cast<double>(k) * outRate / n;
                    if (f < 0.5 * inRate * 1.02 && std::abs(f - hz) > 200)
                        continue;
                    for (size_t i = 0; i < n; ++i)
                    {
                        // Hann window keeps the tone's leakage out of the image band.
                        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / n);
                        re += w * y[i] * std::cos(2 * M_PI * static_cast<double>(k * i) / n);
                        im += w * y[i] * std::sin(2 * M_PI * static_cast<double>(k * i) / n);
                    }
                    (f >= 0.5 * inRate * 1.02 ? image : tone) += re * re + im * im;
                }
                worstRejection = std::min(worstRejection, 10 * std::log10(tone / (image + 1e-9)));
            }
        }
    }
    state.counters["thdn_worst_db"] = worstThdN;
    state.counters["stopband_rejection_db"] = worstRejection;
    state.counters["passband_min_db"] = worstPassDb;
}

// One second of the signal through the resampler in 20 ms blocks.
void Second(Resampler& r, const std::vector<int16_t>& in, int inRate, std::vector<int16_t>& out)
{
    const int block = inRate / 50;
    for (size_t off = 0; off + static_cast<size_t>(block) <= in.size(); off += static_cast<size_t>(block))
        benchmark::DoNotOptimize(r.Process(in.data() + off, block, out.data(), static_cast<int>(out.size())));
    benchmark::ClobberMemory();
}

// One second of a 1 kHz sine in 20 ms blocks per iteration.
void Throughput(benchmark::State& state, Kind kind)
{
    const int inRate = static_cast<int>(state.range(0));
    const int outRate = static_cast<int>(state.range(1));
    const auto in = Sine(inRate, 1000, kAmplitude, static_cast<size_t>(inRate));
    auto r = Make(kind, inRate, outRate);
    std::vector<int16_t> out(static_cast<size_t>(outRate / 50 * 2 + 64));
    for (auto _ : state)
        Second(*r, in, inRate, out);
    state.SetItemsProcessed(state.iterations() * inRate);
}

double ThreadCpuSeconds()
{
    timespec ts = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The system's CPU time over libswresample's defaults: the two take turns on the same second
// of signal and the fastest of many turns counts for each, so a busy machine skews neither.
void CpuVsDefault(benchmark::State& state)
{
    const int inRate = static_cast<int>(state.range(0));
    const int outRate = static_cast<int>(state.range(1));
    const auto in = Sine(inRate, 1000, kAmplitude, static_cast<size_t>(inRate));
    auto system = Make(kSystem, inRate, outRate);
    auto reference = Make(kSwrDefault, inRate, outRate);
    std::vector<int16_t> out(static_cast<size_t>(outRate / 50 * 2 + 64));
    double best[2] = {1e9, 1e9};
    for (auto _ : state)
    {
        for (int turn = 0; turn < 200; ++turn)
        {
            Resampler* both[2] = {system.get(), reference.get()};
            for (int k = 0; k < 2; ++k)
            {
                const double start = ThreadCpuSeconds();
                Second(*both[k], in, inRate, out);
                best[k] = std::min(best[k], ThreadCpuSeconds() - start);
            }
        }
    }
    state.counters["cpu_ratio"] = best[0] / best[1];
    state.counters["system_us"] = best[0] * 1e6;
    state.counters["swr_default_us"] = best[1] * 1e6;
}

void Rates(benchmark::internal::Benchmark* b)
{
    b->Args({48000, 16000})->Args({16000, 48000})->Args({44100, 48000});
}

} // namespace

BENCHMARK_CAPTURE(Throughput, system, kSystem)->Apply(Rates);
BENCHMARK_CAPTURE(Throughput, swr_default, kSwrDefault)->Apply(Rates);
BENCHMARK_CAPTURE(Throughput, swr_soxr_engine, kSwrSoxrEngine)->Apply(Rates);
BENCHMARK_CAPTURE(Throughput, soxr_hq, kSoxr)->Apply(Rates);
BENCHMARK(CpuVsDefault)->Apply(Rates)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quality, system, kSystem)->Apply(Rates)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quality, swr_default, kSwrDefault)->Apply(Rates)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quality, swr_soxr_engine, kSwrSoxrEngine)->Apply(Rates)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quality, soxr_hq, kSoxr)->Apply(Rates)->Iterations(1)->Unit(benchmark::kMillisecond);
