// The render of uncompressed local camera frames (planar 4:2:0). Writers never wait: at most
// three frames wait for the thread, and a slow renderer loses the oldest waiting ones.
#pragma once

#include "WVideo/proc/TickSource.h"
#include "WVideo/render/RenderProxyBase.h"

#include "wbase/WFlexBuffer.h"
#include "wbase/WPoolTemplate.h"
#include "wbase/WThread.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace wvideo {

class RenderProxyRawVideo final : public RenderProxyBase, public WBASELIB::WThread
{
public:
    static constexpr uint32_t kPoolFrames = 3;
    static constexpr uint32_t kRateWindowMs = 2000;

    RenderProxyRawVideo(uint32_t renderId, void* window, const WBASE_NOTIFY* notify,
                        WVideo::TickSource tick = WVideo::kSystemTick);
    ~RenderProxyRawVideo() override;

    bool Open() override;
    void Close() override;
    void Write(const uint8_t* data, uint32_t length, const BitmapInfoHeader* format) override;
    void GetState(RenderState* state) override;
    uint32_t ThreadProc() override;

    // Frames waiting for the thread.
    uint32_t QueuedFrames() { return m_pool.GetDataCount(); }

private:
    void DrawFrame(WBASELIB::WFlexBuffer* frame);
    void SendPendingNotifies();

    const WVideo::TickSource m_tick;
    WBASELIB::WPoolTemplate<WBASELIB::WFlexBuffer> m_pool{kPoolFrames, 0};
    BitmapInfoHeader m_format{};  // under the render lock
    bool m_bFormatChanged = false; // under the render lock
    // Writer's side: frames of the rate window (writers are serialised by their owner).
    uint32_t m_nFrames = 0;
    uint32_t m_nRateStart;
    std::atomic<uint32_t> m_nFrameRate{0};
    // Format notifications the writer asked for; the thread sends them.
    std::atomic<uint32_t> m_nPendingNotifies{0};
    std::vector<uint8_t> m_overlay; // proxy thread
};

} // namespace wvideo
