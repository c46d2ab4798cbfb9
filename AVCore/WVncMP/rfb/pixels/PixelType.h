// Code written once as a template over the integer that holds one pixel, picked at run time by
// the connection's bits per pixel.
#pragma once

#include <cstdint>

namespace rfb {

// Calls f with a zero of the pixel type of 8, 16 or 32 bits per pixel and answers true; other
// depths call nothing and answer false.
template <typename F>
bool withPixelType(int bpp, F&& f)
{
    switch (bpp) {
    case 8:
        f(uint8_t{});
        return true;
    case 16:
        f(uint16_t{});
        return true;
    case 32:
        f(uint32_t{});
        return true;
    default:
        return false;
    }
}

} // namespace rfb
