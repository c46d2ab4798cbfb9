// The arithmetic of what the host shares: the scale step that keeps the shared picture within
// 1920 x 1080, the share rectangle of a display, the rounding of a chosen rectangle, and the
// conversion between the caller's volume scale and the share-audio source's percentage.
#pragma once

#include <cstdint>

namespace vnchost
{

struct ShareRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    friend bool operator==(const ShareRect&, const ShareRect&) = default;
};

inline constexpr int32_t kMaxShareWidth = 1920;
inline constexpr int32_t kMaxShareHeight = 1080;

// 1, doubled for every halving of both sides needed until width <= 1920 and height <= 1080.
int32_t ScaleStep(int32_t width, int32_t height);

// (0, 0, w, h): the display halved by the scale step, w rounded down to a multiple of 16 and h to
// a multiple of 8.
ShareRect ShareRectOfDisplay(int32_t displayWidth, int32_t displayHeight);

// Left and right down to a multiple of 16, top and bottom down to a multiple of 8.
ShareRect RoundShareRect(const ShareRect& rect);

// The caller's volume (-10,000 silent .. 0 full) as a percentage 0..100; above 0 counts as 0.
int32_t VolumeToPercent(int32_t volume);
// A percentage back on the caller's scale.
int32_t PercentToVolume(int32_t percent);

} // namespace vnchost
