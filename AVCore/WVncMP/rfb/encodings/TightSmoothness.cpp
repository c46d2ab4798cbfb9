#include "WVncMP/rfb/encodings/TightSmoothness.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rfb {

namespace {

constexpr int kSampleWidth = 8;

// Calls visit(row, firstColumn) for each sample of 8 pixels: diagonals from the top-left
// corner, restarting one square further along the longer side. Answers the number of samples.
// Only the set of samples matters, not their order, so they are visited row by row: walking a
// diagonal would touch a new row, far from the last in memory, for every sample.
template <typename Visit>
long long forEachSample(int w, int h, Visit visit)
{
    long long samples = 0;
    const int lastStart = w - (kSampleWidth - 1);
    if (lastStart <= 0)
        return 0;
    if (w > h) {
        // Squares side by side: row y holds the y-th sample of each square.
        for (int y = 0; y < h; ++y)
            for (int x = y; x < lastStart; x += h) {
                visit(y, x);
                ++samples;
            }
    } else {
        // Squares one below the other: a row holds at most one sample.
        for (int y = 0; y < h; ++y) {
            const int d = y % w;
            if (d < lastStart) {
                visit(y, d);
                ++samples;
            }
        }
    }
    return samples;
}

// The 24-bit colour verdict from the counts of component differences 0 to 7, the sum of the
// squares of all of them and the number n of neighbour pairs.
uint32_t averageError24(const long long small[8], long long squares, long long n)
{
    if (n == 0 || small[0] * 33 / n >= 95)
        return 0;
    for (int c = 1; c < 8; ++c)
        if (small[c] == 0 || small[c] > 2 * small[c - 1])
            return 0;
    return static_cast<uint32_t>(squares / (3 * n - small[0]));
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
// where they lie, and only what the verdict needs is gathered: the counts of differences 0 to
// kCounted - 1 and the sum of squares. Answers the number of samples.
template <int kCounted>
long long byteDifferences(const uint32_t* pixels, int w, int h, const int offset[3],
                          long long small[8], long long* squares)
{
    static_assert(kCounted >= 1 && kCounted <= 8);
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
#if defined(__SSE2__)
    // One sample is 8 pixels, 32 bytes: pairs (0,1) to (3,4) from the first 16 bytes and the
    // next pixel's, pairs (4,5) to (6,7) from bytes 12 to 31, whose first pair repeats (3,4).
    // Lanes that hold no colour byte, or repeat a pair, are masked out.
    alignas(16) uint8_t laneMask[2][16] = {};
    for (int lane = 0; lane < 16; ++lane)
        for (int c = 0; c < 3; ++c)
            if (lane % 4 == offset[c]) {
                laneMask[0][lane] = 0xFF;
                laneMask[1][lane] = lane >= 4 ? 0xFF : 0;
            }
    const __m128i mask0 = _mm_load_si128(reinterpret_cast<const __m128i*>(laneMask[0]));
    const __m128i mask1 = _mm_load_si128(reinterpret_cast<const __m128i*>(laneMask[1]));
    const __m128i ones = _mm_set1_epi8(-1);
    const __m128i zero = _mm_setzero_si128();
    // Byte counters gain at most 2 a sample and 32-bit square sums at most 520,200 a lane:
    // both are emptied into the totals well before they could overflow.
    constexpr int kFlushEvery = 120;
    __m128i count[8];
    __m128i squareSum = zero;
    for (__m128i& c : count)
        c = zero;
    int pending = 0;
    const auto flush = [&] {
        for (int v = 0; v < kCounted; ++v) {
            const __m128i sums = _mm_sad_epu8(count[v], zero);
            small[v] += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
            count[v] = zero;
        }
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), squareSum);
        *squares += static_cast<long long>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
        squareSum = zero;
        pending = 0;
    };
    const auto differences = [](const uint8_t* a, const uint8_t* b) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        return _mm_sub_epi8(_mm_max_epu8(x, y), _mm_min_epu8(x, y));
    };
    const long long samples = forEachSample(w, h, [&](int y, int x) {
        const uint8_t* p = bytes + (static_cast<size_t>(y) * w + x) * 4;
        const __m128i d0 = differences(p, p + 4);
        const __m128i d1 = differences(p + 12, p + 16);
        // Masked-out lanes read 255 for counting (never 0 to 7) and 0 for squaring.
        const __m128i c0 = _mm_or_si128(d0, _mm_xor_si128(mask0, ones));
        const __m128i c1 = _mm_or_si128(d1, _mm_xor_si128(mask1, ones));
        for (int v = 0; v < kCounted; ++v) {
            const __m128i value = _mm_set1_epi8(static_cast<char>(v));
            count[v] = _mm_sub_epi8(count[v], _mm_cmpeq_epi8(c0, value));
            count[v] = _mm_sub_epi8(count[v], _mm_cmpeq_epi8(c1, value));
        }
        const __m128i s0 = _mm_and_si128(d0, mask0);
        const __m128i s1 = _mm_and_si128(d1, mask1);
        const __m128i lo0 = _mm_unpacklo_epi8(s0, zero);
        const __m128i hi0 = _mm_unpackhi_epi8(s0, zero);
        const __m128i lo1 = _mm_unpacklo_epi8(s1, zero);
        const __m128i hi1 = _mm_unpackhi_epi8(s1, zero);
        const __m128i sq0 = _mm_add_epi32(_mm_madd_epi16(lo0, lo0), _mm_madd_epi16(hi0, hi0));
        const __m128i sq1 = _mm_add_epi32(_mm_madd_epi16(lo1, lo1), _mm_madd_epi16(hi1, hi1));
        squareSum = _mm_add_epi32(squareSum, _mm_add_epi32(sq0, sq1));
        if (++pending == kFlushEvery)
            flush();
    });
    flush();
    return samples;
