// The row kernel on SSE2, which every x86-64 processor has: 8 pixels a step.
#include "WVncMP/rfb/pixels/ScaledChannels.h"

#if defined(__SSE2__)

#include "WVncMP/rfb/pixels/ScaledRowsKernel.h"

#include <emmintrin.h>

namespace rfb::trans {

namespace {

// Wraps the 128-bit intrinsics for the kernel, which takes this type as its S parameter. V and
// Count happen to be the same register type here, while the kernel keeps them apart because other
// instruction sets differ.
struct Sse2
{
    using V = __m128i;
    using Count = __m128i;
    static constexpr int kPixels = 8;

    static V Set16(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static V Set32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    // The shifts read the count from the low 64 bits of the register, and a count of the lane
    // width or more gives zero. Channel relies on that: with outShift 0, highRight is 16, so High
    // yields 0.
    static Count CountOf(int n) { return _mm_cvtsi32_si128(n); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V Add32(V a, V b) { return _mm_add_epi32(a, b); }
    static V Srl16(V a, Count n) { return _mm_srl_epi16(a, n); }
    static V Srl32(V a, Count n) { return _mm_srl_epi32(a, n); }
    static V Sll16(V a, Count n) { return _mm_sll_epi16(a, n); }
    static V Sll32(V a, Count n) { return _mm_sll_epi32(a, n); }
    static V Mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
    // The multiply must be unsigned, since Scale's sum can pass 32767: 255 * 255 is already 65025.
    static V Mulhi16(V a, V b) { return _mm_mulhi_epu16(a, b); }
    // The values are masked channels (below 256), so the signed saturation never bites.
    static V Pack32(V a, V b) { return _mm_packs_epi32(a, b); }
    static V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static V Load8To16(const uint8_t* p)
    {
        // Loads just the 8 bytes of one step, so nothing beyond the step's input is read.
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    }
    static void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // Pack32 keeps pixel order here.
    static V PackedOrder(V v) { return v; }
    static void Interleave(V low, V high, V& lo, V& hi)
    {
        lo = _mm_unpacklo_epi16(low, high);
        hi = _mm_unpackhi_epi16(low, high);
    }
};

} // namespace

// Returns how many columns of each row were done, a multiple of 8: for width 21 it is 16, and the
// last 5 pixels are left unwritten.
int ScaledRowsSse2(const ScaledChannels& s, const uint8_t* in, int inStride, uint8_t* out,
                   int outStride, int width, int height)
{
    return kernel::RowsFor<Sse2>(s, in, inStride, out, outStride, width, height);
}

} // namespace rfb::trans

#else

namespace rfb::trans {

int ScaledRowsSse2(const ScaledChannels&, const uint8_t*, int, uint8_t*, int, int, int)
{
    return 0;
}

} // namespace rfb::trans

#endif
