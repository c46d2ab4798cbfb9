/*
 * Picks the capture size by walking a fixed ladder downwards from the rung StartingRung gives, and
 * falls back on the smallest size offered by area.
 */
#include "WVideo/capture/CaptureSizeMatch.h"

#include "WVideo/WVideoLog.h"

#include <algorithm>

namespace WVideo {

namespace {

// Largest first. StartingRung returns positions in this table counted from 1, so the two must
// change together.
constexpr platform::CameraSize kRungs[] = {{1280, 720}, {960, 540}, {640, 480}, {352, 288}, {320, 240}};
// The last rung when a camera lists no sizes at all.
constexpr platform::CameraSize kLowest{192, 144};

} // namespace

int StartingRung(int32_t w, int32_t h)
{
    // Each test asks whether the next smaller rung falls short in either direction: 800 x 600
    // exceeds 540 lines and gives 1, while 640 x 480 passes down to 480 > 288 and gives 3.
    if (h > 540 || w > 960)
        return 1;
    if (h > 480 || w > 640)
        return 2;
    if (h > 288 || w > 352)
        return 3;
    if (h > 240 || w > 320)
        return 4;
    return 5;
}

platform::CameraSize MatchCaptureSize(int32_t width, int32_t height, const std::vector<platform::CameraSize>& offered)
{
    WVIDEO_LOG("bCapture is true, capWidth is %d, capHeight is %d.\n", width, height);
    for (int rung = StartingRung(width, height); rung <= 5; ++rung) {
        const platform::CameraSize size = kRungs[rung - 1];
        const bool supported = std::find(offered.begin(), offered.end(), size) != offered.end();
        if (rung < 5)
            WVIDEO_LOG("Try capture size %d*%d, %s.\n", size.width, size.height,
                       supported ? "supported" : "not supported");
        if (supported)
            return size;
    }
    if (offered.empty())
        return kLowest;
    return *std::min_element(offered.begin(), offered.end(), [](const auto& a, const auto& b) {
        // Widened before multiplying, so a large size cannot overflow 32 bits.
        return static_cast<int64_t>(a.width) * a.height < static_cast<int64_t>(b.width) * b.height;
    });
}

} // namespace WVideo
