// What a render reports of itself (GetState) and the notification a render sends when the
// format of its pictures is known or changes.
#pragma once

#include <cstdint>

struct RenderState
{
    int32_t nFrameRate;  // frames per second arriving
    int32_t nBitrate;    // bits per second arriving (coded renders)
    int32_t nEncoderID;  // codec of the stream (coded renders)
    uint32_t dwWidth;
    uint32_t dwHeight;
};

// The message a render sends through its notify record (mode 5: the function is called with
// the record's message id, this value as P1, the render id as P2, 0 and the user pointer).
inline constexpr uint32_t RENDER_NOTIFY_FORMAT = 0x1001;
