// Round-trip latency of the audio manager's streams on a private PulseAudio daemon:
// a 20 ms 1 kHz burst, one a second, played into the daemon's null sink and captured back from
// its monitor, the onset found in the capture (the first sample above a threshold after 200 ms
// of quiet). Each onset's time is the wall time of the block's callback plus its place in the
// block, on both sides, so the figure is the time from the play callback's hand-over to the
// capture callback's. Reported: p50 and p99 in ms and the share of bursts heard.
//
// The manager plays and captures in its application format (16 kHz mono, processed capture) on
// the "pulse" devices; the reference in the same run is a bare PortAudio pair (one output and
// one input stream) opened on the same "pulse" device in the format the manager's streams chose,
// with the same 10 ms blocks and the device's default low latencies, as the PortAudio stream
// layer opened them (the manager now plays and records through the server's own streams).
// Goal: the manager's p50 at most 1.1 times the bare pair's (ratio_p50).
//
// Run: build/release/bench/waudio/waudio_roundtrip_bench --benchmark_counters_tabular=true
#include "testbed/sound/PrivatePulseServer.h"
#include "waudio/AudioManagerBase.h"
#include "waudio/WAudio.h"

#include <benchmark/benchmark.h>
#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kAppRate = 16000;
constexpr int kBursts = 20;
constexpr double kBurstEverySeconds = 1.0;
constexpr double kBurstSeconds = 0.02;
constexpr double kQuietBeforeOnsetSeconds = 0.2;
constexpr int16_t kBurstLevel = 12000;
constexpr int16_t kOnsetLevel = 3000;

struct Figures
{
    double p50 = 0;
    double p99 = 0;
    double heard = 0;
    double rawP50 = 0; // the manager's raw capture blocks only
};

// Plays the bursts and finds them again in the capture.
class BurstLoop
{
public:
    BurstLoop(uint32_t playRate, int playChannels, uint32_t captureRate, int captureChannels)
        : m_playRate(playRate), m_playChannels(playChannels), m_captureRate(captureRate),
          m_captureChannels(captureChannels)
    {
    }

    // samples may be null: the bursts are only timed, as another loop writes them.
    void Play(int16_t* samples, uint32_t frames)
    {
        const Clock::time_point now = Clock::now();
        const auto every = static_cast<uint64_t>(kBurstEverySeconds * m_playRate);
        const auto length = static_cast<uint64_t>(kBurstSeconds * m_playRate);
        std::lock_guard lock(m_mutex);
        for (uint32_t i = 0; i < frames; ++i, ++m_playFrame)
        {
            const uint64_t at = m_playFrame % every;
            // The first second is quiet: the streams settle.
            const bool burst = m_playFrame >= every && at < length && m_played.size() <= kBursts;
            if (burst && at == 0)
                m_played.push_back(now + Seconds(static_cast<double>(i) / m_playRate));
            if (!samples)
                continue;
            const double value =
                burst ? kBurstLevel * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(at) / m_playRate) : 0.0;
            for (int c = 0; c < m_playChannels; ++c)
                samples[i * static_cast<uint32_t>(m_playChannels) + static_cast<uint32_t>(c)] =
                    static_cast<int16_t>(std::lrint(value));
        }
    }

    void Capture(const int16_t* samples, uint32_t frames)
    {
        const Clock::time_point now = Clock::now();
        const auto quietNeeded = static_cast<uint64_t>(kQuietBeforeOnsetSeconds * m_captureRate);
        std::lock_guard lock(m_mutex);
        for (uint32_t i = 0; i < frames; ++i)
        {
            const int16_t s = samples[i * static_cast<uint32_t>(m_captureChannels)];
            if (std::abs(static_cast<int>(s)) < kOnsetLevel)
            {
                ++m_quiet;
                continue;
            }
            if (m_quiet >= quietNeeded)
                m_onsets.push_back(now + Seconds(static_cast<double>(i) / m_captureRate));
            m_quiet = 0;
        }
    }

    bool Done()
    {
        std::lock_guard lock(m_mutex);
        return m_played.size() > kBursts;
    }

    // Each onset against the latest burst played before it.
    Figures Result()
    {
        std::lock_guard lock(m_mutex);
        std::vector<double> delays;
        for (const Clock::time_point onset : m_onsets)
        {
            auto it = std::upper_bound(m_played.begin(), m_played.end(), onset);
            if (it == m_played.begin())
                continue;
            delays.push_back(std::chrono::duration<double, std::milli>(onset - *std::prev(it)).count());
        }
        Figures figures;
        figures.heard = 100.0 * static_cast<double>(std::min<size_t>(delays.size(), kBursts)) / kBursts;
        if (!delays.empty())
        {
            std::sort(delays.begin(), delays.end());
            figures.p50 = delays[delays.size() / 2];
            figures.p99 = delays[std::min(delays.size() - 1, delays.size() * 99 / 100)];
        }
        return figures;
    }

