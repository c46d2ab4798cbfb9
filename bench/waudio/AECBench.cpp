// The echo-cancellation processor with all four modules on, against a bare WebRTC
// audio-processing instance set up the same way, fed the same synthetic echo: CPU time per
// 10 ms frame and the echo removed (ERLE, after the first two seconds) at 16 and 48 kHz.
//
// The processor is driven as the audio manager drives it (reference through PutFarEnd, capture
// through ProcessCapture), so its framing and reference queue are part of the time; its queue
// holds the reference four frames back, and it is told the delay accordingly. The bare library
// runs twice: with the reference in step (lag 0) and with the reference four frames late as the
// queue hands it (lag 4), which separates what the queue costs from what the wrapper costs.
//
// Run: build/release/bench/waudio/bench_waudio --benchmark_counters_tabular=true
#include "waudio/WebRTCAECProcessor.h"

#include <benchmark/benchmark.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kEchoDelayMs = 100;
constexpr int kSeconds = 10;
constexpr int kQueueLagFrames = 4;

struct Scene
{
    std::vector<int16_t> far;
    std::vector<int16_t> mic;
};

// Speech-like far end: low-passed noise in bursts of 200 to 600 ms with pauses between, and its
// echo through a decaying noise tail of 100 ms after the delay, at -6 dB.
const Scene& MakeScene(int rate)
{
    static std::map<int, Scene> scenes;
    auto found = scenes.find(rate);
    if (found != scenes.end())
        return found->second;
    Scene scene;
    const size_t n = static_cast<size_t>(rate) * kSeconds;
    std::mt19937 gen(1234);
    std::normal_distribution<double> noise(0, 1);
    std::uniform_int_distribution<int> burstMs(200, 600);
    scene.far.assign(n, 0);
    double lowPass = 0;
    size_t at = 0;
    bool on = true;
    while (at < n)
    {
        const size_t length = static_cast<size_t>(rate) * static_cast<size_t>(burstMs(gen)) / 1000;
        for (size_t i = 0; i < length && at < n; ++i, ++at)
        {
            lowPass = 0.9 * lowPass + 0.1 * noise(gen);
            scene.far[at] = on ? static_cast<int16_t>(std::clamp(lowPass * 30000.0, -32768.0, 32767.0)) : 0;
        }
        on = !on;
    }
    const size_t delay = static_cast<size_t>(rate) * kEchoDelayMs / 1000;
    const size_t tail = static_cast<size_t>(rate) / 10;
    std::vector<double> h(tail);
    double energy = 0;
    for (size_t i = 0; i < tail; ++i)
    {
        h[i] = noise(gen) * std::pow(10.0, -3.0 * static_cast<double>(i) / static_cast<double>(tail));
        energy += h[i] * h[i];
    }
    const double scale = std::sqrt(0.25 / energy);
    scene.mic.assign(n, 0);
    for (size_t i = delay; i < n; ++i)
    {
        double sum = 0;
        for (size_t k = 0; k < tail && k + delay <= i; ++k)
            sum += h[k] * scale * scene.far[i - delay - k];
        scene.mic[i] = static_cast<int16_t>(std::clamp(sum, -32768.0, 32767.0));
    }
    return scenes.emplace(rate, std::move(scene)).first->second;
}

double ErleDb(const std::vector<int16_t>& mic, const std::vector<int16_t>& out, size_t from)
{
    double in = 0, left = 0;
    for (size_t i = from; i < mic.size() && i < out.size(); ++i)
    {
        in += static_cast<double>(mic[i]) * mic[i];
        left += static_cast<double>(out[i]) * out[i];
    }
    return left > 0 ? 10 * std::log10(in / left) : 200;
}

void Report(benchmark::State& state, size_t frames, double erle)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frames));
    state.counters["frame_us"] = benchmark::Counter(static_cast<double>(frames) / 1e6,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
    state.counters["erle_db"] = erle;
}

