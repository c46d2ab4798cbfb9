/*
 * Moves raw pictures from a writer's call to the render through a small buffer pool and a thread.
 * Write checks the picture, stores a changed format under the render lock and queues the data;
 * ThreadProc takes frames out, sends the notices that are due, runs pending render operations and
 * draws. Format changes and finished rate windows reach the owner only through a counter that the
 * thread empties. Close stops the thread before it destroys the render.
 */
#include "WVideo/render/RenderProxyRawVideo.h"

#include "WVideo/WVideoLog.h"

#include <cstring>
#include <new>

namespace wvideo {

RenderProxyRawVideo::RenderProxyRawVideo(uint32_t renderId, void* window, const WBASE_NOTIFY* notify,
                                         WVideo::TickSource tick)
    : RenderProxyBase(renderId, window, notify), m_tick(tick ? tick : WVideo::kSystemTick),
      m_nRateStart(m_tick())
{
}

// The thread works on the pool, the format and the overlay, so it is stopped here, before those
// members are destroyed.
RenderProxyRawVideo::~RenderProxyRawVideo()
{
    Close();
}

bool RenderProxyRawVideo::Open()
{
    if (IsRunning())
    {
        WVIDEO_LOG("Open have stared \n");
        return true;
    }
    m_pool.SetClosing(false);
    return Start();
}

// Marking the pool as closing ends the retry loop in Write. The render lock is taken only after
// Stop, because the thread needs it in DrawFrame and could not finish while Close held it.
void RenderProxyRawVideo::Close()
{
    m_pool.SetClosing(true);
    Stop();
    WBASELIB::WAutoLock guard(&RenderLock());
    if (Render())
        Render()->Destroy();
}

void RenderProxyRawVideo::Write(const uint8_t* data, uint32_t length, const BitmapInfoHeader* format)
{
    if (!data || !format || !IsPlanar420(format->biCompression))
        return;
    // Runs ahead of the shown and size checks, so a hidden render still delivers its raw data, and
    // with no render lock held here.
    const RawCallback raw = TakeRawCallback();
    if (raw.callback)
        raw.callback(raw.userValue, data, length);
    if (!IsShown())
        return;
    {
        WBASELIB::WAutoLock guard(&RenderLock());
        if (std::memcmp(format, &m_format, sizeof(BitmapInfoHeader)) != 0)
        {
            m_format = *format;
            TextWriter().SetFormat(m_format);
            m_bFormatChanged = true;
            m_nPendingNotifies.fetch_add(1);
            m_nFrames = 0;
            m_nRateStart = m_tick();
        }
        // m_format equals the caller's format by now. A 640x480 I420 picture, for example, must
        // have exactly 460800 bytes.
        if (length != m_format.biSizeImage)
            return;
    }
    // Make room by giving up the oldest waiting frame; the thread may hold the only other
    // buffer, so the tries are bounded and the frame is dropped after them.
    WBASELIB::WFlexBuffer* buffer = nullptr;
    for (uint32_t attempt = 0; !buffer && attempt <= kPoolFrames && !m_pool.IsClosing(); ++attempt)
    {
        buffer = m_pool.GetFreeBuffer(0);
        if (!buffer)
            m_pool.Reset(1, WBASELIB::WPoolTemplate<WBASELIB::WFlexBuffer>::RESET_OLDEST);
    }
    if (!buffer)
        return;
    if (!buffer->SetData(data, length))
    {
        m_pool.PushFreeBuffer(buffer);
        return;
    }

    // The window's notice is counted before the frame is handed over, so the thread sends it
    // before it draws that frame, as it does for a new format.
    ++m_nFrames;
    // The unsigned difference survives a wrap of the tick. 50 frames in 2010 ms give 50000 / 2010,
    // stored as 24.
    const uint32_t now = m_tick();
    const uint32_t elapsed = now - m_nRateStart;
    if (elapsed >= kRateWindowMs)
    {
        m_nFrameRate.store(m_nFrames * 1000 / elapsed);
        m_nFrames = 0;
        m_nRateStart = now;
        m_nPendingNotifies.fetch_add(1);
    }
    m_pool.PushDataBuffer(buffer);
}

void RenderProxyRawVideo::SendPendingNotifies()
{
    // The exchange takes the whole count at once; a notice added while these are sent stays for
    // the next call.
    for (uint32_t n = m_nPendingNotifies.exchange(0); n > 0; --n)
        SendNotify(RENDER_NOTIFY_FORMAT, RenderId());
}

uint32_t RenderProxyRawVideo::ThreadProc()
{
    {
        WBASELIB::WAutoLock guard(&RenderLock());
        if (!Render())
            return 0;
    }
    while (!IsQuitting())
    {
        SendPendingNotifies();
        WBASELIB::WFlexBuffer* frame = m_pool.GetDataBuffer(300);
        // Sends what was counted while the thread waited for the frame.
        SendPendingNotifies();
        ProcessRenderOperate();
        if (!frame)
            continue;
        DrawFrame(frame);
        m_pool.PushFreeBuffer(frame);
    }
    return 0;
}

void RenderProxyRawVideo::DrawFrame(WBASELIB::WFlexBuffer* frame)
{
    WBASELIB::WAutoLock guard(&RenderLock());
    RenderBase* render = Render();
    if (!render)
        return;
    if (m_bFormatChanged)
    {
        render->SetVideoFormat(m_format);
        m_bFormatChanged = false;
    }
    const uint8_t* picture = frame->GetBuffer();
    if (TextWriter().GetCount() != 0 && frame->GetDataLen() > 0)
    {
        const size_t size = static_cast<size_t>(frame->GetDataLen());
        try
        {
            if (m_overlay.size() != size)
                m_overlay.resize(size);
            std::memcpy(m_overlay.data(), picture, size);
            DrawOverlay(m_overlay.data(), m_format);
            // Switched only once the text is drawn, so a failed resize leaves picture on the
            // frame's own data.
            picture = m_overlay.data();
        }
        catch (const std::bad_alloc&)
        {
            // Without room for the copy the picture is drawn without its text.
        }
    }
    render->Draw(picture);
}

void RenderProxyRawVideo::GetState(RenderState* state)
{
    WBASELIB::WAutoLock guard(&RenderLock());
    // The rate of the last full window: 0 until one has passed, and kept through a format change.
    state->nFrameRate = static_cast<int32_t>(m_nFrameRate.load());
    state->nBitrate = 0;
    state->nEncoderID = 0;
    state->dwWidth = static_cast<uint32_t>(m_format.biWidth);
    state->dwHeight = static_cast<uint32_t>(m_format.biHeight);
}

} // namespace wvideo
