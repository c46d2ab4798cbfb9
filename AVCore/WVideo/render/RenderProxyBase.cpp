/*
 * Separates requests for window changes from the thread that carries them out. A setter stores its
 * value and a bit in the pending mask under the operation lock, then calls OnOperationPending.
 * ProcessRenderOperate later takes the whole mask and applies it to the renderer under the render
 * lock. The rectangle override and the raw-data callback skip this queue and take effect at once
 * under the render lock.
 */
#include "WVideo/render/RenderProxyBase.h"

#include "WVideo/WVideoLog.h"
#include "WVideo/render/NullRender.h"

namespace wvideo {

// The renderer object is made here but gets its window only in the first ProcessRenderOperate,
// because the pending mask starts with RENDER_OP_CREATE.
RenderProxyBase::RenderProxyBase(uint32_t renderId, void* window, const WBASE_NOTIFY* notify)
    : m_nRenderId(renderId), m_pRender(CreateRender(kRenderView)), m_pWindow(window)
{
    if (notify)
        m_notify = *notify;
}

RenderProxyBase::~RenderProxyBase() = default;

void RenderProxyBase::SetRender(int type)
{
    WVIDEO_LOG("RenderProxyBase::SetRender: begin.");
    ProcessRenderOperate();
    if (type == m_nRenderType)
        return;
    m_nRenderType = type;
    {
        WBASELIB::WAutoLock guard(&m_renderLock);
        WVIDEO_LOG("RenderProxyBase::SetRender: delete m_pRender.");
        m_pRender.reset(CreateRender(type));
        if (!m_pRender)
        {
            // Recording the null type lets a later call ask for the wanted type again; otherwise
            // it would return early as unchanged.
            m_nRenderType = kRenderNull;
            m_pRender = std::make_unique<CNullRender>();
        }
    }
    {
        WBASELIB::WAutoLock guard(&m_operateLock);
        m_nPending = RENDER_OP_CREATE;
    }
    OnOperationPending();
    WVIDEO_LOG("RenderProxyBase::SetRender: end.");
}

void RenderProxyBase::ProcessRenderOperate()
{
    int pending;
    void* window;
    int mode;
    {
        WBASELIB::WAutoLock guard(&m_operateLock);
        // The mask is copied and cleared in one step, so a request that arrives while this pass
        // runs sets its bit for the next one. Requests of one kind merge: display modes 2 and then
        // 3 before a pass give a single call with 3.
        pending = m_nPending;
        m_nPending = 0;
        window = m_pWindow;
        mode = m_nDisplayMode;
    }
    if (pending == 0)
        return;
    WBASELIB::WAutoLock guard(&m_renderLock);
    if (!m_pRender)
    {
        WVIDEO_LOG("ProcessRenderOperate m_pRender is NULL \n");
        return;
    }
    if (pending & RENDER_OP_REDRAW)
        OnDraw();
    // Create goes before the window and the mode, so that both reach a renderer that has been
    // created. A mask of 9 creates first and then sets the mode.
    if (pending & RENDER_OP_CREATE)
        m_pRender->Create(window);
    if (pending & RENDER_OP_WINDOW)
        m_pRender->SetRenderWnd(window);
    if (pending & RENDER_OP_DISPLAY_MODE)
        m_pRender->SetDisplayMode(mode);
}

void RenderProxyBase::SetRenderWnd(void* window)
{
    WVIDEO_LOG("RenderProxyBase::SetRenderWnd: Begin");
    {
        WBASELIB::WAutoLock guard(&m_operateLock);
        m_pWindow = window;
        m_nPending |= RENDER_OP_WINDOW;
    }
    // Both hooks run after the operation lock is released, so an override may call Window(), which
    // takes that lock.
    OnRenderWndChanged();
    OnOperationPending();
    WVIDEO_LOG("RenderProxyBase::SetRenderWnd: End");
}

void RenderProxyBase::SetDisplayMode(int mode)
{
    {
        WBASELIB::WAutoLock guard(&m_operateLock);
        m_nDisplayMode = mode;
        m_nPending |= RENDER_OP_DISPLAY_MODE;
    }
    OnOperationPending();
}

void RenderProxyBase::RequestDisplayModeAgain()
{
    {
        WBASELIB::WAutoLock guard(&m_operateLock);
        // The stored mode is left alone; only its bit is set, so the renderer receives the same
        // mode once more.
        m_nPending |= RENDER_OP_DISPLAY_MODE;
    }
    OnOperationPending();
}

void RenderProxyBase::RequestRedraw()
{
    {
        WBASELIB::WAutoLock guard(&m_operateLock);
        m_nPending |= RENDER_OP_REDRAW;
    }
    OnOperationPending();
}

void* RenderProxyBase::Window()
{
    WBASELIB::WAutoLock guard(&m_operateLock);
    return m_pWindow;
}

void RenderProxyBase::SetRawDataCallback(uint64_t userValue, RenderRawDataCallback callback)
{
    WBASELIB::WAutoLock guard(&m_renderLock);
    m_raw = RawCallback{userValue, callback};
}

RenderProxyBase::RawCallback RenderProxyBase::TakeRawCallback()
{
    WBASELIB::WAutoLock guard(&m_renderLock);
    // Returns a copy and leaves the callback registered, so it can be taken again for later
    // pictures.
    return m_raw;
}

void RenderProxyBase::GetWndRect(WRect* rect)
{
    WBASELIB::WAutoLock guard(&m_renderLock);
    // Once set, the override hides the renderer's own rectangle; no method here clears it. With
    // neither available, the caller's rectangle is unchanged.
    if (m_bRectOverride)
        *rect = m_rectOverride;
    else if (m_pRender)
        m_pRender->GetWndRect(rect);
}

void RenderProxyBase::SetWndRect(const WRect& rect)
{
    WBASELIB::WAutoLock guard(&m_renderLock);
    m_rectOverride = rect;
    m_bRectOverride = true;
}

void RenderProxyBase::GetDrawRect(WRect* rect)
{
    WBASELIB::WAutoLock guard(&m_renderLock);
    if (m_pRender)
        m_pRender->GetDrawRect(rect);
}

void RenderProxyBase::SendNotify(uint32_t event, uint64_t value)
{
    // Only the call-a-function mode is delivered by renders.
    if (m_notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK || !m_notify.pfnNotify)
        return;
    // The event number travels inside the pointer argument, so the receiver must convert it back
    // to an integer and never dereference it.
    m_notify.pfnNotify(m_notify.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(event)), value, 0,
                       m_notify.pUserData);
}

