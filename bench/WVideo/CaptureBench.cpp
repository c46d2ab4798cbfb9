// Per-frame cost of capture → convert → encode: a synthetic camera on a stepped clock through
// the camera driver and the capture-and-encode source (BGRA in, converted to 4:2:0, encoded in
// mode 1 at speed level 1 or 4), against the ffmpeg command line encoding the same BGRA frames
// with libx264 at the same preset, profile, tune, bitrate and key-frame interval, in the same
// run. Each captured frame is waited for before the clock moves on, so the source's figure is
// its latency per frame; process_cpu_ms is the process's CPU time per frame over all threads,
// and for ffmpeg the child's CPU time per frame (its start-up spread over the frames), which is
// what the goal compares.
// Run: build/release/bench/WVideo/wvideo_bench --benchmark_filter=Capture
#include "BenchFrames.h"

#include "WVideo/WVideo.h"
#include "WVideo/capture/VideoCapEnc.h"
#include "platform/camera/SyntheticCamera.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct CaptureSize
{
    int w, h;
};
const CaptureSize kCaptureSizes[] = {{640, 480}, {1280, 720}};
constexpr int kCaptureRate = 15;
constexpr int kCaptureBitrate = 1000000;
constexpr int kCaptureKeyInterval = 30;
constexpr int kFfmpegFrames = 150;

// Every read moves the clock by a second, so the source's pacing lets every frame through.
std::atomic<uint32_t> g_captureTick{1000};
uint32_t CaptureBenchTick()
{
    return g_captureTick.fetch_add(1000);
}

const char* PresetOf(int speed)
{
    return speed == 1 ? "ultrafast" : "veryfast";
}
const char* ProfileOf(int speed)
{
    return speed == 1 ? "baseline" : "high";
}

void BM_CaptureEncode(benchmark::State& state)
{
    WVideo_Initialize(7, nullptr, nullptr);
    const CaptureSize s = kCaptureSizes[state.range(0)];
    const int speed = static_cast<int>(state.range(1));
    auto clock = std::make_shared<platform::SteppedCameraClock>();
    auto camera = std::make_shared<platform::SyntheticCamera>(platform::SyntheticCamera::DefaultInfo(),
                                                              std::vector<platform::CameraSize>{{s.w, s.h}}, clock);
    platform::SetCameraLister([camera] { return platform::CameraList{camera}; });

    wvideo_bench::Delivered encoded;
    Video_CapEnc_Param param;
    param.capParam.nWidth = s.w;
    param.capParam.nHeight = s.h;
    param.capParam.nFrameRate = kCaptureRate;
    param.capParam.bVideoDenoise = 0;
    param.encParam.nEncoderMode = 1;
    param.encParam.nFrameRate = kCaptureRate;
    param.encParam.nBitRate = kCaptureBitrate;
    param.encParam.nKeyFrameInterval = kCaptureKeyInterval;
    param.encParam.nSpeedLevel = speed;
    {
        WVideo::CVideoCapEnc source(1, &encoded, &wvideo_bench::Delivered::Callback, nullptr, &CaptureBenchTick);
        if (FAILED(source.StartCapture(param))) {
            state.SkipWithError("no start");
        } else {
            source.EnableEncode(true);
            // The first two frames only start the pacing of the input and of the encoder.
            for (int i = 0; i < 3; ++i) {
                clock->WaitForIdleWaiter();
                clock->Advance(1000 / kCaptureRate + 1);
            }
            encoded.WaitFor(1);
            clock->WaitForIdleWaiter();
            uint64_t n = 0;
            {
                std::lock_guard lock(encoded.mutex);
                n = encoded.count;
            }
            const wvideo_bench::CpuPerFrame cpu;
            for (auto _ : state) {
                clock->WaitForIdleWaiter();
                clock->Advance(1000 / kCaptureRate + 1);
                encoded.WaitFor(++n);
            }
            cpu.Report(state);
            source.StopCapture();
        }
    }
    platform::SetCameraLister(nullptr);
    WVideo_Release();
    state.SetItemsProcessed(state.iterations());
}

// The same frames as raw BGRA in a file of the temporary folder, made once per size.
std::string RawFrames(const CaptureSize& s)
{
    char path[128];
    std::snprintf(path, sizeof(path), "/tmp/kes-capture-bench-%dx%d-%d.bgra", s.w, s.h, static_cast<int>(getpid()));
    if (FILE* f = std::fopen(path, "rb")) {
        std::fclose(f);
        return path;
    }
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return {};
    std::vector<uint8_t> pixels(static_cast<size_t>(s.w) * s.h * 4);
    for (int n = 0; n < kFfmpegFrames; ++n) {
        platform::RenderSyntheticFrame(pixels.data(), s.w, s.h, s.w * 4, static_cast<uint64_t>(n));
        std::fwrite(pixels.data(), 1, pixels.size(), f);
    }
    std::fclose(f);
    return path;
}

void BM_CaptureFfmpegCommandLine(benchmark::State& state)
{
    const CaptureSize s = kCaptureSizes[state.range(0)];
    const int speed = static_cast<int>(state.range(1));
    const std::string raw = RawFrames(s);
    if (raw.empty()) {
        state.SkipWithError("no frame file");
        return;
    }
    char size[32];
    std::snprintf(size, sizeof(size), "%dx%d", s.w, s.h);
    const std::string rate = std::to_string(kCaptureRate);
    const std::string bitrate = std::to_string(kCaptureBitrate / 1000) + "k";
    const std::string keyint = std::to_string(kCaptureKeyInterval);
    double childCpuMs = 0;
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            execlp("ffmpeg", "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt",
                   "bgra", "-s", size, "-r", rate.c_str(), "-i", raw.c_str(), "-c:v", "libx264", "-preset",
                   PresetOf(speed), "-profile:v", ProfileOf(speed), "-tune", "zerolatency", "-b:v", bitrate.c_str(),
                   "-g", keyint.c_str(), "-keyint_min", rate.c_str(), "-pix_fmt", "yuv420p", "-f", "h264", "-y",
                   "/dev/null", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        childCpuMs += usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 +
                      usage.ru_stime.tv_sec * 1000.0 + usage.ru_stime.tv_usec / 1000.0;
    }
    std::remove(raw.c_str());
    const double frames = static_cast<double>(state.iterations()) * kFfmpegFrames;
    if (frames > 0) {
        state.counters["process_cpu_ms"] = childCpuMs / frames;
        state.counters["frames_per_run"] = kFfmpegFrames;
    }
    state.SetItemsProcessed(static_cast<int64_t>(frames));
}

// Size index, speed level.
BENCHMARK(BM_CaptureEncode)
    ->ArgsProduct({{0, 1}, {1, 4}})
    ->ArgNames({"size", "speed"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CaptureFfmpegCommandLine)
    ->ArgsProduct({{0, 1}, {1, 4}})
    ->ArgNames({"size", "speed"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
