// How encoded frames leave a video processor: header and bit stream in one block, valid for
// the duration of the call, on the encoder thread; and how its processed raw pictures do.
#pragma once

#include "WVideo/image/BitmapInfoHeader.h"

#include <cstdint>

namespace WVideo {

using VideoEncodedCallback = void (*)(void* user, const uint8_t* data, uint32_t length, bool keyFrame);

// Called on the processing thread with every processed picture (planar 4:2:0 at the processed
// size), before scaling.
using VideoRawCallback = void (*)(void* user, const BitmapInfoHeader* format, const uint8_t* data,
                                  uint32_t length);

} // namespace WVideo