int32_t RenderProxyBase::TextScale()
{
    if (!m_pRender)
        return 0;
    VideoOrigin origin;
    WRect draw;
    WRect window;
    m_pRender->GetVideoOrg(&origin);
    m_pRender->GetDrawRect(&draw);
    m_pRender->GetWndRect(&window);
    // Guards the division below.
    if (draw.bottom == 0)
        return 0;
    const float height = static_cast<float>(m_pRender->InputFormat().biHeight);
    // Picture height without the margin above and below, scaled from the drawn bottom edge to the
    // window height: height 480, origin y 60, bottom 720 and a window 720 high give 360 / 720 *
    // 720 = 360.
    const float scale = (height - 2.0f * static_cast<float>(origin.y)) / static_cast<float>(draw.bottom) *
                        static_cast<float>(window.bottom - window.top);
    // Written as a negation so that NaN is caught too, along with zero and negative results,
    // before the conversion to an integer.
    if (!(scale > 0.0f) || scale > 2147483647.0f)
        return 0;
    return static_cast<int32_t>(scale);
}

void RenderProxyBase::DrawOverlay(uint8_t* picture, const BitmapInfoHeader& format)
{
    // Rows are taken as packed without padding: 640 pixels of 32 bits make 2560 bytes.
    const int32_t stride = format.biWidth * (format.biBitCount / 8);
    // A bitmap header marks top-down rows with a negative height; the text writer is given the
    // plain row count.
    const int32_t height = format.biHeight < 0 ? -format.biHeight : format.biHeight;
    m_textWriter.DrawScaled(picture, stride, format.biWidth, height, TextScale());
}

} // namespace wvideo
