#include "WVncMP/rfb/encodings/RREEncode.h"

#include "WVncMP/rdr/OutStream.h"
#include "WVncMP/rfb/encodings/RRESubrectSearch.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace rfb {

namespace {

// The most frequent of the first four distinct colours; the scan stops at a fifth one, so a
// colour that dominates only later in the rectangle is not seen. Ties go to the earlier slot.
template <typename T>
T chooseBackground(const T* pixels, long long n)
{
    T value[4] = {};
    long long count[4] = {};
    int used = 0;
    // Blocks whose pixels are all among the colours already met are counted without
    // branches; a block with a new colour is walked pixel by pixel.
    constexpr long long kBlock = 256;
    bool fifth = false;
    for (long long start = 0; start < n && !fifth; start += kBlock) {
        const long long end = std::min(n, start + kBlock);
        long long blockCount[4] = {};
        for (int slot = 0; slot < used; ++slot) {
            const T v = value[slot];
            long long c = 0;
            for (long long i = start; i < end; ++i)
                c += pixels[i] == v;
            blockCount[slot] = c;
        }
        if (blockCount[0] + blockCount[1] + blockCount[2] + blockCount[3] == end - start) {
            for (int slot = 0; slot < used; ++slot)
                count[slot] += blockCount[slot];
            continue;
        }
        for (long long i = start; i < end && !fifth; ++i) {
            int slot = 0;
            while (slot < used && value[slot] != pixels[i])
                ++slot;
            if (slot == 4) {
                fifth = true;
            } else {
                if (slot == used)
                    value[used++] = pixels[i];
                ++count[slot];
            }
        }
    }
    int best = 0;
    for (int slot = 1; slot < 4; ++slot)
        if (count[slot] > count[best])
            best = slot;
    return value[best];
}

// Whether the sub-rectangles certainly pass maxCount. A pixel that is not background and
// differs from both its left and its upper neighbour can only be the top-left corner of the
// sub-rectangle that covers it, and every sub-rectangle has one such corner, so these pixels
// count sub-rectangles from below. One pass answers for large busy rectangles what the search
// would find only after most of its work.
template <typename T>
bool certainlyTooMany(const T* pixels, int w, int h, T background, size_t maxCount)
{
    size_t corners = 0;
    for (int y = 0; y < h; ++y) {
        const T* row = pixels + static_cast<size_t>(y) * w;
        const T* above = y > 0 ? row - w : row;
        // The first row has no upper neighbour and the first column no left one.
        const bool top = y == 0;
        corners += row[0] != background && (top || above[0] != row[0]);
        for (int x = 1; x < w; ++x) {
            const T p = row[x];
            corners += static_cast<size_t>((p != background) & (row[x - 1] != p) &
                                           (top | (above[x] != p)));
        }
        if (corners > maxCount)
            return true;
    }
    return false;
}

template <typename T>
int encodeRect(T* pixels, int w, int h, rdr::OutStream* os)
{
    // RRE pays off only while it stays below a quarter of the raw size at 32 bits per pixel
    // (the bound is one byte per pixel whatever the pixel size).
    const size_t bound = static_cast<size_t>(w) * static_cast<size_t>(h);
    constexpr size_t kSubrectBytes = sizeof(T) + 8;
    const T background = chooseBackground(pixels, static_cast<long long>(w) * h);
    // The search gives up once a sub-rectangle takes the data past the bound.
    const size_t maxCount = bound >= sizeof(T) ? (bound - sizeof(T)) / kSubrectBytes : 0;
    if (certainlyTooMany(pixels, w, h, background, maxCount))
        return -1;
    os->writeBytes(&background, sizeof(T));

    size_t written = sizeof(T);
    int count = 0;
    uint8_t subrect[kSubrectBytes];
    for (int y = 0; y < h; ++y) {
        T* row = pixels + static_cast<size_t>(y) * w;
        for (int x = 0; x < w;) {
            // Stretches of background are passed eight pixels at a time.
            if (x + 8 <= w) {
                T diff = 0;
                for (int i = 0; i < 8; ++i)
                    diff |= static_cast<T>(row[x + i] ^ background);
                if (diff == 0) {
                    x += 8;
                    continue;
                }
            }
            if (row[x] == background) {
                ++x;
                continue;
            }
            const T c = row[x];
            const SubrectSize s = findSolidSubrect(pixels, w, h, x, y);
            // Pixel in memory order, then x, y, width and height big-endian.
            std::memcpy(subrect, &c, sizeof(T));
            const uint16_t fields[4] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                        static_cast<uint16_t>(s.w), static_cast<uint16_t>(s.h)};
            for (int i = 0; i < 4; ++i) {
                subrect[sizeof(T) + 2 * i] = static_cast<uint8_t>(fields[i] >> 8);
                subrect[sizeof(T) + 2 * i + 1] = static_cast<uint8_t>(fields[i]);
            }
            os->writeBytes(subrect, kSubrectBytes);
            ++count;
            written += kSubrectBytes;
            if (written > bound)
                return -1;
            clearSubrectBelow(pixels, w, x, y, s, background);
            x += s.w;
        }
    }
    return count;
}

} // namespace

int RREEncodeRect8(uint8_t* pixels, int w, int h, rdr::OutStream* os)
{
    return encodeRect(pixels, w, h, os);
}

int RREEncodeRect16(uint16_t* pixels, int w, int h, rdr::OutStream* os)
{
    return encodeRect(pixels, w, h, os);
}

int RREEncodeRect32(uint32_t* pixels, int w, int h, rdr::OutStream* os)
{
    return encodeRect(pixels, w, h, os);
}

} // namespace rfb
