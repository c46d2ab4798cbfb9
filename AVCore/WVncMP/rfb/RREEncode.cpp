#include "rfb/RREEncode.h"

#include "rdr/OutStream.h"
#include "rfb/RRESubrectSearch.h"

#include <cstddef>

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
    const size_t start = os->length();
    // RRE pays off only while it stays below a quarter of the raw size at 32 bits per pixel
    // (the bound is one byte per pixel whatever the pixel size).
    const size_t bound = start + static_cast<size_t>(w) * static_cast<size_t>(h);
    const T background = chooseBackground(pixels, static_cast<long long>(w) * h);
    os->writeBytes(&background, sizeof(T));

    int count = 0;
    for (int y = 0; y < h; ++y) {
        T* row = pixels + static_cast<size_t>(y) * w;
        for (int x = 0; x < w;) {
            if (row[x] == background) {
                ++x;
                continue;
            }
            const T c = row[x];
            const SubrectSize s = findSolidSubrect(pixels, w, h, x, y);
            os->writeBytes(&c, sizeof(T));
            os->writeU16(static_cast<uint16_t>(x));
            os->writeU16(static_cast<uint16_t>(y));
            os->writeU16(static_cast<uint16_t>(s.w));
            os->writeU16(static_cast<uint16_t>(s.h));
            ++count;
            if (os->length() > bound)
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
