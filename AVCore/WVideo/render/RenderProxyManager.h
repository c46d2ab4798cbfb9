// The renders of one owner by render id: the render manager component's received streams, or a
// video device's local previews. Every per-render call looks the id up under the manager lock
// and calls the proxy after letting it go, holding the proxy alive meanwhile: a call that waits
// for one render (its application call waiting while that render opens its decoder or decodes)
// never holds up the frames written to every other render. Removal takes the proxy out of the
// map, stops its thread with no lock held, so that a notification handler calling back into
// the manager cannot deadlock against it, and the proxy goes with the last call still in it.
#pragma once

#include "WVideo/proc/TickSource.h"
#include "WVideo/render/RenderProxyBase.h"
#include "WVideo/render/VideoRenderBuffer.h"

#include "wbase/WLock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace wvideo {

class RenderProxyManager
{
public:
    static constexpr uint32_t kAllocatorGrowth = 5;

    explicit RenderProxyManager(WVideo::TickSource tick = WVideo::kSystemTick);
    virtual ~RenderProxyManager();
    RenderProxyManager(const RenderProxyManager&) = delete;
    RenderProxyManager& operator=(const RenderProxyManager&) = delete;

    // Each answers the new render's id (from 1, never reused), running.
    uint32_t AddRawDataRender(void* window, const WBASE_NOTIFY* notify);
    uint32_t AddDecoderRender(void* window, const WBASE_NOTIFY* notify, uint32_t streamId);
    // Unknown ids do nothing.
    void DestroyRender(uint32_t renderId);
    void DestroyAll();
    bool WriteAll(const uint8_t* data, uint32_t size, const BitmapInfoHeader* format);
    uint32_t GetRenderCount();

    // Per-render operations: false when the id is unknown.
    bool SetSyncTime(uint32_t renderId, IPlaySyncTime* clock);
    bool Write(uint32_t renderId, const uint8_t* data, uint32_t length);
    bool SetMaxPictureSize(uint32_t renderId, uint32_t width, uint32_t height);
    bool Show(uint32_t renderId, bool shown);
    bool ShowText(uint32_t renderId, const wchar_t* text);
    bool ShowText2(uint32_t renderId, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                   int32_t y);
    bool ShowText3(uint32_t renderId, int32_t index, const wchar_t* text, uint32_t color, int32_t num, int32_t den,
                   int32_t x, int32_t y);
    bool OnDraw(uint32_t renderId);
    // found: whether the id is known; the result is the proxy's.
    bool SavePicture(uint32_t renderId, const char* path, bool* result);
    bool GetState(uint32_t renderId, RenderState* state);
    bool SetDisplayMode(uint32_t renderId, int32_t mode);
    bool ReadLastFrame(uint32_t renderId, uint8_t* buffer, uint64_t* length, bool* result);
    bool SetRawDataCallback(uint32_t renderId, uint64_t userValue, RenderRawDataCallback callback);
    bool SetRenderWnd(uint32_t renderId, void* window);
    bool GetDrawRect(uint32_t renderId, WRect* rect);
    bool GetWndRect(uint32_t renderId, WRect* rect);
    bool SetWndRect(uint32_t renderId, const WRect& rect);

    FrameAllocator& Allocator() { return *m_pAllocator; }

private:
    template <typename Fn>
    bool WithProxy(uint32_t renderId, Fn&& fn);

    const WVideo::TickSource m_tick;
    uint32_t m_nNextId = 1; // under m_lock
    WBASELIB::WLock m_lock;
    std::map<uint32_t, std::shared_ptr<RenderProxyBase>> m_proxies; // under m_lock
    std::unique_ptr<FrameAllocator> m_pAllocator;
};

} // namespace wvideo
