// Gaps in playback and new server streams on a busy machine, for both stream layers, on a private
// PulseAudio daemon: the layer plays a steady 1 kHz tone into the daemon's null sink on its
// "pulse" device for a while, once with the machine as it is and once beside busy loops (two
// spinning threads per core), while a record stream of the sink's monitor judges every 10 ms of
// what the sink played. A gap is a run of 10 ms pieces without the tone after it was first
// heard; a new server stream is a sink input the daemon made after the layer's first (the
// daemon numbers its sink inputs in order, and nothing else plays into it).
//
// Reported per case, per minute: gaps, milliseconds of gap, new server streams, and the
// server's underflow reports where the layer hears them (with how much audio the server was
// asked to hold at the end, which grows after each); the load average at the end of the
// case; and in each busy case the ratio of its gaps and new streams to the quiet case of the same
// layer (a quiet case without any counts as one, so the ratio stays finite). The reference in
// the same run is the layer through PortAudio and ALSA's sound-server plug-in.
//
// Run: build/release/bench/waudio/waudio_gaps_bench --benchmark_counters_tabular=true
// KES_GAPS_SECONDS sets each case's length (30 s when unset).
#include "platform/audio/ISoundServer.h"
#include "platform/audio/SoundStreams.h"
#include "testbed/sound/PrivatePulseServer.h"
#include "waudio/AlsaAudioManager.h"
#include "waudio/PulseAudioManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using testbed::sound::PrivatePulseServer;

constexpr uint32_t kMonitorRate = 48000;
constexpr uint32_t kPieceBytes = kMonitorRate / 100 * 2;
constexpr double kToneLevel = 8000.0;
// A piece whose RMS is under this carries no tone (the tone's RMS is about 5660).
constexpr double kSilentRms = 1000.0;
// The streams settle before counting starts.
constexpr auto kSettle = std::chrono::milliseconds(500);

enum Layer
{
    kPortAudio = 0,
    kServerStreams = 1,
};

