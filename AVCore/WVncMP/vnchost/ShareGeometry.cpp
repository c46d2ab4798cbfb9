/*
 * Stateless integer arithmetic: a display is halved until it fits the share limits and then cut to
 * a 16 x 8 grid, and volumes are converted to percent and back.
 */
#include "vnchost/ShareGeometry.h"

#include <algorithm>

namespace vnchost
{

int32_t ScaleStep(int32_t width, int32_t height)
{
    int32_t step = 1;
    while (width > kMaxShareWidth || height > kMaxShareHeight)
    {
        width /= 2;
        height /= 2;
        step *= 2;
    }
    return step;
}

ShareRect ShareRectOfDisplay(int32_t displayWidth, int32_t displayHeight)
{
    const int32_t step = ScaleStep(displayWidth, displayHeight);
    const int32_t width = std::max(displayWidth / step, 0) & ~15;
    const int32_t height = std::max(displayHeight / step, 0) & ~7;
    return {0, 0, width, height};
}

ShareRect RoundShareRect(const ShareRect& rect)
{
    // Masking rounds towards minus infinity: a left of -5 becomes -16, not 0.
    return {rect.left & ~15, rect.top & ~7, rect.right & ~15, rect.bottom & ~7};
}

int32_t VolumeToPercent(int32_t volume)
{
    if (volume > 0)
        volume = 0;
    if (volume < -10000)
        return 0;
    // The division truncates: -4950 gives 50, which PercentToVolume turns into -5000.
    return std::min((volume + 10000) * 100 / 10000, 100);
}

int32_t PercentToVolume(int32_t percent)
{
    return percent * 10000 / 100 - 10000;
}

} // namespace vnchost
