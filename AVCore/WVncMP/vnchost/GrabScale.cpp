/*
 * Produces the reduced picture in two passes over 32-bit pixels: Subsample fills the target from
 * the screen capture, then DrawCursor blends the pointer over the result. Both must get the same
 * step, or the cursor would land in the wrong place and at the wrong size. Neither allocates; they
 * write through views of memory the caller owns, and both raise a step below 1 to 1.
 */
#include "vnchost/GrabScale.h"

#include <algorithm>
#include <cstring>

namespace vnchost
{
namespace
{

int32_t FloorDiv(int32_t value, int32_t divisor)
{
    // Rounds towards minus infinity where plain division rounds towards zero. With divisor 2, -3
    // gives -((3 + 1) / 2) = -2, so a cursor hanging over the left or top edge keeps its even
    // spacing.
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

// With source 100, target 200 and alpha 128 this gives 100 + 200 * 127 / 255 = 199. The cap at 255
// keeps a source brighter than its alpha from wrapping round to a dark value.
uint8_t BlendChannel(uint32_t source, uint32_t target, uint32_t alpha)
{
    // source is premultiplied by alpha already.
    return static_cast<uint8_t>(std::min<uint32_t>(source + target * (255 - alpha) / 255, 255));
}

} // namespace

void Subsample(const ConstPixelView& source, int32_t step, const PixelView& target)
{
    step = std::max(step, 1);
    // Rounds up so that a last partial block still yields a pixel: 1081 rows at step 2 give 541,
    // the last read from row 1080.
    const int32_t rows = std::min(target.height, (source.height + step - 1) / step);
    const int32_t columns = std::min(target.width, (source.width + step - 1) / step);
    if (rows <= 0 || columns <= 0)
        return;
    for (int32_t row = 0; row < rows; ++row)
    {
        const uint8_t* from = source.data + static_cast<size_t>(row) * step * source.stride;
        uint8_t* to = target.data + static_cast<size_t>(row) * target.stride;
        if (step == 1)
        {
            // At step 1 the pixels are adjacent, so a whole row can be copied at once; only the
            // columns both views have are copied, never the padding.
            std::memcpy(to, from, static_cast<size_t>(columns) * 4);
            continue;
        }
        const auto* in = reinterpret_cast<const uint32_t*>(from);
        auto* out = reinterpret_cast<uint32_t*>(to);
        for (int32_t column = 0; column < columns; ++column)
            out[column] = in[static_cast<size_t>(column) * step];
    }
}

void DrawCursor(const platform::CursorImage& cursor, int32_t originX, int32_t originY, int32_t step,
                const PixelView& target)
{
    step = std::max(step, 1);
    if (cursor.width <= 0 || cursor.height <= 0 ||
        cursor.argb.size() < static_cast<size_t>(cursor.width) * static_cast<size_t>(cursor.height))
        return;
    // The cursor image's top-left on the screen, then in the target.
    const int32_t left = FloorDiv(cursor.x - cursor.xhot - originX, step);
    const int32_t top = FloorDiv(cursor.y - cursor.yhot - originY, step);
    const int32_t width = (cursor.width + step - 1) / step;
    const int32_t height = (cursor.height + step - 1) / step;
    // A negative top skips the rows above the target: with top -2 the loop starts at cursor row 2,
    // which lands on target row 0. Columns are clipped the same way.
    for (int32_t row = std::max(0, -top); row < height && top + row < target.height; ++row)
    {
        auto* out = reinterpret_cast<uint32_t*>(target.data +
                                                static_cast<size_t>(top + row) * target.stride);
        const uint32_t* in = cursor.argb.data() + static_cast<size_t>(row) * step * cursor.width;
        for (int32_t column = std::max(0, -left); column < width && left + column < target.width;
             ++column)
        {
            const uint32_t pixel = in[static_cast<size_t>(column) * step];
            const uint32_t alpha = pixel >> 24;
            if (alpha == 0)
                continue;
            uint32_t& dst = out[left + column];
            const uint8_t blue = BlendChannel(pixel & 0xFF, dst & 0xFF, alpha);
            const uint8_t green = BlendChannel((pixel >> 8) & 0xFF, (dst >> 8) & 0xFF, alpha);
            const uint8_t red = BlendChannel((pixel >> 16) & 0xFF, (dst >> 16) & 0xFF, alpha);
            // Keeps the target's unused top byte and replaces only the three colour channels.
            dst = (dst & 0xFF000000U) | (static_cast<uint32_t>(red) << 16) |
                  (static_cast<uint32_t>(green) << 8) | blue;
        }
    }
}

} // namespace vnchost
