#include "rfb/RREEncode.h"

#include "rdr/OutStream.h"
#include "rfb/RRESubrectSearch.h"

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
    for (long long i = 0; i < n; ++i) {
        int slot = 0;
        for (; slot < 4; ++slot) {
            if (count[slot] == 0) {
                value[slot] = pixels[i];
                count[slot] = 1;
                break;
            }
            if (value[slot] == pixels[i]) {
                ++count[slot];
                break;
            }
        }
        if (slot == 4)
            break;
    }
    int best = 0;
    for (int slot = 1; slot < 4; ++slot)
        if (count[slot] > count[best])
            best = slot;
    return value[best];
}

template <typename T>
int encodeRect(T* pixels, int w, int h, rdr::OutStream* os)
{
    // RRE pays off only while it stays below a quarter of the raw size at 32 bits per pixel
    // (the bound is one byte per pixel whatever the pixel size).
    const size_t bound = static_cast<size_t>(w) * static_cast<size_t>(h);
    constexpr size_t kSubrectBytes = sizeof(T) + 8;
    const T background = chooseBackground(pixels, static_cast<long long>(w) * h);
    os->writeBytes(&background, sizeof(T));

    size_t written = sizeof(T);
    int count = 0;
    uint8_t subrect[kSubrectBytes];
    for (int y = 0; y < h; ++y) {
        T* row = pixels + static_cast<size_t>(y) * w;
        for (int x = 0; x < w;) {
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