private:
    static Clock::duration Seconds(double s)
    {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    }

    const uint32_t m_playRate;
    const int m_playChannels;
    const uint32_t m_captureRate;
    const int m_captureChannels;
    std::mutex m_mutex;
    uint64_t m_playFrame = 0;
    uint64_t m_quiet = 0;
    std::vector<Clock::time_point> m_played;
    std::vector<Clock::time_point> m_onsets;
};

// Waits, in steps of a tenth of a second, until every burst was played and the last has had
// time to come back.
void RunUntilDone(BurstLoop& loop)
{
    for (int i = 0; i < 10 * (kBursts + 10) && !loop.Done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// The daemon with its null sink as the default sink and the sink's monitor as the default
// source, started once for the program.
struct Daemon
{
    Daemon()
    {
        problem = server.Start();
        if (problem.empty() &&
            (server.Pactl(std::string("set-default-sink ") + testbed::sound::PrivatePulseServer::kSinkName).exitCode !=
                 0 ||
             server.Pactl(std::string("set-default-source ") + testbed::sound::PrivatePulseServer::kSinkName +
                          ".monitor")
                     .exitCode != 0))
            problem = "pactl could not set the default devices";
    }
    testbed::sound::PrivatePulseServer server;
    std::string problem;
};

Daemon& TheDaemon()
{
    static Daemon daemon;
    return daemon;
}

// The format the manager's streams chose on the device, for the bare pair.
WaveFormatEx g_deviceFormat{};
double g_bareP50 = 0;

void Report(benchmark::State& state, const Figures& figures)
{
    state.counters["p50_ms"] = figures.p50;
    state.counters["p99_ms"] = figures.p99;
    state.counters["heard_pct"] = figures.heard;
}

// The processed capture against the bursts, and the raw capture against the same bursts.
struct ManagerLoops
{
    BurstLoop processed{kAppRate, 1, kAppRate, 1};
    BurstLoop raw;
    uint32_t rawFrameBytes;
    explicit ManagerLoops(const WaveFormatEx& device)
        : raw(kAppRate, 1, device.nSamplesPerSec, device.nChannels), rawFrameBytes(2u * device.nChannels)
    {
    }
};

int ManagerPulseIndex(WAudioHandle manager, bool capture)
{
    const int count = capture ? WAudio_GetCapDevCount(manager) : WAudio_GetPlayDevCount(manager);
    for (int i = 0; i < count; ++i)
        if (manager->StreamDeviceName(capture, i) == "pulse")
            return i;
    return -1;
}

Figures MeasureManager(std::string* problem)
{
    WAudioHandle manager = WAudio_Create();
    WaveFormatEx format{};
    InitPcmWaveFormat(&format, kAppRate, 1);
    if (!manager || !WAudio_Init(manager, &format))
    {
        *problem = "the audio manager did not start";
        if (manager)
            WAudio_Destroy(manager);
        return {};
    }
    const int play = ManagerPulseIndex(manager, false);
    const int capture = ManagerPulseIndex(manager, true);
    // The raw loop needs the capture device's format, known once the capture stream is open:
    // the loops are made first with the format of the last run (or the application's).
    WaveFormatEx device = g_deviceFormat.nSamplesPerSec ? g_deviceFormat : format;
    ManagerLoops loops(device);
    const bool started =
        play >= 0 && capture >= 0 &&
        WAudio_StartPlay(manager, play, &loops,
                         [](void* user, waudio::CAudioManagerBase*, void* buffer, uint32_t bytes) {
                             auto* self = static_cast<ManagerLoops*>(user);
                             self->processed.Play(static_cast<int16_t*>(buffer), bytes / 2);
                             self->raw.Play(nullptr, bytes / 2);
                         }) &&
        WAudio_StartCapture(manager, capture, &loops, [](void* user, int kind, const void* data, uint32_t bytes) {
            auto* self = static_cast<ManagerLoops*>(user);
            if (kind == waudio::kCaptureProcessed)
                self->processed.Capture(static_cast<const int16_t*>(data), bytes / 2);
            else
                self->raw.Capture(static_cast<const int16_t*>(data), bytes / self->rawFrameBytes);
        });
    bool rawUsable = false;
    if (started)
    {
        WAudio_GetCapFormat(manager, &g_deviceFormat);
        rawUsable = g_deviceFormat.nSamplesPerSec == device.nSamplesPerSec &&
                    g_deviceFormat.nChannels == device.nChannels;
        RunUntilDone(loops.processed);
    }
    else
    {
        *problem = "the manager's streams did not open on the \"pulse\" device";
    }
    WAudio_Destroy(manager);
    Figures figures = loops.processed.Result();
    if (rawUsable)
        figures.rawP50 = loops.raw.Result().p50;
    return figures;
}

PaDeviceIndex PortAudioPulseDevice()
{
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i)
    {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && std::string(info->name) == "pulse" && info->maxInputChannels > 0 && info->maxOutputChannels > 0)
            return i;
    }
    return paNoDevice;
}

