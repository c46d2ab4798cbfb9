/*
 * Hands out one reusable byte block, replaced by a larger one when a request outgrows it.
 */
#include "WVncMP/rfb/pixels/ScratchBuffer.h"

#include <algorithm>
#include <climits>

namespace rfb {

uint8_t* ScratchBuffer::get(int required, int requested, size_t idealBytes, int bytesPerPixel,
                            int* nPixels)
{
    const size_t b = static_cast<size_t>(std::max(1, bytesPerPixel));
    size_t want = std::min(idealBytes, static_cast<size_t>(std::max(0, requested)) * b);
    // The required size overrides the ideal one: 100 required pixels of 4 bytes give 400 bytes
    // even when idealBytes is 256.
    want = std::max(want, static_cast<size_t>(std::max(0, required)) * b);
    if (!m_pData || m_nSize < want) {
        // Never zero-sized, so callers always get a valid pointer.
        m_nSize = std::max(want, b);
        m_pData = std::make_unique_for_overwrite<uint8_t[]>(m_nSize);
    }
    // Reports the whole block's capacity, which may exceed this request.
    if (nPixels)
        *nPixels = static_cast<int>(std::min<size_t>(m_nSize / b, INT_MAX));
    return m_pData.get();
}

} // namespace rfb
