// One render: the object between the writers of one window's frames and its renderer. It owns
// the renderer, the text overlay and the window operations still to be applied; the subclasses
// run the thread that prepares and draws the pictures.
//
// Locks: the operation lock guards the pending operations, the window and the display mode;
// the render lock guards the renderer, the formats, the subclasses' decode state and the
// rectangle override. The proxy thread takes them one after the other, never nested. No lock
// is held while a notification or the raw-data callback reaches the application.
#pragma once

#include "WVideo/IVideoRenderManager.h"
#include "WVideo/RenderState.h"
#include "WVideo/proc/VideoTextWriter.h"
#include "WVideo/render/RenderBase.h"

#include "avcommon/IPlaySyncTime.h"
#include "wbase/WLock.h"
#include "wbase/WNotify.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace wvideo {

class RenderProxyBase
{
public:
    enum : int
    {
        RENDER_OP_DISPLAY_MODE = 1,
        RENDER_OP_WINDOW = 2,
        RENDER_OP_REDRAW = 4,
        RENDER_OP_CREATE = 8,
    };

    // notify: copied; null sends nothing.
    RenderProxyBase(uint32_t renderId, void* window, const WBASE_NOTIFY* notify);
    virtual ~RenderProxyBase();
    RenderProxyBase(const RenderProxyBase&) = delete;
    RenderProxyBase& operator=(const RenderProxyBase&) = delete;

    virtual bool Open() = 0;
    // Stops the thread and lets go of the window; the proxy is deleted next.
    virtual void Close() = 0;
    virtual void Write(const uint8_t* data, uint32_t length, const BitmapInfoHeader* format) = 0;
    // Neither proxy writes pictures to files: false, so no caller is told of a file that is
    // not there.
    virtual bool SavePicture(const char*) { return false; }
    virtual int Reserved() { return 0; }
    virtual void Show(bool shown) { m_bShown.store(shown); }
    virtual bool ReadLastFrame(uint8_t*, uint64_t*) { return false; }
    virtual void SetSyncTime(IPlaySyncTime*) {}
    // Only the render of received frames bounds their size.
    virtual void SetMaxPictureSize(uint32_t, uint32_t) {}
    virtual void GetState(RenderState* state) = 0;
    virtual void OnDraw() {}
    virtual void OnRenderWndChanged() {}

    uint32_t RenderId() const { return m_nRenderId; }
    bool IsShown() const { return m_bShown.load(); }

    // Switches the renderer (on the proxy thread); pending operations reach the old one first.
    void SetRender(int type);
    int RenderType() const { return m_nRenderType; }
    // Applies the pending window operations (proxy thread).
    void ProcessRenderOperate();
    void SetRenderWnd(void* window);
    void SetDisplayMode(int mode);
    void RequestRedraw();
    void SetRawDataCallback(uint64_t userValue, RenderRawDataCallback callback);
    void GetWndRect(WRect* rect);
    void SetWndRect(const WRect& rect);
    void GetDrawRect(WRect* rect);
    WVideo::CVideoTextWriter& TextWriter() { return m_textWriter; }

protected:
    // Calls the application with no lock of the proxy held.
    void SendNotify(uint32_t event, uint64_t value);
    void LockRender() { m_renderLock.Lock(); }
    void UnlockRender() { m_renderLock.Unlock(); }
    WBASELIB::WLock& RenderLock() { return m_renderLock; }
    // Under the render lock.
    RenderBase* Render() { return m_pRender.get(); }
    struct RawCallback
    {
        uint64_t userValue = 0;
        RenderRawDataCallback callback = nullptr;
    };
    // Taken under the render lock, called after it is released.
    RawCallback TakeRawCallback();
    // The overlay's text size for the picture on this renderer (under the render lock).
    int32_t TextScale();
    // Draws the overlay into a picture of the format (under the render lock).
    void DrawOverlay(uint8_t* picture, const BitmapInfoHeader& format);
    void* Window();
    // Has the display mode passed to the renderer again on the next pass.
    void RequestDisplayModeAgain();
    // A window operation is pending: a thread that sleeps until it has work is woken here to
    // apply it. Called with the render lock held at times, so it only posts.
    virtual void OnOperationPending() {}

private:
    const uint32_t m_nRenderId;
    int m_nRenderType = kRenderView;
    std::unique_ptr<RenderBase> m_pRender; // under m_renderLock
    void* m_pWindow = nullptr;             // under m_operateLock
    RawCallback m_raw;                     // under m_renderLock
    int m_nDisplayMode = 1;                // under m_operateLock
    std::atomic<bool> m_bShown{true};
    WBASE_NOTIFY m_notify{};
    WVideo::CVideoTextWriter m_textWriter;
    WBASELIB::WLock m_renderLock;
    WBASELIB::WLock m_operateLock;
    int m_nPending = RENDER_OP_CREATE; // under m_operateLock
    bool m_bRectOverride = false;      // under m_renderLock
    WRect m_rectOverride;              // under m_renderLock
};

} // namespace wvideo
