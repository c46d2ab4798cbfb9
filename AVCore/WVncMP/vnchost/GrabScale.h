// The pixel work of a grab: the screen picture reduced by the scale step (the top-left pixel of
// every step x step block) and the cursor drawn over it at its hotspot. Pixels are 32-bit
// B, G, R, X in memory (red shift 16, green 8, blue 0, little-endian). Rows are copied one by
// one with their own strides, so padded rows and partial widths are both safe.
#pragma once

#include "platform/x11/CursorSource.h"

#include <cstdint>

namespace vnchost
{

struct PixelView
{
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0; // bytes from one row to the next
};

struct ConstPixelView
{
    const uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

// Fills target with every step-th pixel of every step-th row of source; the part of target that
// source does not reach is left as it is. step is at least 1.
void Subsample(const ConstPixelView& source, int32_t step, const PixelView& target);

// Blends the cursor, reduced by the same step, into target, whose pixel (0, 0) is the screen's
// (originX, originY). Parts outside target are clipped.
void DrawCursor(const platform::CursorImage& cursor, int32_t originX, int32_t originY, int32_t step,
                const PixelView& target);

} // namespace vnchost