void BM_Processor(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const Scene& scene = MakeScene(rate);
    const size_t frame = static_cast<size_t>(rate) / 100;
    const size_t frames = scene.mic.size() / frame;
    std::vector<int16_t> out(scene.mic.size(), 0);
    double erle = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<waudio::CWebRTCAECProcessor>();
        WaveFormatEx format{};
        InitPcmWaveFormat(&format, static_cast<uint32_t>(rate), 1);
        processor->Init(&format);
        processor->SetAEC(1);
        processor->SetAGC(1);
        processor->SetANS(1);
        processor->SetVAD(1);
        processor->SetEchoDelayTime(kEchoDelayMs - kQueueLagFrames * 10 + 10);
        state.ResumeTiming();
        for (size_t f = 0; f < frames; ++f)
        {
            int produced = 0;
            bool silent = false;
            processor->PutFarEnd(scene.far.data() + f * frame, static_cast<int>(frame));
            processor->ProcessCapture(scene.mic.data() + f * frame, static_cast<int>(frame), out.data() + f * frame,
                                      &produced, &silent);
        }
        state.PauseTiming();
        erle = ErleDb(scene.mic, out, static_cast<size_t>(rate) * 2);
        processor.reset();
        state.ResumeTiming();
    }
    Report(state, frames, erle);
}

void BM_BareLibrary(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const Scene& scene = MakeScene(rate);
    const size_t frame = static_cast<size_t>(rate) / 100;
    const size_t frames = scene.mic.size() / frame;
    // 0: each reference frame goes in with the capture frame of the same time, and the library
    // is told the true delay; otherwise the reference goes in that many frames late, as the
    // processor's queue hands it, and the delay told is shorter by as much.
    const size_t lag = static_cast<size_t>(state.range(1));
    const int told = kEchoDelayMs - static_cast<int>(lag) * 10;
    const std::vector<int16_t> silence(frame, 0);
    std::vector<int16_t> out(scene.mic.size(), 0);
    webrtc::AudioFrame nearFrame;
    webrtc::AudioFrame farFrame;
    double erle = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
        apm->echo_cancellation()->Enable(true);
        apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kModerateSuppression);
        apm->echo_cancellation()->enable_drift_compensation(false);
        apm->echo_cancellation()->enable_metrics(false);
        apm->echo_cancellation()->enable_delay_logging(false);
        apm->noise_suppression()->Enable(true);
        apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
        apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
        apm->gain_control()->set_analog_level_limits(0, 100);
        apm->gain_control()->Enable(true);
        apm->voice_detection()->set_likelihood(webrtc::VoiceDetection::kHighLikelihood);
        apm->voice_detection()->Enable(true);
        state.ResumeTiming();
        for (size_t f = 0; f < frames; ++f)
        {
            for (webrtc::AudioFrame* af : {&farFrame, &nearFrame})
            {
                af->sample_rate_hz_ = rate;
                af->samples_per_channel_ = frame;
                af->num_channels_ = 1;
            }
            const int16_t* reference = f >= lag ? scene.far.data() + (f - lag) * frame : silence.data();
            std::memcpy(farFrame.data_, reference, frame * 2);
            std::memcpy(nearFrame.data_, scene.mic.data() + f * frame, frame * 2);
            apm->AnalyzeReverseStream(&farFrame);
            apm->set_stream_delay_ms(told);
            apm->gain_control()->set_stream_analog_level(80);
            apm->ProcessStream(&nearFrame);
            benchmark::DoNotOptimize(apm->voice_detection()->stream_has_voice());
            std::memcpy(out.data() + f * frame, nearFrame.data_, frame * 2);
        }
        state.PauseTiming();
        erle = ErleDb(scene.mic, out, static_cast<size_t>(rate) * 2);
        apm.reset();
        state.ResumeTiming();
    }
    Report(state, frames, erle);
}

} // namespace

BENCHMARK(BM_Processor)->Arg(16000)->Arg(48000)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_BareLibrary)->Args({16000, 0})->Args({48000, 0})->Args({16000, kQueueLagFrames})->Args({48000, kQueueLagFrames})->Unit(benchmark::kMillisecond)->MinTime(3);