#else
    return forEachSample(w, h, [&](int y, int x) {
        const uint8_t* p = bytes + (static_cast<size_t>(y) * w + x) * 4;
        for (int c = 0; c < 3; ++c) {
            const uint8_t* q = p + offset[c];
            int left = q[0];
            for (int i = 1; i < kSampleWidth; ++i) {
                const int d = std::abs(q[i * 4] - left);
                if (d < kCounted)
                    ++small[d];
                *squares += d * d;
                left = q[i * 4];
            }
        }
    });
#endif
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
        long long small[8] = {};
        long long squares = 0;
        long long samples = 0;
        int offset[3];
        if constexpr (sizeof(T) == 4) {
            if (componentBytes(colour, offset)) {
                samples = byteDifferences<8>(pixels, w, h, offset, small, &squares);
                return averageError24(small, squares, samples * (kSampleWidth - 1));
            }
        }
        samples = forEachSample(w, h, [&](int y, int x) {
            uint32_t left[3];
            uint32_t cur[3];
            components(y * w + x, left);
            for (int i = 1; i < kSampleWidth; ++i) {
                components(y * w + x + i, cur);
                for (int c = 0; c < 3; ++c) {
                    const int d = std::abs(static_cast<int>(cur[c] & 255) -
                                           static_cast<int>(left[c] & 255));
                    if (d < 8)
                        ++small[d];
                    squares += d * d;
                    left[c] = cur[c];
                }
            }
        });
        return averageError24(small, squares, samples * (kSampleWidth - 1));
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
    if ((bpp != 16 && bpp != 32) || w < 8 || h < 8 || w * h < 4096 || limit == 0)
        return false;
    // An error of 0 (a histogram unlike a photograph's) is below any limit as well, so when
    // the sum of squares over the non-zero differences is already below it, the histogram
    // cannot change the verdict and only the equal pairs need counting.
    int offset[3];
    if (bpp == 32 && colour.is24() && componentBytes(colour, offset)) {
        long long small[8] = {};
        long long squares = 0;
        const long long n =
            byteDifferences<1>(static_cast<const uint32_t*>(pixels), w, h, offset, small, &squares) *
            (kSampleWidth - 1);
        if (n == 0 || small[0] * 33 / n >= 95 ||
            squares / (3 * n - small[0]) < static_cast<long long>(limit))
            return true;
    }
    return tightAverageError(pixels, w, h, colour) < limit;
}

} // namespace rfb
