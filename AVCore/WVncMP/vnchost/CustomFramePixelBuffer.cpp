/*
 * Fetches the configured screen rectangle through a callback and writes it into the base class's
 * buffer. Grab does the work, and grabRegion reaches it only while the buffer is not held. An
 * empty rectangle, a missing callback or a null result ends the grab before the buffer is touched.
 */
#include "vnchost/CustomFramePixelBuffer.h"

#include "WVncMP/rfb/Rect.h"

namespace vnchost
{

rfb::PixelFormat CustomFramePixelBuffer::HostPixelFormat()
{
    return rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0);
}

CustomFramePixelBuffer::CustomFramePixelBuffer(GrabFunction grab, int32_t x, int32_t y,
                                               int32_t width, int32_t height)
    : rfb::ManagedPixelBuffer(HostPixelFormat(), width, height), m_grab(std::move(grab)), m_x(x),
      m_y(y)
{
}

void CustomFramePixelBuffer::grabRegion(const rfb::Region&)
{
    if (!m_grabHeld)
        Grab();
}

bool CustomFramePixelBuffer::Grab()
{
    const int width = getRect().width();
    const int height = getRect().height();
    if (!m_grab || width <= 0 || height <= 0)
        return false;
    const uint8_t* pixels = m_grab(m_x, m_y, width, height);
    if (!pixels)
        return false;
    // The stride counts pixels, not bytes: the callback's rows are packed, so it equals the width.
    imageRect(rfb::Rect(0, 0, width, height), pixels, width);
    return true;
}

} // namespace vnchost
