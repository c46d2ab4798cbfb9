/*
 * Turns a QRectF into integer edges, adding in doubles first and truncating last: x 0.6 with width
 * 0.6 gives right 1, not 0.
 */
#include "bridge/converters/RectEdges.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

int32_t Truncate(double value)
{
    // std::clamp would let NaN through, and casting NaN or an out-of-range double to an integer is
    // undefined behaviour.
    if (std::isnan(value))
        return 0;
    const double clamped =
        std::clamp(value, static_cast<double>(std::numeric_limits<int32_t>::min()),
                   static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(clamped);
}

} // namespace

RectEdges TruncatedEdges(const QRectF& rect)
{
    return {Truncate(rect.x()), Truncate(rect.y()), Truncate(rect.x() + rect.width()),
            Truncate(rect.y() + rect.height())};
}
