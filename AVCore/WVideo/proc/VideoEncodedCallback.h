// How encoded frames leave a video processor: header and bit stream in one block, valid for
// the duration of the call, on the encoder thread.
#pragma once

#include <cstdint>

namespace WVideo {

using VideoEncodedCallback = void (*)(void* user, const uint8_t* data, uint32_t length, bool keyFrame);

} // namespace WVideo
