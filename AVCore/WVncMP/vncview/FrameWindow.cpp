/*
 * Feeds the server's formats, sizes, cursor shapes and drawing into one pixel buffer and passes
 * what concerns the view on to the concrete window. The buffer takes a new size at once, while the
 * view gets its size and rectangle when the first fill, image or copy creates it. From then on the
 * same setters reach the view directly, and reporting and presenting, which do nothing earlier,
 * take effect.
 */
#include "WVncMP/vncview/FrameWindow.h"

#include "WVncMP/vncview/NativePixelFormat.h"
#include "log/Log.h"

#include <cstring>

namespace vncview {

uint32_t PackSize(int width, int height)
{
    // 1920 x 1080 gives 0x07800438.
    return (static_cast<uint32_t>(width) & 0xFFFF) << 16 | (static_cast<uint32_t>(height) & 0xFFFF);
}

FrameWindow::FrameWindow(const char* name, Callback* callback, void* parent,
                         std::unique_ptr<ViewerPixelBuffer> frame)
    : m_name(name), m_pCallback(callback), m_pParent(parent), m_frame(std::move(frame))
{
}

FrameWindow::~FrameWindow() = default;

rfb::PixelFormat FrameWindow::getNativePF()
{
    int bitCount = 0;
    uint32_t compression = 0;
    ViewFormat(&bitCount, &compression);
    return NativePixelFormat(bitCount, compression);
}

void FrameWindow::setServerPF(const rfb::PixelFormat& pf)
{
    // A cursor kept in the old format would be read at the wrong size.
    if (!SamePixelFormat(pf, m_frame->getInPF()))
        m_cursor.setSize(0, 0);
    // Without a view only the input format is stored; EnsureCreated pairs it with the native
    // format later.
    if (m_bCreated)
        m_frame->setPF(pf, getNativePF());
    else
        m_frame->setInPF(pf);
}

void FrameWindow::setSize(int width, int height)
{
    KES_LOGT("%s::setSize,w = %d,h = %d.", m_name, width, height);
    m_frame->setSize(width, height);
    if (m_bCreated) {
        ResizeView(width, height);
    } else {
        m_pendingWidth = width;
        m_pendingHeight = height;
    }
}

void FrameWindow::setColourMapEntries(int first, int count, const uint16_t* rgbs)
{
    m_frame->setColourMapEntries(first, count, rgbs);
}

void FrameWindow::setCursor(int width, int height, const rfb::Point& hotspot, const void* pixels,
                            const void* mask)
{
    m_cursor.hotspot = hotspot;
    const rfb::PixelFormat& in = m_frame->getInPF();
    if (in.bpp != 8 && in.bpp != 16 && in.bpp != 32) {
        m_cursor.setSize(0, 0);
        return;
    }
    m_cursor.setPF(in);
    m_cursor.setSize(width, height);
    if (width > 0 && height > 0) {
        // The caller must supply width * height pixels in the buffer's input format: 32 x 32 at 16
        // bpp is 2048 bytes.
        std::memcpy(m_cursor.data(), pixels, static_cast<size_t>(width) * height * (in.bpp / 8));
        std::memcpy(m_cursor.mask(), mask, static_cast<size_t>(m_cursor.maskLen()));
    }
    m_cursor.crop();
}

void FrameWindow::EnsureCreated()
{
    if (m_bCreated)
        return;
    // Set before CreateView, so a setSize or setRect made during creation goes to the view and a
    // drawing call does not start a second creation.
    m_bCreated = true;
    CreateView(m_pendingWidth, m_pendingHeight, m_pendingRect);
    m_frame->setPF(m_frame->getInPF(), getNativePF());
}

void FrameWindow::fillRect(const rfb::Rect& r, uint32_t pixel)
{
    EnsureCreated();
    m_frame->fillRect(r, pixel);
}

void FrameWindow::imageRect(const rfb::Rect& r, const void* pixels)
{
    EnsureCreated();
    m_frame->imageRect(r, pixels, 0);
}

void FrameWindow::copyRect(const rfb::Rect& r, int srcX, int srcY)
{
    EnsureCreated();
    // The buffer takes the move as an offset, not a source corner: a copy to (100, 50) from (80,
    // 50) passes (20, 0).
    m_frame->copyRect(r, rfb::Point(r.tl.x - srcX, r.tl.y - srcY));
}

void FrameWindow::setRect(const tagRECT& rect)
{
    if (m_bCreated)
        SetViewRect(rect);
    else
        m_pendingRect = rect;
}

tagRECT FrameWindow::getRect()
{
    return m_bCreated ? ViewRect() : m_pendingRect;
}

bool FrameWindow::View(uint32_t* drawing, uint32_t* desktop)
{
    if (!m_bCreated)
        return false;
    const tagRECT rect = ViewRect();
    if (rect == m_lastReported)
        return false;
    // On failure m_lastReported stays as it was, so the next call tries the same rectangle again.
    if (!ViewSizes(rect, drawing, desktop))
        return false;
    m_lastReported = rect;
    return true;
}

void FrameWindow::present()
{
    if (m_bCreated)
        PresentFrame();
}

} // namespace vncview
