// The pixel format a window's frame buffer keeps, derived from the bit count and compression of
// the format its render draws (plain RGB or bit fields), so the render can take the bytes as
// they are.
#pragma once

#include "WVncMP/rfb/pixels/PixelFormat.h"

#include <cstdint>

namespace vncview {

// 8 bits or less: a colour-mapped format of that depth. 15, 16, 24 and 32 bits of plain RGB
// (compression 0) or bit fields (3): little-endian true colour with the usual masks; anything
// else has no colour fields.
rfb::PixelFormat NativePixelFormat(int bitCount, uint32_t compression);

} // namespace vncview
