// Which size a camera is opened at for a requested capture size: the fixed ladder of sizes
// from the largest the request needs downwards, the first the camera offers; the camera's
// smallest size when it offers none of them.
#pragma once

#include "platform/camera/Camera.h"

#include <vector>

namespace WVideo {

// The rung the ladder starts at for a request (1 = 1280 × 720 … 5 = 320 × 240).
int StartingRung(int32_t width, int32_t height);
// Logs each rung tried through the module log.
platform::CameraSize MatchCaptureSize(int32_t width, int32_t height, const std::vector<platform::CameraSize>& offered);

} // namespace WVideo
