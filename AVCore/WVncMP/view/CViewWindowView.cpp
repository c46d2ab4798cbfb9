#include "WVncMP/view/CViewWindowView.h"

#include "WVncMP/view/PixelBufferView.h"
#include "log/Log.h"

#include <shared_mutex>

namespace vncview::view {

namespace {

// The view calls plain functions without a context, so the window constructed last lends them
// its callback. Input calls hold the lock shared while they run; a window being destroyed takes
// it exclusively to withdraw its callback, so no call can reach a connection whose window is
// gone. The window is never destroyed on the main thread under the connection's send lock, so
// the two locks are never taken in the other order.
std::shared_mutex g_inputLock;
CViewWindow::Callback* g_inputCallback = nullptr;

template <typename Call>
void WithInputCallback(Call call)
{
    std::shared_lock<std::shared_mutex> guard(g_inputLock);
    if (g_inputCallback)
        call(*g_inputCallback);
}

} // namespace

CViewWindowView::CViewWindowView(Callback* callback, void* parent, CViewRenderView::TickSource ticks)
    : FrameWindow("CViewWindowMac", callback, parent, std::make_unique<PixelBufferView>()),
      m_render(std::move(ticks))
{
    {
        std::unique_lock<std::shared_mutex> guard(g_inputLock);
        g_inputCallback = callback;
    }
    KES_LOGT("Construct CViewWindowIOS object.");
}

CViewWindowView::~CViewWindowView()
{
    {
        std::unique_lock<std::shared_mutex> guard(g_inputLock);
        if (g_inputCallback == callback())
            g_inputCallback = nullptr;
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
