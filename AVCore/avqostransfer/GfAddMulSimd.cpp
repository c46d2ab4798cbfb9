// Split-table multiply: factor × b = factor × (b & 0x0F) ^ factor × (b & 0xF0), and each half
// is a 16-entry table that one byte shuffle looks up for 16 (SSSE3) or 32 (AVX2) bytes at once.
// The tail shorter than a vector goes through the field's multiplication table.
#include "avqostransfer/GfAddMulSimd.h"

#include "avqostransfer/GfTables.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace avqos_transfer {

namespace {

// Computes the product of a whole vector of bytes and one constant with two table shuffles, then
// XORs it into dst. On x86 each kernel builds its two 16-entry tables from the constant's row,
// runs over the full vectors and passes the rest down: AVX2 to SSSE3, SSSE3 to a byte loop. On
// other processors both kernels are that byte loop alone.
void NibbleTables(uint8_t factor, uint8_t* low, uint8_t* high)
{
    const uint8_t* row = Gf().mul[factor];
    for (int i = 0; i < 16; ++i)
    {
        // Multiplication distributes over XOR, so row[0xA7] equals row[0x07] ^ row[0xA0], which is
        // low[7] ^ high[10].
        low[i] = row[i];
        high[i] = row[i << 4];
    }
}

void Tail(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length)
{
    const uint8_t* row = Gf().mul[factor];
    for (size_t i = 0; i < length; ++i)
        dst[i] ^= row[src[i]];
}

} // namespace

#if defined(__x86_64__) || defined(__i386__)

__attribute__((target("ssse3"))) void GfAddMulSsse3(uint8_t* dst, const uint8_t* src,
                                                    uint8_t factor, size_t length)
{
    if (factor == 0)
        return;
    // The aligned loads below fault on an address that is not a multiple of 16.
    alignas(16) uint8_t low[16];
    alignas(16) uint8_t high[16];
    NibbleTables(factor, low, high);
    const __m128i tLow = _mm_load_si128(reinterpret_cast<const __m128i*>(low));
    const __m128i tHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(high));
    const __m128i mask = _mm_set1_epi8(0x0F);
    size_t i = 0;
    for (; i + 16 <= length; i += 16)
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // The shuffle yields 0 for an index with bit 7 set, so a byte such as 0xA7 must be cut to
        // 7 before it selects from tLow.
        const __m128i lo = _mm_shuffle_epi8(tLow, _mm_and_si128(s, mask));
        // SSE has no byte-wise shift. The 64-bit one drags bits of the neighbouring byte into the
        // upper half of each byte, and the mask removes them.
        const __m128i hi = _mm_shuffle_epi8(tHigh, _mm_and_si128(_mm_srli_epi64(s, 4), mask));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        d = _mm_xor_si128(d, _mm_xor_si128(lo, hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), d);
    }
    // At most 15 bytes are left, and none when length is a multiple of 16.
    Tail(dst + i, src + i, factor, length - i);
}

__attribute__((target("avx2"))) void GfAddMulAvx2(uint8_t* dst, const uint8_t* src,
                                                  uint8_t factor, size_t length)
{
    if (factor == 0)
        return;
    alignas(16) uint8_t low[16];
    alignas(16) uint8_t high[16];
    NibbleTables(factor, low, high);
    // The AVX2 shuffle looks up within each 128-bit lane separately, so both lanes need their own
    // copy of the table.
    const __m256i tLow =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low)));
    const __m256i tHigh =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(high)));
    const __m256i mask = _mm256_set1_epi8(0x0F);
    size_t i = 0;
    // Two vectors per round keep both shuffle ports busy.
    for (; i + 64 <= length; i += 64)
    {
        const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
        const __m256i p0 = _mm256_xor_si256(
            _mm256_shuffle_epi8(tLow, _mm256_and_si256(s0, mask)),
            _mm256_shuffle_epi8(tHigh, _mm256_and_si256(_mm256_srli_epi64(s0, 4), mask)));
        const __m256i p1 = _mm256_xor_si256(
            _mm256_shuffle_epi8(tLow, _mm256_and_si256(s1, mask)),
            _mm256_shuffle_epi8(tHigh, _mm256_and_si256(_mm256_srli_epi64(s1, 4), mask)));
        __m256i* d0 = reinterpret_cast<__m256i*>(dst + i);
        __m256i* d1 = reinterpret_cast<__m256i*>(dst + i + 32);
        _mm256_storeu_si256(d0, _mm256_xor_si256(_mm256_loadu_si256(d0), p0));
        _mm256_storeu_si256(d1, _mm256_xor_si256(_mm256_loadu_si256(d1), p1));
    }
    for (; i + 32 <= length; i += 32)
    {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i p = _mm256_xor_si256(
            _mm256_shuffle_epi8(tLow, _mm256_and_si256(s, mask)),
            _mm256_shuffle_epi8(tHigh, _mm256_and_si256(_mm256_srli_epi64(s, 4), mask)));
        __m256i* d = reinterpret_cast<__m256i*>(dst + i);
        _mm256_storeu_si256(d, _mm256_xor_si256(_mm256_loadu_si256(d), p));
    }
    // Up to 31 bytes remain. With length 120 the loops take 64 and 32, and the SSSE3 kernel gets
    // 24: one vector and 8 single bytes.
    if (i < length)
        GfAddMulSsse3(dst + i, src + i, factor, length - i);
}

#else

// Select refers to both kernels on every platform, so they must link here too, although Detect
// answers Table.
void GfAddMulSsse3(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length)
{
    Tail(dst, src, factor, length);
}

void GfAddMulAvx2(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length)
{
    Tail(dst, src, factor, length);
}

#endif

} // namespace avqos_transfer
