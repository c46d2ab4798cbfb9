#include "WVncMP/view/CViewRenderView.h"

#include "WVncMP/view/VncViewFactory.h"
#include "log/Log.h"
#include "wbase/WClock.h"

#include <algorithm>
#include <cstring>

namespace vncview::view {

namespace {

// What the view draws: 32-bit plain RGB, memory order blue, green, red, ignored.
constexpr uint16_t kViewBitCount = 32;

// Half the band the image leaves free along one axis; a band of a single pixel is not worth
// a margin.
int Margin(int fittedLength, int viewLength)
{
    const int difference = fittedLength - viewLength;
    return difference < -1 ? difference / -2 : 0;
}

} // namespace

CViewRenderView::CViewRenderView(TickSource ticks)
    : m_ticks(ticks ? std::move(ticks) : TickSource(&WBASELIB::GetTickCount))
{
}

CViewRenderView::~CViewRenderView()
{
    Destroy();
}

bool CViewRenderView::Create(void* parent)
{
    Destroy();
    m_pParent = parent;
    m_createTick = m_ticks();
    // The output format is the view's even while the view is still missing, so the frame
    // buffer keeps the view's format and a view made again later shows the frame as it is.
    m_out.biSize = sizeof(BitmapInfoHeader);
    m_out.biPlanes = 1;
    m_out.biBitCount = kViewBitCount;
    m_out.biCompression = 0;
    return MakeView(parent);
}

bool CViewRenderView::MakeView(void* parent)
{
    m_view = CreateVncView(parent);
    if (!m_view) {
        KES_LOGT("CreateNativeWindow failed.");
        return false;
    }
    if (m_keyEvent || m_pointerEvent)
        m_view->SetCallbacks(m_keyEvent, m_pointerEvent);
    // A view made again gets the format it missed.
    if (m_in.biWidth > 0 && m_in.biHeight > 0)
        m_view->SetVideoFormat(m_in.biWidth, m_in.biHeight, m_in.biBitCount);
    Fit();
    return true;
}

void CViewRenderView::Destroy()
{
    m_in = {};
    m_out = {};
    m_dst = {};
    m_fitted = {};
    m_viewWidth = 0;
    m_viewHeight = 0;
    if (m_view) {
        m_view->Remove();
        m_view.reset();
    }
}

bool CViewRenderView::GetViewSize(int* width, int* height) const
{
    return m_view && m_view->GetViewSize(width, height);
}

bool CViewRenderView::Fit()
{
    const int w = m_in.biWidth, h = m_in.biHeight;
    int W = 0, H = 0;
    if (w <= 0 || h <= 0 || !GetViewSize(&W, &H))
        return false;
    tagRECT rect;
    if (static_cast<double>(H) / h > static_cast<double>(W) / w) {
        const int margin = Margin(static_cast<int>(static_cast<double>(W) / w * h), H);
        rect = {0, margin, W, H - margin};
    } else {
        const int margin = Margin(static_cast<int>(static_cast<double>(H) / h * w), W);
        rect = {margin, 0, W - margin, H};
    }
    m_dst = rect;
    m_fitted = rect;
    m_view->SetImageRect(rect);
    m_viewWidth = W;
    m_viewHeight = H;
    return true;
}

bool CViewRenderView::SetVideoFormat(const BitmapInfoHeader& format)
{
    if (format.biWidth == 0 || format.biHeight == 0) {
        KES_LOGT("CViewRenderMac::SetVideoFormat failed,invalid input format.");
        return false;
    }
    if (std::memcmp(&format, &m_in, sizeof(BitmapInfoHeader)) == 0) {
        KES_LOGT("CViewRenderMac::SetVideoFormat,format unchanged.");
        return true;
    }
    m_in = format;
    m_out.biWidth = m_in.biWidth;
    m_out.biHeight = m_in.biHeight;
    m_out.biSizeImage = static_cast<uint32_t>(m_out.biWidth) * static_cast<uint32_t>(m_out.biHeight) *
                        m_out.biBitCount / 8;
    if (m_view) {
        m_view->SetVideoFormat(m_in.biWidth, m_in.biHeight, m_in.biBitCount);
        int W = 0, H = 0;
        if (m_view->GetViewSize(&W, &H))
            m_dst = {0, 0, W, H};
        Fit();
        m_fitted = m_dst;
    }
    KES_LOGT("Set render video input format,width = %d,height = %d,bitcount = %d,compression = %u.",
             m_in.biWidth, m_in.biHeight, m_in.biBitCount, m_in.biCompression);
    return true;
}

void CViewRenderView::SetDstRect(const tagRECT& rect)
{
    KES_LOGT("SetDstRect: %d %d %d %d.", rect.left, rect.top, rect.right, rect.bottom);
    if (rect == m_dst)
        return;
    m_dst = rect;
    if (m_view)
        m_view->SetViewFrame(rect);
    Fit();
}

void CViewRenderView::SetCallbacks(VncView::KeyEventFn key, VncView::PointerEventFn pointer)
{
    m_keyEvent = key;
    m_pointerEvent = pointer;
    if (m_view)
        m_view->SetCallbacks(key, pointer);
}

void CViewRenderView::Render(const uint8_t* pixels, int width, int height, int strideBytes)
{
    if (!m_view && m_pParent) {
        if (m_ticks() - m_createTick >= kRecreateWindowMs)
            return;
        if (!MakeView(m_pParent))
            return;
    }
    if (!m_view || !pixels)
        return;
    int W = 0, H = 0;
    if (!m_view->GetViewSize(&W, &H))
        return;
    if (!((W == m_viewWidth && H == m_viewHeight) || Fit()))
        return;
    const int bytesPerPixel = m_in.biBitCount / 8;
    if (width != m_in.biWidth || height != m_in.biHeight || bytesPerPixel <= 0 ||
        strideBytes < width * bytesPerPixel)
        return;
    // The view keeps its own copy: the viewer thread goes on writing, and may replace, the
    // frame buffer while the main thread draws.
    auto frame = std::make_shared<ViewFrame>();
    frame->width = width;
    frame->height = height;
    frame->bytesPerPixel = bytesPerPixel;
    const size_t row = static_cast<size_t>(width) * bytesPerPixel;
    frame->pixels.resize(row * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(frame->pixels.data() + row * y, pixels + static_cast<size_t>(strideBytes) * y, row);
    m_view->Render(std::move(frame));
}

} // namespace vncview::view
