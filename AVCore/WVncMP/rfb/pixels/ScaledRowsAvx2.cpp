// The row kernel on AVX2: 16 pixels a step. This unit alone is compiled with AVX2 enabled and
// is only entered after the processor said it has AVX2; it therefore includes nothing whose
// inline code other units share.
#include "WVncMP/rfb/pixels/ScaledChannels.h"

#if defined(__AVX2__)

#include "WVncMP/rfb/pixels/ScaledRowsKernel.h"

#include <immintrin.h>

namespace rfb::trans {

namespace {

struct Avx2
{
    using V = __m256i;
    using Count = __m128i;
    static constexpr int kPixels = 16;

    static V Set16(uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static V Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static Count CountOf(int n) { return _mm_cvtsi32_si128(n); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
    static V Srl16(V a, Count n) { return _mm256_srl_epi16(a, n); }
    static V Srl32(V a, Count n) { return _mm256_srl_epi32(a, n); }
    static V Sll16(V a, Count n) { return _mm256_sll_epi16(a, n); }
    static V Sll32(V a, Count n) { return _mm256_sll_epi32(a, n); }
    static V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V Mulhi16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    // Packs within each 128-bit half: pixels 0-3 of a, 0-3 of b, 4-7 of a, 4-7 of b. The
    // values are masked channels (below 256), so the signed saturation never bites.
    static V Pack32(V a, V b) { return _mm256_packs_epi32(a, b); }
    static V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static V Load8To16(const uint8_t* p)
    {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    // 16-bit pixels between pixel order and Pack32's order, both ways: 64-bit quarters 0, 2,
    // 1, 3.
    static V PackedOrder(V v) { return _mm256_permute4x64_epi64(v, 0xD8); }
    // Low and high 16-bit halves in Pack32's order into two registers of 32-bit pixels in pixel
    // order (the unpacks work within each 128-bit half).
    static void Interleave(V low, V high, V& lo, V& hi)
    {
        lo = _mm256_unpacklo_epi16(low, high);
        hi = _mm256_unpackhi_epi16(low, high);
    }
};

} // namespace

int ScaledRowsAvx2(const ScaledChannels& s, const uint8_t* in, int inStride, uint8_t* out,
                   int outStride, int width, int height)
{
    return kernel::RowsFor<Avx2>(s, in, inStride, out, outStride, width, height);
}

bool Avx2RowsBuilt()
{
    return true;
}

} // namespace rfb::trans

#else

namespace rfb::trans {

int ScaledRowsAvx2(const ScaledChannels&, const uint8_t*, int, uint8_t*, int, int, int)
{
    return 0;
}

bool Avx2RowsBuilt()
{
    return false;
}

} // namespace rfb::trans

#endif
