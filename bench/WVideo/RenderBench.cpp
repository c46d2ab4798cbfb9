// Per-frame cost of a received stream's render: decode through the codec table, conversion to
// BGRA and presentation on a headless window (RenderProxyCodecVideo's decode-and-draw step,
// without its thread), against FFmpeg decoding the same stream and converting it to BGRA with
// swscale, in the same run, at 720p and 1080p. allocs_per_frame counts this thread's operator
// new calls per frame after a warm-up pass over the stream. FFmpeg's own pools are not counted
// on either side.
// Run: build/release/bench/WVideo/wvideo_bench --benchmark_filter=Render
#include "WVideo/WVideo.h"
#include "WVideo/image/TImage.h"
#include "WVideo/proc/VideoEncProcessor.h"
#include "WVideo/render/HeadlessRenderTarget.h"
#include "WVideo/render/RenderProxyCodecVideo.h"

#include "avcommon/AVTransHeader.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

thread_local uint64_t t_renderAllocations = 0;

[[gnu::noinline]] void FreeRenderBlock(void* p) noexcept
{
    std::free(p);
}

} // namespace

void* operator new(std::size_t size)
{
    ++t_renderAllocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    FreeRenderBlock(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    FreeRenderBlock(p);
}

namespace {

constexpr int kStreamFrames = 60;

using Packet = std::vector<uint8_t>;

// Every read moves the encoder's clock on by a frame interval: the headers' time stamps.
std::atomic<uint32_t> g_encodeTick{1000};
uint32_t EncodeTick()
{
    return g_encodeTick.fetch_add(33);
}

// A stream as a sender makes it: the video layer's own x264 encoder behind its 8-byte headers,
// one key frame, then moving pictures.
std::vector<Packet> EncodeStream(int w, int h)
{
    std::vector<Packet> frames;
    WVideo::CVideoEncProcessor* encoder = WVideo_EncProcessor_Create(&EncodeTick);
    BitmapInfoHeader format{};
    TImage_MakeBitmapInfoHeader(kCsI420, w, h, &format);
    Video_Encoder_Param param{};
    param.nEncoderID = 3;
    param.nEncoderMode = 1;
    param.nFrameRate = 30;
    param.nVBRQuality = 80;
    param.nBitRate = w * h * 2;
    param.nKeyFrameInterval = kStreamFrames;
    param.nSpeedLevel = 5;
    if (!encoder || !WVideo_EncProcessor_SetParam(encoder, &format, &param))
    {
        WVideo_EncProcessor_Destroy(encoder);
        return frames;
    }
    std::vector<uint8_t> picture(format.biSizeImage);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 2);
    for (int i = 0; i < kStreamFrames; ++i)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(x + y + 5 * i);
        std::fill(picture.begin() + static_cast<std::ptrdiff_t>(w) * h, picture.end(), static_cast<uint8_t>(128 + i));
        VideoEncodeFrame f{picture.data(), static_cast<uint32_t>(picture.size()), out.data(),
                           static_cast<uint32_t>(out.size()), static_cast<uint8_t>(i == 0)};
        if (WVideo_EncProcessor_Process(encoder, &f) && f.nOutLen > avcommon::kFullVideoHeaderSize)
            frames.emplace_back(out.begin(), out.begin() + f.nOutLen);
    }
    WVideo_EncProcessor_Destroy(encoder);
    return frames;
}

void NoLog(const char*, int, const char*, ...) {}

void Render(benchmark::State& state, int w, int h)
{
    av_log_set_level(AV_LOG_QUIET);
    WVideo_Initialize(1, &NoLog, nullptr);
    const std::vector<Packet> frames = EncodeStream(w, h);
    if (frames.size() != kStreamFrames)
    {
        state.SkipWithError("no encoded stream");
        return;
    }
    wvideo::FrameAllocator allocator(5);
    wvideo::HeadlessRenderTarget window(w, h);
    wvideo::RenderProxyCodecVideo render(1, static_cast<wvideo::IRenderTarget*>(&window), nullptr, &allocator, 1);
    for (const Packet& f : frames) // warm-up: decoder, buffers, conversion
        render.DecAndDraw(f.data(), static_cast<uint32_t>(f.size()));
    const uint64_t allocationsBefore = t_renderAllocations;
    size_t i = 0;
    for (auto _ : state)
    {
        const Packet& f = frames[i++ % frames.size()];
        benchmark::DoNotOptimize(render.DecAndDraw(f.data(), static_cast<uint32_t>(f.size())));
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(t_renderAllocations - allocationsBefore) / static_cast<double>(state.iterations());
    state.counters["presents"] = static_cast<double>(window.Presents());
    WVideo_Release();
}

void Ffmpeg(benchmark::State& state, int w, int h)
{
    av_log_set_level(AV_LOG_QUIET);
    WVideo_Initialize(1, &NoLog, nullptr);
    const std::vector<Packet> packets = EncodeStream(w, h);
    WVideo_Release();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1; // as the render's decoder
    AVFrame* picture = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    if (packets.size() != kStreamFrames || avcodec_open2(context, codec, nullptr) != 0 || !sws)
    {
        state.SkipWithError("no FFmpeg decoder");
        return;
    }
    uint8_t* dst[4] = {bgra.data(), nullptr, nullptr, nullptr};
    const int dstLines[4] = {w * 4, 0, 0, 0};
    const auto decode = [&](const Packet& p) {
        // The same frames without their headers: the elementary stream.
        packet->data = const_cast<uint8_t*>(p.data()) + avcommon::kFullVideoHeaderSize;
        packet->size = static_cast<int>(p.size() - avcommon::kFullVideoHeaderSize);
        if (avcodec_send_packet(context, packet) == 0 && avcodec_receive_frame(context, picture) == 0)
        {
            sws_scale(sws, picture->data, picture->linesize, 0, h, dst, dstLines);
            av_frame_unref(picture);
        }
    };
    for (const Packet& p : packets)
        decode(p);
    size_t i = 0;
    for (auto _ : state)
    {
        decode(packets[i++ % packets.size()]);
        benchmark::DoNotOptimize(bgra.data());
    }
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&context);
}

void Render720(benchmark::State& state)
{
    Render(state, 1280, 720);
}
void Ffmpeg720(benchmark::State& state)
{
    Ffmpeg(state, 1280, 720);
}
void Render1080(benchmark::State& state)
{
    Render(state, 1920, 1080);
}
void Ffmpeg1080(benchmark::State& state)
{
    Ffmpeg(state, 1920, 1080);
}

} // namespace

BENCHMARK(Render720)->Unit(benchmark::kMillisecond);
BENCHMARK(Ffmpeg720)->Unit(benchmark::kMillisecond);
BENCHMARK(Render1080)->Unit(benchmark::kMillisecond);
BENCHMARK(Ffmpeg1080)->Unit(benchmark::kMillisecond);
