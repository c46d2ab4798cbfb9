// Sizes of AMR-WB frames in the storage format of RFC 4867: a header byte (frame type in bits
// 6..3, quality in bit 2) followed by the frame's speech or comfort-noise bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace audio_filter {

// Bytes of the whole frame (header included) announced by its header byte, or 0 for the
// reserved frame types 10 to 13, which carry nothing a decoder can use.
size_t AmrWbStorageFrameSize(uint8_t header);
// Header byte an encoder writes for a speech mode (0..8) with the quality bit set.
constexpr uint8_t AmrWbHeader(int mode) { return static_cast<uint8_t>(mode * 8 + 4); }

} // namespace audio_filter
