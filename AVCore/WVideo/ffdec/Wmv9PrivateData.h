// WMV9 frames from the sender carry the codec's private data in front: 'I', a 32-bit
// little-endian length (0..16) and that many bytes; any other first byte is one byte of
// padding. The decoder needs the private data before it can open.
#pragma once

#include <cstdint>

namespace FFMPEG_DEC {

struct Wmv9PrivateData
{
    static constexpr int32_t kMaxBytes = 16;
    uint8_t bytes[kMaxBytes] = {};
    int32_t length = 0;
};

struct Wmv9Prefix
{
    int32_t consumed = 0;  // bytes in front of the coded picture
    bool present = false;  // this frame carried private data
    bool changed = false;  // and it differs from what was stored
};

// Reads the prefix of one frame, updating stored. False for a frame too short for its prefix
// or a length outside 0..16; stored is then untouched.
bool ReadWmv9Prefix(const uint8_t* data, int32_t length, Wmv9PrivateData& stored, Wmv9Prefix* out);

} // namespace FFMPEG_DEC
