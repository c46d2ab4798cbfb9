// The viewer's translation of a 1,280 x 720 host picture from 32 to 16 bits (5-6-5), beside
// libyuv's ARGBToRGB565 doing the same job in the same run.
#include "WVncMP/mem/PixerBufferMem.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

std::vector<uint8_t> HostPicture()
{
    std::mt19937 rng(1);
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto& b : pixels)
        b = static_cast<uint8_t>(rng());
    return pixels;
}

void BM_ViewerTranslate32To565(benchmark::State& state)
{
    const auto picture = HostPicture();
    vncview::mem::PixerBufferMem pb;
    pb.setSize(kWidth, kHeight);
    pb.setPF(rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0),
             rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0));
    const rfb::Rect all(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        pb.imageRect(all, picture.data());
        benchmark::DoNotOptimize(pb.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ViewerTranslate32To565);

void BM_LibyuvARGBToRGB565(benchmark::State& state)
{
    const auto picture = HostPicture();
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 2);
    for (auto _ : state) {
        libyuv::ARGBToRGB565(picture.data(), kWidth * 4, out.data(), kWidth * 2, kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_LibyuvARGBToRGB565);

} // namespace
