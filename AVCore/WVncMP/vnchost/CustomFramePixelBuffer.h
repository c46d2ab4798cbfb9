// The host's frame buffer: a rectangle of the screen, grabbed whole whenever the server asks for
// any region of it. Pixels are 32 bits, depth 24, little-endian true colour, red at shift 16,
// green 8, blue 0.
#pragma once

#include "WVncMP/rfb/pixels/PixelBuffer.h"

#include <cstdint>
#include <functional>

namespace vnchost
{

class CustomFramePixelBuffer : public rfb::ManagedPixelBuffer
{
public:
    // Grabs the rectangle (x, y, width, height) as width x height packed pixels; none on failure.
    using GrabFunction =
        std::function<const uint8_t*(int32_t x, int32_t y, int32_t width, int32_t height)>;

    static rfb::PixelFormat HostPixelFormat();

    CustomFramePixelBuffer(GrabFunction grab, int32_t x, int32_t y, int32_t width, int32_t height);

    // Ignores the region: the whole rectangle is grabbed. A failed grab keeps the old pixels.
    void grabRegion(const rfb::Region& region) override;

    // Grabs the whole rectangle; false when the grab failed.
    bool Grab();

    // While held, grabRegion does nothing: the host's connection grabs once per update itself
    // and holds the buffer while the server prepares that update, which would grab again.
    void SetGrabHeld(bool held) { m_grabHeld = held; }

private:
    GrabFunction m_grab;
    int32_t m_x;
    int32_t m_y;
    bool m_grabHeld = false;
};

} // namespace vnchost
