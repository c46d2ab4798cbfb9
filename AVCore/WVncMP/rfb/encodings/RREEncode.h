// RRE encoding routines: a background pixel and the solid sub-rectangles that cover every
// other pixel, written into a memory stream. One routine per pixel size.
#pragma once

#include <cstdint>

namespace rdr {
class OutStream;
}

namespace rfb {

// Each writes the background pixel and the sub-rectangles (pixel, x, y, width, height) of the
// w x h pixels (rows packed; the buffer is changed) to os and returns the number of
// sub-rectangles, or -1 as soon as the data would be more than w x h bytes (what was written
// to os is then of no use); the caller then sends the rectangle otherwise.
int RREEncodeRect8(uint8_t* pixels, int w, int h, rdr::OutStream* os);
int RREEncodeRect16(uint16_t* pixels, int w, int h, rdr::OutStream* os);
int RREEncodeRect32(uint32_t* pixels, int w, int h, rdr::OutStream* os);

} // namespace rfb
