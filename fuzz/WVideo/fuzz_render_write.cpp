// libFuzzer target for the coded-video render: a run of received frames (each a little-endian
// 16-bit length and its bytes, header included) goes through the render's Write into its
// render buffer and, when Write takes it, through the decode-and-draw step onto a headless
// window, on one render so that decoder state, format changes and the last key frame carry
// from frame to frame. The render is bounded as the meeting bounds it by a sender's video
// parameters, to pictures of 640 x 480: larger ones meet the refusal, and the run does not spend
// itself clearing buffers of the largest picture the format allows. The render runs on a clock
// of its own on which the frames arrive a second apart, so that an input of a few frames closes
// the render's statistics windows (the input rate over 2 s, the decode record over 5 s) as a
// long meeting does, and the same input always takes the same path.

#include "FuzzFrames.h"

#include "WVideo/WVideo.h"
#include "WVideo/render/HeadlessRenderTarget.h"
#include "WVideo/render/RenderProxyCodecVideo.h"

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void QuietLog(const char*, int, const char*, ...) {}

constexpr uint32_t kArrivalStepMs = 1000;
// Each input starts at 0 and its first frame arrives one step later: the render's counters read
// a time of 0 as "not started".
std::atomic<uint32_t> g_now{0};

uint32_t ArrivalTick()
{
    return g_now.load();
}

void CountPicture(uint64_t user, const void*, uint32_t)
{
    ++*reinterpret_cast<uint64_t*>(static_cast<uintptr_t>(user));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (av_log_set_level(AV_LOG_QUIET), WVideo_Initialize(1, &QuietLog, nullptr), true);
    (void)ready;
    wvideo::FrameAllocator allocator(5);
    wvideo::HeadlessRenderTarget window(320, 240);
    uint64_t pictures = 0;
    g_now.store(0);
    {
        wvideo::RenderProxyCodecVideo render(1, static_cast<wvideo::IRenderTarget*>(&window), nullptr, &allocator, 7,
                                             &ArrivalTick);
        render.SetRawDataCallback(reinterpret_cast<uintptr_t>(&pictures), &CountPicture);
        render.SetMaxPictureSize(640, 480);
        int frames = 0;
        ForEachFrame<2>(data, size, [&](const uint8_t* frame, uint32_t length) {
            if (++frames > 32)
                return;
            g_now.fetch_add(kArrivalStepMs);
            render.Write(frame, length, nullptr);
            if (wvideo::RenderProxyCodecVideo::AcceptsFrame(frame, length))
                render.DecAndDraw(frame, length);
            uint64_t room = 0;
            render.ReadLastFrame(nullptr, &room);
        });
    }
    return 0;
}