double CaseSeconds()
{
    const char* text = std::getenv("KES_GAPS_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 30.0;
}

struct Tone
{
    int channels = 2;
    uint32_t rate = 48000;
    uint64_t frame = 0;
    static void Play(void* user, void*, void* buffer, uint32_t bytes)
    {
        auto* self = static_cast<Tone*>(user);
        auto* samples = static_cast<int16_t*>(buffer);
        const uint32_t frames = bytes / 2 / static_cast<uint32_t>(self->channels);
        for (uint32_t i = 0; i < frames; ++i, ++self->frame)
        {
            const double phase = 2.0 * M_PI * 1000.0 * static_cast<double>(self->frame) / self->rate;
            const auto value = static_cast<int16_t>(std::lrint(kToneLevel * std::sin(phase)));
            for (int c = 0; c < self->channels; ++c)
                samples[i * static_cast<uint32_t>(self->channels) + static_cast<uint32_t>(c)] = value;
        }
    }
};

// Judges the sink's monitor piece by piece.
class GapCounter
{
public:
    void Take(const uint8_t* data, uint32_t bytes)
    {
        const auto* samples = reinterpret_cast<const int16_t*>(data);
        double sum = 0;
        for (uint32_t i = 0; i < bytes / 2; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        const bool silent = std::sqrt(sum / std::max<uint32_t>(bytes / 2, 1)) < kSilentRms;
        std::lock_guard lock(m_mutex);
        if (!m_counting)
            return;
        if (!silent)
            m_heard = true;
        if (!m_heard)
            return;
        if (silent)
        {
            if (!m_inGap)
                ++m_gaps;
            m_inGap = true;
            m_gapPieces += 1;
        }
        else
        {
            m_inGap = false;
        }
    }

    void Count(bool on)
    {
        std::lock_guard lock(m_mutex);
        m_counting = on;
    }

    void Figures(uint64_t* gaps, uint64_t* gapMs)
    {
        std::lock_guard lock(m_mutex);
        *gaps = m_gaps;
        *gapMs = m_gapPieces * 10;
    }

private:
    std::mutex m_mutex;
    bool m_counting = false;
    bool m_heard = false;
    bool m_inGap = false;
    uint64_t m_gaps = 0;
    uint64_t m_gapPieces = 0;
};

// Two spinning threads per core for as long as the object lives.
class BusyLoops
{
public:
    explicit BusyLoops(bool on)
    {
        if (!on)
            return;
        const unsigned count = 2 * std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                volatile uint64_t spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyLoops()
    {
        m_stop.store(true);
        for (std::thread& t : m_threads)
            t.join();
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

struct Daemon
{
    Daemon()
    {
        problem = server.Start();
        if (problem.empty() &&
            server.Pactl(std::string("set-default-sink ") + PrivatePulseServer::kSinkName).exitCode != 0)
            problem = "pactl could not set the default sink";
    }
    // The highest sink input number the daemon has now; -1 with none.
    long LastSinkInput()
    {
        std::istringstream lines(server.Pactl("list short sink-inputs").output);
        long last = -1;
        std::string line;
        while (std::getline(lines, line))
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
                last = std::max(last, std::atol(line.c_str()));
        return last;
    }
    PrivatePulseServer server;
    std::string problem;
};

Daemon& TheDaemon()
{
    static Daemon daemon;
    return daemon;
}

int PulseIndex(waudio::CAudioManagerBase& layer)
{
    for (int i = 0; i < layer.GetPlayDevCount(); ++i)
        if (layer.StreamDeviceName(false, i) == "pulse")
            return i;
    return -1;
}

struct CaseFigures
{
    double gapsPerMin = 0;
    double recreatedPerMin = 0;
};
std::map<int, CaseFigures> g_quiet;

void BM_PlaybackGaps(benchmark::State& state)
{
    const auto layerKind = static_cast<Layer>(state.range(0));
    const bool busy = state.range(1) != 0;
    Daemon& daemon = TheDaemon();
    if (!daemon.problem.empty())
    {
        state.SkipWithError(daemon.problem.c_str());
        return;
    }
    for (auto _ : state)
    {
        std::unique_ptr<waudio::CAudioManagerBase> layer;
        waudio::PulseAudioManager* serverLayer = nullptr;
        if (layerKind == kPortAudio)
        {
            layer = std::make_unique<waudio::AlsaAudioManager>();
        }
        else
        {
            const std::unique_ptr<platform::ISoundServer> server = platform::CreatePulseSoundServer();
            auto made = std::make_unique<waudio::PulseAudioManager>(*server);
            serverLayer = made.get();
            layer = std::move(made);
        }
        GapCounter counter;
        std::string problem;
        auto monitor = platform::StartPulseCapture(
            std::string(PrivatePulseServer::kSinkName) + ".monitor", {kMonitorRate, 1}, kPieceBytes,
            [&counter](const uint8_t* data, uint32_t bytes) { counter.Take(data, bytes); }, &problem);
        Tone tone;
        WaveFormatEx format{};
        const int device = PulseIndex(*layer);
        if (!monitor || device < 0 || !layer->StartPlayStream(device, &format, &tone, &Tone::Play))
        {
            state.SkipWithError(monitor ? "the layer has no \"pulse\" device to play on" : problem.c_str());
            return;
        }
        const long first = daemon.LastSinkInput();
        const double seconds = CaseSeconds();
        {
            BusyLoops loops(busy);
            std::this_thread::sleep_for(kSettle);
            counter.Count(true);
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            counter.Count(false);
        }
        const long last = daemon.LastSinkInput();
        const uint64_t underflows = serverLayer ? serverLayer->PlayUnderflows() : 0;
        const uint32_t targetMs = serverLayer ? serverLayer->PlayTargetMs() : 0;
        layer->StopPlayStream();
        monitor.reset();

        uint64_t gaps = 0;
        uint64_t gapMs = 0;
        counter.Figures(&gaps, &gapMs);
        const double minutes = seconds / 60.0;
        CaseFigures figures;
        figures.gapsPerMin = static_cast<double>(gaps) / minutes;
        figures.recreatedPerMin = static_cast<double>(std::max(0L, last - first)) / minutes;
        state.counters["gaps_per_min"] = figures.gapsPerMin;
        state.counters["gap_ms_per_min"] = static_cast<double>(gapMs) / minutes;
        state.counters["new_streams_per_min"] = figures.recreatedPerMin;
        state.counters["underflows_per_min"] = static_cast<double>(underflows) / minutes;
        if (serverLayer)
            state.counters["held_ms_at_end"] = targetMs;
        double load[1] = {0};
        if (getloadavg(load, 1) == 1)
            state.counters["load"] = load[0];
        if (!busy)
        {
            g_quiet[layerKind] = figures;
        }
        else if (const auto quiet = g_quiet.find(layerKind); quiet != g_quiet.end())
        {
            const double floor = 1.0 / minutes;
            state.counters["ratio_gaps"] = figures.gapsPerMin / std::max(quiet->second.gapsPerMin, floor);
            state.counters["ratio_new_streams"] =
                figures.recreatedPerMin / std::max(quiet->second.recreatedPerMin, floor);
        }
    }
}

} // namespace

// Layer (0 PortAudio through ALSA's plug-in, 1 the server's own streams), busy (0 quiet, 1 busy).
BENCHMARK(BM_PlaybackGaps)
    ->ArgNames({"layer", "busy"})
    ->Args({kPortAudio, 0})
    ->Args({kPortAudio, 1})
    ->Args({kServerStreams, 0})
    ->Args({kServerStreams, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
