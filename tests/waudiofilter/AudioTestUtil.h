// Shared helpers of the audio filter tests: files, signals and their measures.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace audiotest {

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::vector<int16_t> ToSamples(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

// Interleaved sines, one frequency per channel, at the given peak amplitude.
inline std::vector<int16_t> Sine(int rate, int channels, const std::vector<double>& hz, double amplitude,
                                 size_t frames)
{
    std::vector<int16_t> out(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<int16_t>(
                std::lrint(amplitude * std::sin(2.0 * M_PI * hz[static_cast<size_t>(c)] * static_cast<double>(i) / rate)));
    return out;
}

// One channel of interleaved samples, from frame `from` on.
inline std::vector<double> Channel(const std::vector<int16_t>& pcm, int channels, int channel, size_t from = 0)
{
    std::vector<double> out;
    for (size_t i = from * static_cast<size_t>(channels) + static_cast<size_t>(channel); i < pcm.size();
         i += static_cast<size_t>(channels))
        out.push_back(pcm[i]);
    return out;
}

inline double Rms(const std::vector<double>& x)
{
    double sum = 0;
    for (double v : x)
        sum += v * v;
    return x.empty() ? 0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// Amplitude of the component at hz (single-bin DFT over the whole signal).
inline double ToneAmplitude(const std::vector<double>& x, int rate, double hz)
{
    double re = 0, im = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double phase = 2.0 * M_PI * hz * static_cast<double>(i) / rate;
        re += x[i] * std::cos(phase);
        im += x[i] * std::sin(phase);
    }
    return x.empty() ? 0 : 2.0 * std::hypot(re, im) / static_cast<double>(x.size());
}

// The frequency of a sine from its zero crossings.
inline double ZeroCrossingHz(const std::vector<double>& x, int rate)
{
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if ((x[i - 1] < 0) != (x[i] < 0))
            ++crossings;
    return x.size() < 2 ? 0 : crossings * rate / (2.0 * static_cast<double>(x.size() - 1));
}

// Signal-to-noise ratio in dB of test against reference, after the lag in [0, maxLag] at which
// test (delayed by the codec) matches reference best, over count samples.
inline double AlignedSnr(const std::vector<int16_t>& reference, const std::vector<int16_t>& test, size_t maxLag,
                         size_t count, size_t* lagOut = nullptr)
{
    double best = -1e9;
    for (size_t lag = 0; lag <= maxLag; ++lag)
    {
        if (lag + count > test.size() || count > reference.size())
            break;
        double signal = 0, noise = 0;
        for (size_t i = 0; i < count; ++i)
        {
            const double r = reference[i];
            const double d = r - test[i + lag];
            signal += r * r;
            noise += d * d;
        }
        const double snr = 10.0 * std::log10(signal / (noise + 1e-9));
        if (snr > best)
        {
            best = snr;
            if (lagOut)
                *lagOut = lag;
        }
    }
    return best;
}

} // namespace audiotest
