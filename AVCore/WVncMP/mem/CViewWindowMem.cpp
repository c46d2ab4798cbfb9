/*
 * Connects the frame window base, which holds the pixels, to a render that delivers them to a sink
 * instead of a screen. Creating or resizing the view gives the render a format of the new size,
 * and PresentFrame then passes it the base's buffer. A new rectangle or parent presents the
 * current frame again, provided there are pixels to show.
 */
#include "WVncMP/mem/CViewWindowMem.h"

#include "WVncMP/mem/PixerBufferMem.h"
#include "log/Log.h"

namespace vncview::mem {

// The base takes ownership of the pixel buffer made here.
CViewWindowMem::CViewWindowMem(Callback* callback, void* parent, IVncFrameSink* sink)
    : FrameWindow("CViewWindowMem", callback, parent, std::make_unique<PixerBufferMem>()), m_pSink(sink)
{
    KES_LOGT("Construct CViewWindowMem object.");
}

CViewWindowMem::~CViewWindowMem()
{
    KES_LOGT("Deconstruct CViewWindowMem object.");
}

void CViewWindowMem::ViewFormat(int* bitCount, uint32_t* compression)
{
    // The size is irrelevant here, since only the depth and compression are read from the format.
    const BitmapInfoHeader format = CVncVideoRenderMem::WindowFormat(0, 0);
    *bitCount = format.biBitCount;
    *compression = format.biCompression;
}

void CViewWindowMem::CreateView(int width, int height, const tagRECT&)
{
    m_render.Init(parent());
    m_render.SetVideoFormat(CVncVideoRenderMem::WindowFormat(width, height));
}

void CViewWindowMem::ResizeView(int width, int height)
{
    m_render.SetVideoFormat(CVncVideoRenderMem::WindowFormat(width, height));
}

void CViewWindowMem::SetViewRect(const tagRECT&)
{
    // The memory window draws the whole frame whatever the rectangle: it only shows the
    // current frame again.
    if (hasPixels())
        PresentFrame();
}

tagRECT CViewWindowMem::ViewRect()
{
    const rfb::Rect r = m_render.GetRect();
    return tagRECT{r.tl.x, r.tl.y, r.br.x, r.br.y};
}

void CViewWindowMem::setParent(void* parent)
{
    // Setting the same parent again returns early, so the sink does not get a repeated frame.
    if (parent == this->parent())
        return;
    setParentPointer(parent);
    m_render.SetParent(parent);
    // Before the view exists, the new parent is only recorded.
    if (created() && hasPixels())
        PresentFrame();
}

void CViewWindowMem::getImageSize(int* width, int* height)
{
    *width = 0;
    *height = 0;
    // Until the view is created, the caller gets 0 x 0.
    if (created())
        m_render.GetSize(width, height);
}

bool CViewWindowMem::ViewSizes(const tagRECT& rect, uint32_t* drawing, uint32_t* desktop)
{
    int width = 0, height = 0;
    m_render.GetSize(&width, &height);
    const int rectWidth = rect.right - rect.left, rectHeight = rect.bottom - rect.top;
    *drawing = PackSize(width, height);
    *desktop = PackSize(rectWidth, rectHeight);
    KES_LOGT("CViewWindowMem::View Size Changed,w = %d %d,h = %d %d.", width, rectWidth, height, rectHeight);
    return true;
}

// Reads the base's buffer directly, so the callers in this class check hasPixels first.
void CViewWindowMem::PresentFrame()
{
    m_render.Render(frame().data(), m_pSink);
}

} // namespace vncview::mem
