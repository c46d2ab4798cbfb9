// A rectangle of the windows (origin and size in points, doubles) as the edges the core's
// records hold: left x, top y, right x + width, bottom y + height, each truncated toward zero to
// a 32-bit integer; outside the 32-bit range the nearest end of it, NaN as 0.
#pragma once

#include <QRectF>

#include <cstdint>

struct RectEdges
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

RectEdges TruncatedEdges(const QRectF& rect);
