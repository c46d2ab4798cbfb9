// Every length is checked against the frame before a byte of it is read: the frame comes from
// a remote sender.
#include "WVideo/ffdec/Wmv9PrivateData.h"

#include <cstring>

namespace FFMPEG_DEC {

// Splits the private data, if there is any, off the front of a frame and compares it with the copy
// in stored, which is overwritten only when the two differ. The result tells the caller where the
// picture starts and whether the data changed.
bool ReadWmv9Prefix(const uint8_t* data, int32_t length, Wmv9PrivateData& stored, Wmv9Prefix* out)
{
    *out = Wmv9Prefix{};
    if (!data || length < 1)
        return false;
    if (data[0] != 'I') {
        out->consumed = 1;
        return true;
    }
    if (length < 5)
        return false;
    const uint32_t raw = static_cast<uint32_t>(data[1]) | (static_cast<uint32_t>(data[2]) << 8) |
                         (static_cast<uint32_t>(data[3]) << 16) |
                         (static_cast<uint32_t>(data[4]) << 24);
    const auto n = static_cast<int32_t>(raw);
    // A raw length of 0x80000000 or more is negative after the cast and refused here. With n = 4
    // the frame needs at least 9 bytes.
    if (n < 0 || n > Wmv9PrivateData::kMaxBytes || length - 5 < n)
        return false;
    const uint8_t* bytes = data + 5;
    // Bytes are compared only at equal lengths. A zero length against an empty store is present
    // but not changed.
    if (n != stored.length) {
        stored.length = n;
        std::memcpy(stored.bytes, bytes, static_cast<size_t>(n));
        out->changed = true;
    } else if (n > 0 && std::memcmp(stored.bytes, bytes, static_cast<size_t>(n)) != 0) {
        std::memcpy(stored.bytes, bytes, static_cast<size_t>(n));
        out->changed = true;
    }
    out->present = true;
    out->consumed = 5 + n;
    return true;
}

} // namespace FFMPEG_DEC
