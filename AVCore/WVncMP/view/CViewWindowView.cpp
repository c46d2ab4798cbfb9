#include "WVncMP/view/CViewWindowView.h"

#include "WVncMP/view/PixelBufferView.h"
#include "log/Log.h"

#include <condition_variable>
#include <mutex>

namespace vncview::view {

namespace {

// The view calls plain functions without a context, so the window constructed last lends them
// its callback. An input call counts itself under the lock, then calls the connection outside
// it; a window being destroyed withdraws its callback and waits until no call runs, so no call
// can reach a connection whose window is gone. The connection's send lock is never taken under
// this lock: a window is made on the viewer thread while the handshake holds the send lock,
// and an input call waits for the send lock, so holding this lock across the call could
// deadlock the two. A window is never destroyed under the send lock.
std::mutex g_inputLock;
std::condition_variable g_inputIdle;
CViewWindow::Callback* g_inputCallback = nullptr;
int g_inputCalls = 0;

template <typename Call>
void WithInputCallback(Call call)
{
    CViewWindow::Callback* callback = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_inputLock);
        callback = g_inputCallback;
        if (!callback)
            return;
        ++g_inputCalls;
    }
    // Counted out even when the call throws, or the window's destruction would wait forever.
    struct Done
    {
        ~Done()
        {
            {
                std::lock_guard<std::mutex> guard(g_inputLock);
                --g_inputCalls;
            }
            g_inputIdle.notify_all();
        }
    } done;
    call(*callback);
}

} // namespace

CViewWindowView::CViewWindowView(Callback* callback, void* parent, CViewRenderView::TickSource ticks)
    : FrameWindow("CViewWindowMac", callback, parent, std::make_unique<PixelBufferView>()),
      m_render(std::move(ticks))
{
    {
        std::lock_guard<std::mutex> guard(g_inputLock);
        g_inputCallback = callback;
    }
    KES_LOGT("Construct CViewWindowIOS object.");
}

CViewWindowView::~CViewWindowView()
{
    {
        std::unique_lock<std::mutex> guard(g_inputLock);
        if (g_inputCallback == callback())
            g_inputCallback = nullptr;
        g_inputIdle.wait(guard, [] { return g_inputCalls == 0; });
    }
    m_render.Destroy();
    KES_LOGT("Deconstruct CViewWindowMac object.");
}

void CViewWindowView::skeyEventcb(uint32_t key, bool down)
{
    WithInputCallback([&](Callback& cb) { cb.keyEvent(key, down); });
}

void CViewWindowView::spointerEventcb(int32_t x, int32_t y, int32_t buttonMask)
{
    WithInputCallback([&](Callback& cb) { cb.pointerEvent(rfb::Point(x, y), buttonMask); });
}

void CViewWindowView::srequestUpdatecb()
{
    WithInputCallback([](Callback& cb) { cb.requestUpdate(); });
}

void CViewWindowView::ViewFormat(int* bitCount, uint32_t* compression)
{
    const BitmapInfoHeader out = m_render.GetOutputFormat();
    *bitCount = out.biBitCount;
    *compression = out.biCompression;
}

void CViewWindowView::SetRenderSize(int width, int height)
{
    BitmapInfoHeader out = m_render.GetOutputFormat();
    out.biWidth = width;
    out.biHeight = height;
    out.biSizeImage = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * out.biBitCount / 8;
    m_render.SetVideoFormat(out);
}

void CViewWindowView::CreateView(int width, int height, const tagRECT& rect)
{
    m_render.Create(parent());
    m_render.SetCallbacks(&skeyEventcb, &spointerEventcb);
    SetRenderSize(width, height);
    m_render.SetDstRect(rect);
}

void CViewWindowView::ResizeView(int width, int height)
{
    SetRenderSize(width, height);
}

void CViewWindowView::SetViewRect(const tagRECT& rect)
{
    m_render.SetDstRect(rect);
    if (hasPixels())
        RenderFrame();
}

void CViewWindowView::getImageSize(int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (created())
        m_render.GetViewSize(width, height);
}

bool CViewWindowView::ViewSizes(const tagRECT& rect, uint32_t* drawing, uint32_t* desktop)
{
    int W = 0, H = 0;
    if (!m_render.GetViewSize(&W, &H))
        return false;
    const BitmapInfoHeader out = m_render.GetOutputFormat();
    *drawing = PackSize(W, H);
    *desktop = PackSize(out.biWidth, out.biHeight);
    KES_LOGT("CViewWindowMac::View Size Changed,w = %d %d,h = %d %d.", rect.right - rect.left, W,
             rect.bottom - rect.top, H);
    return true;
}

void CViewWindowView::PresentFrame()
{
    RenderFrame();
}

void CViewWindowView::RenderFrame()
{
    const ViewerPixelBuffer& fb = frame();
    const uint8_t* pixels = fb.data();
    if (!pixels)
        return;
    m_render.Render(pixels, fb.width(), fb.height(), fb.getStride() * (fb.getPF().bpp / 8));
}

} // namespace vncview::view
