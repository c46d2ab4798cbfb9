// A cursor shape: pixels, a 1-bit visibility mask (rows of (width + 7) / 8 bytes, most
// significant bit first) and a hotspot.
#pragma once

#include "WVncMP/rfb/pixels/PixelBuffer.h"

namespace rfb {

class Cursor : public ManagedPixelBuffer
{
public:
    Cursor() = default;

    // Keeps the mask big enough for the new size (its contents are not kept).
    void setSize(int width, int height) override;

    // Shrinks the cursor to the bounding box of its visible pixels and its hotspot, moving
    // the hotspot along.
    void crop();

    uint8_t* mask() const { return m_pMask.get(); }
    int maskLen() const { return (m_nWidth + 7) / 8 * m_nHeight; }

    Point hotspot;

private:
    std::unique_ptr<uint8_t[]> m_pMask;
    size_t m_nMaskAllocated = 0;
};

} // namespace rfb
