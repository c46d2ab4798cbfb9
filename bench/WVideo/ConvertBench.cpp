// Picture conversion through TlibyuvConverter against swscale doing the same conversion on the
// same buffers, at 720p and 1080p. Run: build/release/bench/wvideo/wvideo_bench
#include "WVideo/image/TImage.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Times one picture conversion per iteration between I420 and a packed or semi-planar layout,
// through the TImage converter or through swscale. A static initialiser pairs each table row with
// each size and registers both variants, so a new row adds four benchmarks. Each run fills its own
// buffers and sets up its converter before the timed loop, then converts the same picture
// repeatedly. The row's direction flag decides which buffer is read and which is written, in both
// variants alike.
struct Conversion
{
    const char* name;
    uint32_t compression; // the packed or semi-planar side
    uint16_t bitCount;
    AVPixelFormat pixfmt;
    // The first two rows of the table differ in this flag alone: true reads the packed side and
    // writes I420, false goes the other way.
    bool toPlanar;
};

const Conversion kConversions[] = {
    {"BGRA_to_I420", kBiRgb, 32, AV_PIX_FMT_BGRA, true},
    {"I420_to_BGRA", kBiRgb, 32, AV_PIX_FMT_BGRA, false},
    {"YUY2_to_I420", kFourCC_YUY2, 16, AV_PIX_FMT_YUYV422, true},
    {"NV12_to_I420", kFourCC_NV12, 12, AV_PIX_FMT_NV12, true},
};

// Both sides use the same tightly packed buffers (rows of 1280 and 1920 pixels are 64-byte
// multiples in every layout here, so swscale takes its SIMD paths).
struct Buffers
{
    Buffers(const Conversion& c, int w, int h)
    {
        // Alignment 1 means rows without padding: 1280x720 takes 3,686,400 bytes as BGRA and
        // 1,382,400 as I420. The 64 bytes added below are slack and stay out of both byte counts.
        packedBytes = static_cast<size_t>(av_image_get_buffer_size(c.pixfmt, w, h, 1));
        planarBytes = static_cast<size_t>(w) * h * 3 / 2;
        packed.resize(packedBytes + 64);
        planar.resize(planarBytes + 64);
        for (size_t i = 0; i < packed.size(); ++i)
            packed[i] = static_cast<uint8_t>(128 + 100 * std::sin(static_cast<double>(i) * 0.001));
        for (size_t i = 0; i < planar.size(); ++i)
            planar[i] = static_cast<uint8_t>(128 + 100 * std::sin(static_cast<double>(i) * 0.0013));
        // The plane pointers lead into the vectors' storage, so the vectors must not be resized
        // after this, and a copied Buffers would still point at the original's memory.
        av_image_fill_arrays(packedData, packedLines, packed.data(), c.pixfmt, w, h, 1);
        av_image_fill_arrays(planarData, planarLines, planar.data(), AV_PIX_FMT_YUV420P, w, h, 1);
    }
    size_t packedBytes;
    size_t planarBytes;
    std::vector<uint8_t> packed;
    std::vector<uint8_t> planar;
    uint8_t* packedData[4];
    int packedLines[4];
    uint8_t* planarData[4];
    int planarLines[4];
};

void Ours(benchmark::State& state, const Conversion& c, int w, int h)
{
    Buffers b(c, w, h);
    BitmapInfoHeader packed{};
    packed.biSize = sizeof(packed);
    packed.biWidth = w;
    // An RGB header with positive height describes bottom-up rows, so only BGRA gets the minus
    // sign (-720 at 720p).
    packed.biHeight = c.compression == kBiRgb ? -h : h; // top-down, like swscale
    packed.biPlanes = 1;
    packed.biBitCount = c.bitCount;
    packed.biCompression = c.compression;
    BitmapInfoHeader planar{};
    TImage_MakeBitmapInfoHeader(kCsI420, w, h, &planar);
    std::unique_ptr<TImageConverter> conv(TImage_Convert_Create());
    const bool ok = c.toPlanar ? TImage_Convert_SetFormat(conv.get(), &packed, &planar, false)
                               : TImage_Convert_SetFormat(conv.get(), &planar, &packed, false);
    if (!ok) {
        state.SkipWithError("format refused");
        return;
    }
    for (auto _ : state) {
        if (c.toPlanar)
            conv->Convert(b.packed.data(), static_cast<uint32_t>(b.packedBytes), b.packedLines[0],
                          b.planar.data(), w);
        else
            conv->Convert(b.planar.data(), static_cast<uint32_t>(b.planarBytes), w, b.packed.data(),
                          b.packedLines[0]);
        // Makes the compiler treat the written pixels as observed, so the conversion cannot be
        // dropped as unused work.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void Swscale(benchmark::State& state, const Conversion& c, int w, int h)
{
    Buffers b(c, w, h);
    const AVPixelFormat from = c.toPlanar ? c.pixfmt : AV_PIX_FMT_YUV420P;
    const AVPixelFormat to = c.toPlanar ? AV_PIX_FMT_YUV420P : c.pixfmt;
    // Source and target sizes are equal, so nothing is scaled and only the pixel format changes.
    SwsContext* sws = sws_getContext(w, h, from, w, h, to, SWS_BILINEAR, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        if (c.toPlanar)
            sws_scale(sws, b.packedData, b.packedLines, 0, h, b.planarData, b.planarLines);
        else
            sws_scale(sws, b.planarData, b.planarLines, 0, h, b.packedData, b.packedLines);
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
    state.SetItemsProcessed(state.iterations());
}

// The initialiser runs before main, which is when the benchmarks must be known. Names come out as
// BGRA_to_I420/720p/libyuv.
const bool kRegistered = [] {
    struct Size
    {
        const char* name;
        int w, h;
    };
    for (const Size& s : {Size{"720p", 1280, 720}, Size{"1080p", 1920, 1080}}) {
        for (const Conversion& c : kConversions) {
            const std::string base = std::string(c.name) + "/" + s.name;
            benchmark::RegisterBenchmark((base + "/libyuv").c_str(), Ours, c, s.w, s.h)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((base + "/swscale").c_str(), Swscale, c, s.w, s.h)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

} // namespace
