// The viewer's translation of a 1,280 x 720 host picture into its frame buffer, for the pairs of
// formats it meets: a 32-bit host into the memory window's 5-6-5 and into a 32-bit window with
// the channels the other way round, a 16-bit host into 32 and 16 bits, an 8-bit host into 5-6-5.
// Beside them, in the same run, libyuv on the nearest job it has: ARGBToRGB565 (truncates where
// the viewer rounds), ARGBToABGR (the same swap, but keeps the fourth byte) and RGB565ToARGB
// (replicates bits where the viewer rounds).
#include "WVncMP/mem/PixerBufferMem.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

const rfb::PixelFormat kRgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const rfb::PixelFormat kBgr888(32, 24, false, true, 255, 255, 255, 0, 8, 16);
const rfb::PixelFormat kRgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);
const rfb::PixelFormat kRgb555(16, 15, false, true, 31, 31, 31, 10, 5, 0);
const rfb::PixelFormat kBgr233(8, 8, false, true, 7, 7, 3, 0, 3, 6);

std::vector<uint8_t> HostPicture(int bytesPerPixel)
{
    std::mt19937 rng(1);
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * bytesPerPixel);
    for (auto& b : pixels)
        b = static_cast<uint8_t>(rng());
    return pixels;
}

void BM_ViewerTranslate(benchmark::State& state, rfb::PixelFormat in, rfb::PixelFormat out)
{
    const auto picture = HostPicture(in.bpp / 8);
    vncview::mem::PixerBufferMem pb;
    pb.setSize(kWidth, kHeight);
    pb.setPF(in, out);
    const rfb::Rect all(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        pb.imageRect(all, picture.data());
        benchmark::DoNotOptimize(pb.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK_CAPTURE(BM_ViewerTranslate, 888_to_565, kRgb888, kRgb565);
BENCHMARK_CAPTURE(BM_ViewerTranslate, bgr888_to_888, kBgr888, kRgb888);
BENCHMARK_CAPTURE(BM_ViewerTranslate, 565_to_888, kRgb565, kRgb888);
BENCHMARK_CAPTURE(BM_ViewerTranslate, 555_to_565, kRgb555, kRgb565);
BENCHMARK_CAPTURE(BM_ViewerTranslate, bgr233_to_565, kBgr233, kRgb565);

using LibyuvConvert = int (*)(const uint8_t*, int, uint8_t*, int, int, int);

void BM_Libyuv(benchmark::State& state, LibyuvConvert convert, int inBytes, int outBytes)
{
    const auto picture = HostPicture(inBytes);
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * outBytes);
    for (auto _ : state) {
        convert(picture.data(), kWidth * inBytes, out.data(), kWidth * outBytes, kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK_CAPTURE(BM_Libyuv, ARGBToRGB565, libyuv::ARGBToRGB565, 4, 2);
BENCHMARK_CAPTURE(BM_Libyuv, ARGBToABGR, libyuv::ARGBToABGR, 4, 4);
BENCHMARK_CAPTURE(BM_Libyuv, RGB565ToARGB, libyuv::RGB565ToARGB, 2, 4);

} // namespace