Figures MeasureBarePair(std::string* problem)
{
    const uint32_t rate = g_deviceFormat.nSamplesPerSec;
    const int channels = g_deviceFormat.nChannels;
    if (rate == 0 || channels == 0)
    {
        *problem = "the manager's device format is not known";
        return {};
    }
    if (Pa_Initialize() != paNoError)
    {
        *problem = "PortAudio did not initialise";
        return {};
    }
    BurstLoop loop(rate, channels, rate, channels);
    PaStream* output = nullptr;
    PaStream* input = nullptr;
    const PaDeviceIndex device = PortAudioPulseDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (info)
    {
        PaStreamParameters out{device, channels, paInt16, info->defaultLowOutputLatency, nullptr};
        PaStreamParameters in{device, channels, paInt16, info->defaultLowInputLatency, nullptr};
        PaStreamCallback* playCallback = [](const void*, void* buffer, unsigned long frames,
                                            const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
            static_cast<BurstLoop*>(user)->Play(static_cast<int16_t*>(buffer), static_cast<uint32_t>(frames));
            return static_cast<int>(paContinue);
        };
        PaStreamCallback* captureCallback = [](const void* buffer, void*, unsigned long frames,
                                               const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
            static_cast<BurstLoop*>(user)->Capture(static_cast<const int16_t*>(buffer), static_cast<uint32_t>(frames));
            return static_cast<int>(paContinue);
        };
        const bool opened =
            Pa_OpenStream(&output, nullptr, &out, rate, rate / 100, paNoFlag, playCallback, &loop) == paNoError &&
            Pa_OpenStream(&input, &in, nullptr, rate, rate / 100, paNoFlag, captureCallback, &loop) == paNoError &&
            Pa_StartStream(output) == paNoError && Pa_StartStream(input) == paNoError;
        if (opened)
            RunUntilDone(loop);
        else
            *problem = "the bare pair did not open on the \"pulse\" device";
    }
    else
    {
        *problem = "PortAudio has no \"pulse\" device";
    }
    for (PaStream* stream : {input, output})
        if (stream)
        {
            Pa_StopStream(stream);
            Pa_CloseStream(stream);
        }
    Pa_Terminate();
    return loop.Result();
}

// Runs measure as the benchmark's iteration and reports its figures; false, with the benchmark
// skipped, when the sound server or the measurement failed.
bool MeasureAndReport(benchmark::State& state, Figures (*measure)(std::string*), Figures* figures)
{
    if (!TheDaemon().problem.empty())
    {
        state.SkipWithError(TheDaemon().problem.c_str());
        return false;
    }
    std::string problem;
    for (auto _ : state)
        *figures = measure(&problem);
    if (!problem.empty())
    {
        state.SkipWithError(problem.c_str());
        return false;
    }
    Report(state, *figures);
    return true;
}

void BM_ManagerRoundTrip(benchmark::State& state)
{
    Figures figures;
    if (!MeasureAndReport(state, &MeasureManager, &figures))
        return;
    if (figures.rawP50 > 0)
        state.counters["raw_p50_ms"] = figures.rawP50;
    if (g_bareP50 > 0)
        state.counters["ratio_p50"] = figures.p50 / g_bareP50;
}

void BM_BarePortAudioPairRoundTrip(benchmark::State& state)
{
    Figures figures;
    if (!MeasureAndReport(state, &MeasureBarePair, &figures))
        return;
    state.counters["device_rate"] = g_deviceFormat.nSamplesPerSec;
    state.counters["device_channels"] = g_deviceFormat.nChannels;
    g_bareP50 = figures.p50;
}

// The manager first (it finds the device's format), then the bare pair, then the manager again
// against the bare pair's figure.
BENCHMARK(BM_ManagerRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePortAudioPairRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
