// The host's capture of a 2,560 x 1,440 screen subsampled to the 1,280 x 720 it shares (with
// the cursor drawn in), beside ffmpeg's x11grab capturing the same screen and scaling it to
// 1,280 x 720 in the same run. Run under an X server of that size:
//   xvfb-run -a -s "-screen 0 2560x1440x24" build/release/bench/WVncMP/bench_vnchost_capture
// ffmpeg's figure is the time per frame between a short and a long run, so that its start-up
// does not count.
#include "vnchost/HostScreenSource.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void BM_HostGrabScreen2560To1280(benchmark::State& state)
{
    auto screen = vnchost::HostScreenSource::CreateX11();
    if (screen->ScreenSize().width != 2560 || screen->ScreenSize().height != 1440) {
        state.SkipWithError("needs an X server of 2560 x 1440 in DISPLAY");
        return;
    }
    for (auto _ : state) {
        const uint8_t* pixels = screen->GrabScreen(0, 0, 1280, 720);
        if (!pixels) {
            state.SkipWithError("the grab failed");
            return;
        }
        benchmark::DoNotOptimize(pixels);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostGrabScreen2560To1280)->Unit(benchmark::kMillisecond);

// Seconds that `ffmpeg -f x11grab` takes for `frames` frames scaled to 1,280 x 720; < 0 when it
// fails.
double FfmpegSeconds(int frames)
{
    const char* display = std::getenv("DISPLAY");
    if (!display)
        return -1;
    const std::string command = "ffmpeg -nostdin -loglevel error -f x11grab -framerate 1000 -video_size 2560x1440 -i " +
                                std::string(display) + " -vf scale=1280:720 -frames:v " + std::to_string(frames) +
                                " -f null - >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FfmpegX11GrabScaled2560To1280(benchmark::State& state)
{
    constexpr int kShort = 20;
    constexpr int kLong = 220;
    for (auto _ : state) {
        const double shortRun = FfmpegSeconds(kShort);
        const double longRun = FfmpegSeconds(kLong);
        if (shortRun < 0 || longRun < 0) {
            state.SkipWithError("ffmpeg with x11grab failed");
            return;
        }
        state.SetIterationTime((longRun - shortRun) / (kLong - kShort));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FfmpegX11GrabScaled2560To1280)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
