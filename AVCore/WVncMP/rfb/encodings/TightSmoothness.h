// How photograph-like a many-coloured Tight sub-rectangle is, judged from short diagonal
// samples of neighbour differences rather than from the whole area. Smooth areas go as JPEG.
#pragma once

#include "WVncMP/rfb/encodings/TightColour.h"

#include <cstdint>

namespace rfb {

// Average squared neighbour difference of the w x h pixels (rows packed, raw pixels of 16 or
// 32 bits); 0 when the differences do not look like a photograph's (mostly equal
// neighbours, or a histogram that does not fall off steadily).
uint32_t tightAverageError(const void* pixels, int w, int h, const TightColour& colour);

// Whether the area should go as JPEG: never for 8-bit pixels or areas under 8 x 8 or 4,096
// pixels; else an average error below the limit (an error of 0 included).
bool tightIsSmooth(const void* pixels, int w, int h, const TightColour& colour, uint32_t limit);

} // namespace rfb
