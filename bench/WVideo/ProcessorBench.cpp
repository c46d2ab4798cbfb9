// Per-frame cost of the video processor with its encoder thread (BGRA in, converted, rotated
// by 90 degrees, box-scaled to half, encoded at speed level 1) against the same steps called
// directly on one thread (libyuv and VIDEO_Encode_Compress), in the same run. Each frame is
// written and waited for before the next, so the processor's figure is its latency per frame:
// the steps plus its queues, pool, overlay, records and two thread hand-overs. Wall time on a
// busy machine mostly measures the scheduler, so each benchmark also reports the process's CPU
// time per frame over all its threads (process_cpu_ms), which is what the goal compares.
// Run: build/release/bench/wvideo/wvideo_bench --benchmark_filter=Processor
#include "BenchFrames.h"

#include "WVideo/WVideo.h"
#include "WVideo/codec/VideoCodecApi.h"
#include "WVideo/image/TImage.h"
#include "WVideo/proc/VideoProcessor.h"

#include <benchmark/benchmark.h>

#include <libyuv/convert.h>
#include <libyuv/rotate.h>
#include <libyuv/scale.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using wvideo_bench::CpuPerFrame;
using wvideo_bench::Delivered;

struct Size
{
    int w, h;
};
const Size kSizes[] = {{640, 480}, {1280, 720}};

// Every read moves the clock by a second, so the processor's pacing lets every frame through.
std::atomic<uint32_t> g_tick{1000};
uint32_t BenchTick()
{
    return g_tick.fetch_add(1000);
}

Video_Encoder_Param Param()
{
    Video_Encoder_Param p{};
    p.nEncoderID = 3;
    p.nEncoderMode = 1;
    p.nFrameRate = 30;
    p.nVBRQuality = 80;
    p.nBitRate = 1000000;
    p.nKeyFrameInterval = 300;
    p.nSpeedLevel = 1;
    p.nRotation = 90;
    return p;
}

std::vector<uint8_t> Bgra(int w, int h, int seed)
{
    std::vector<uint8_t> pic(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < pic.size(); ++i)
        pic[i] = static_cast<uint8_t>(128 + 100 * std::sin(static_cast<double>(i + seed * 37) * 0.0011));
    return pic;
}

struct ModuleScope
{
    ModuleScope() { WVideo_Initialize(7, nullptr, nullptr); }
    ~ModuleScope() { WVideo_Release(); }
};

void BM_DirectSteps(benchmark::State& state)
{
    ModuleScope module;
    const Size s = kSizes[state.range(0)];
    const int rw = s.h; // after 90 degrees
    const int rh = s.w;
    const int ew = rw / 2;
    const int eh = rh / 2;
    std::vector<uint8_t> i420(static_cast<size_t>(s.w) * s.h * 3 / 2);
    std::vector<uint8_t> rotated(i420.size());
    std::vector<uint8_t> scaled(static_cast<size_t>(ew) * eh * 3 / 2);
    std::vector<uint8_t> out(1 << 20);
    BitmapInfoHeader format{};
    TImage_MakeBitmapInfoHeader(kCsI420, ew, eh, &format);
    // The bitrate the processor's parameter scaling picks for the half-size window, so that
    // both encoders do the same work.
    WVideo::VideoParamScale scale;
    scale.SetProfile(0);
    scale.SetUserEncParam({static_cast<uint16_t>(rw), static_cast<uint16_t>(rh), 30, 1000000});
    scale.SetWndSize(static_cast<uint16_t>(ew), static_cast<uint16_t>(eh));
    WVideo::VideoScaleParam fitted;
    scale.GetOutParam(&fitted);
    Video_Encoder_Param param = Param();
    param.nBitRate = static_cast<int32_t>(fitted.bitRate);
    VideoCodecHandle enc = VIDEO_Encode_StartCompress(&param, &format);
    if (!enc.hCodec) {
        state.SkipWithError("no encoder");
        return;
    }
    const std::vector<uint8_t> frames[2] = {Bgra(s.w, s.h, 1), Bgra(s.w, s.h, 2)};
    size_t n = 0;
    const CpuPerFrame cpu;
    for (auto _ : state) {
        const std::vector<uint8_t>& src = frames[n++ % 2];
        uint8_t* y = i420.data();
        uint8_t* u = y + s.w * s.h;
        uint8_t* v = u + s.w * s.h / 4;
        libyuv::ARGBToI420(src.data(), s.w * 4, y, s.w, u, s.w / 2, v, s.w / 2, s.w, s.h);
        uint8_t* ry = rotated.data();
        uint8_t* ru = ry + rw * rh;
        uint8_t* rv = ru + rw * rh / 4;
        libyuv::I420Rotate(y, s.w, u, s.w / 2, v, s.w / 2, ry, rw, ru, rw / 2, rv, rw / 2, s.w, s.h, libyuv::kRotate90);
        uint8_t* sy = scaled.data();
        uint8_t* su = sy + ew * eh;
        uint8_t* sv = su + ew * eh / 4;
        libyuv::I420Scale(ry, rw, ru, rw / 2, rv, rw / 2, rw, rh, sy, ew, su, ew / 2, sv, ew / 2, ew, eh,
                          libyuv::kFilterBox);
        VideoEncodeFrame f{scaled.data(), static_cast<uint32_t>(scaled.size()), out.data(),
                           static_cast<uint32_t>(out.size()), 0};
        VIDEO_Encode_Compress(enc.pFuncs, enc.hCodec, &f);
        benchmark::DoNotOptimize(f.nOutLen);
    }
    cpu.Report(state);
    VIDEO_Encode_StopCompress(&enc);
    state.SetItemsProcessed(state.iterations());
}

void BM_Processor(benchmark::State& state)
{
    ModuleScope module;
    const Size s = kSizes[state.range(0)];
    Delivered delivered;
    WVideo::CVideoProcessor proc(1, &delivered, &Delivered::Callback, &BenchTick);
    if (!proc.Start()) {
        state.SkipWithError("no start");
        return;
    }
    proc.EnableEncode(true);
    BitmapInfoHeader input{};
    TImage_MakeBitmapInfoHeader(kCsRGB32, s.w, s.h, &input);
    proc.SetParam(0, input, 30, false, false, false, Param());
    // Half the rotated picture: the manual profile fits the encoder to the window.
    proc.AdjustVideoParamByWndSize(static_cast<uint16_t>(s.h / 2), static_cast<uint16_t>(s.w / 2));
    const std::vector<uint8_t> frames[2] = {Bgra(s.w, s.h, 1), Bgra(s.w, s.h, 2)};
    const auto length = static_cast<uint32_t>(frames[0].size());
    // The first frame only starts the input pacing, the second the encoder's.
    proc.WriteVideoSample(frames[0].data(), length);
    uint64_t handled = proc.FramesHandled();
    proc.WriteVideoSample(frames[1].data(), length);
    while (proc.FramesHandled() == handled)
        std::this_thread::yield();
    size_t n = 0;
    const CpuPerFrame cpu;
    for (auto _ : state) {
        proc.WriteVideoSample(frames[n++ % 2].data(), length);
        delivered.WaitFor(n);
    }
    cpu.Report(state);
    proc.Stop();
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DirectSteps)->Arg(0)->Arg(1)->ArgName("size")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Processor)->Arg(0)->Arg(1)->ArgName("size")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
