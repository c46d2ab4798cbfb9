#include "rfb/TightSmoothness.h"

#include <cstdlib>
#include <cstring>

namespace rfb {

namespace {

constexpr int kSampleWidth = 8;

// Calls visit(row, firstColumn) for each sample of 8 pixels: diagonals from the top-left
// corner, restarting one square further along the longer side. Answers the number of samples.
template <typename Visit>
long long forEachSample(int w, int h, Visit visit)
{
    long long samples = 0;
    int x = 0;
    int y = 0;
    while (y < h && x < w) {
        for (int d = 0; d < h - y && d < w - (kSampleWidth - 1) - x; ++d) {
            visit(y + d, x + d);
            ++samples;
        }
        if (w > h) {
            x += h;
            y = 0;
        } else {
            y += w;
            x = 0;
        }
    }
    return samples;
}

// The 24-bit colour verdict on a histogram of n neighbour pairs' component differences.
uint32_t averageError24(const long long hist[256], long long n)
{
    if (n == 0 || hist[0] * 33 / n >= 95)
        return 0;
    for (int c = 1; c < 8; ++c)
        if (hist[c] == 0 || hist[c] > 2 * hist[c - 1])
            return 0;
    long long sum = 0;
    for (int c = 1; c < 256; ++c)
        sum += hist[c] * c * c;
    return static_cast<uint32_t>(sum / (3 * n - hist[0]));
}

// Where red, green and blue sit among the bytes of a 32-bit pixel in memory; false when a
// component does not fill a byte of its own.
bool componentBytes(const TightColour& colour, int offset[3])
{
    const PixelFormat& pf = colour.pf();
    const int shifts[3] = {pf.redShift, pf.greenShift, pf.blueShift};
    for (int c = 0; c < 3; ++c) {
        if (shifts[c] % 8 != 0 || shifts[c] < 0 || shifts[c] > 24)
            return false;
        const uint32_t raw = colour.raw(255u << shifts[c]);
        uint8_t bytes[4];
        std::memcpy(bytes, &raw, 4);
        offset[c] = -1;
        for (int i = 0; i < 4; ++i)
            if (bytes[i] == 255)
                offset[c] = i;
        if (offset[c] < 0)
            return false;
    }
    return true;
}

// The 24-bit colour case with every component a byte of its own: the bytes are compared
// where they lie. Four histograms taken in turn, merged afterwards: neighbouring increments
// then rarely hit the same counter, so the loop does not wait on its own stores.
long long histogramOfBytes(const uint32_t* pixels, int w, int h, const int offset[3], long long hist[256])
{
    uint32_t split[4][256] = {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    const long long samples = forEachSample(w, h, [&](int y, int x) {
        const uint8_t* p = bytes + (static_cast<size_t>(y) * w + x) * 4;
        for (int c = 0; c < 3; ++c) {
            const uint8_t* q = p + offset[c];
            int left = q[0];
            for (int i = 1; i < kSampleWidth; ++i) {
                const int cur = q[i * 4];
                ++split[(i + c) & 3][std::abs(cur - left)];
                left = cur;
            }
        }
    });
    for (int c = 0; c < 256; ++c)
        hist[c] = static_cast<long long>(split[0][c]) + split[1][c] + split[2][c] + split[3][c];
    return samples;
}

template <typename T>
uint32_t averageError(const T* pixels, int w, int h, const TightColour& colour)
{
    long long hist[256] = {};
    const auto components = [&](int index, uint32_t c[3]) {
        const uint32_t v = colour.value(pixels[index]);
        c[0] = colour.red(v);
        c[1] = colour.green(v);
        c[2] = colour.blue(v);
    };

    if (colour.is24()) {
        int offset[3];
        if constexpr (sizeof(T) == 4) {
            if (componentBytes(colour, offset))
                return averageError24(
                    hist, histogramOfBytes(pixels, w, h, offset, hist) * (kSampleWidth - 1));
        }
        const long long samples = forEachSample(w, h, [&](int y, int x) {
            uint32_t left[3];
            uint32_t cur[3];
            components(y * w + x, left);
            for (int i = 1; i < kSampleWidth; ++i) {
                components(y * w + x + i, cur);
                for (int c = 0; c < 3; ++c) {
                    ++hist[std::abs(static_cast<int>(cur[c] & 255) - static_cast<int>(left[c] & 255))];
                    left[c] = cur[c];
                }
            }
        });
        return averageError24(hist, samples * (kSampleWidth - 1));
    }

    const long long rows = forEachSample(w, h, [&](int y, int x) {
        uint32_t left[3];
        uint32_t cur[3];
        components(y * w + x, left);
        for (int i = 1; i < kSampleWidth; ++i) {
            components(y * w + x + i, cur);
            int diff = 0;
            for (int c = 0; c < 3; ++c) {
                diff += std::abs(static_cast<int>(cur[c]) - static_cast<int>(left[c]));
                left[c] = cur[c];
            }
            ++hist[diff > 255 ? 255 : diff];
        }
    });
    const long long n = rows * (kSampleWidth - 1);
    if (n == 0 || (hist[0] + hist[1]) * 100 / n >= 90)
        return 0;
    if (hist[1] == 0 || hist[1] > 2 * hist[0])
        return 0;
    for (int c = 2; c < 8; ++c)
        if (hist[c] == 0 || hist[c] > 2 * hist[c - 1])
            return 0;
    long long sum = 0;
    for (int c = 1; c < 256; ++c)
        sum += hist[c] * c * c;
    return static_cast<uint32_t>(sum / (n - hist[0]));
}

} // namespace

uint32_t tightAverageError(const void* pixels, int w, int h, const TightColour& colour)
{
    if (colour.pf().bpp == 16)
        return averageError(static_cast<const uint16_t*>(pixels), w, h, colour);
    return averageError(static_cast<const uint32_t*>(pixels), w, h, colour);
}

bool tightIsSmooth(const void* pixels, int w, int h, const TightColour& colour, uint32_t limit)
{
    const int bpp = colour.pf().bpp;
    if ((bpp != 16 && bpp != 32) || w < 8 || h < 8 || w * h < 4096)
        return false;
    return tightAverageError(pixels, w, h, colour) < limit;
}

} // namespace rfb
