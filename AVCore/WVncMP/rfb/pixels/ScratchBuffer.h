// The pixel scratch buffer that message writers and readers lend to their encoders and
// decoders: grown on demand, never shrunk, old contents not kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rfb {

class ScratchBuffer
{
public:
    // A buffer of at least required pixels of bytesPerPixel bytes, and of up to requested
    // pixels when the ideal size (in bytes) allows. *nPixels (when given) receives the
    // capacity in pixels, held to the int range.
    uint8_t* get(int required, int requested, size_t idealBytes, int bytesPerPixel, int* nPixels);

private:
    std::unique_ptr<uint8_t[]> m_pData;
    size_t m_nSize = 0;
};

} // namespace rfb
