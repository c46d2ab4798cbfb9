// The vector row kernel behind ScaledRowsSse2 and ScaledRowsAvx2, written once over a traits
// type S that wraps one instruction set's intrinsics (S::V a register, S::kPixels the pixels a
// step: one register of 16-bit lanes). Each unit that includes it instantiates it with a traits
// type of its own file, so the instantiations stay inside that unit.
//
// Per step: the three channels of S::kPixels input pixels go into 16-bit lanes; each is scaled
// as in ScaledChannels.h; the shifted channels are summed into 16- or 32-bit output pixels.
#pragma once

#include "WVncMP/rfb/pixels/ScaledChannels.h"

#include <cstddef>
#include <cstdint>

namespace rfb::trans::kernel {

template <class S>
struct Channel
{
    typename S::V mask16, mask32, outMax, half, multiplier;
    typename S::Count inShift, postShift, outShift;

    explicit Channel(const ChannelScale& c)
        : mask16(S::Set16(c.mask)), mask32(S::Set32(c.mask)), outMax(S::Set16(c.outMax)),
          half(S::Set16(c.half)), multiplier(S::Set16(c.multiplier)), inShift(S::CountOf(c.inShift)),
          postShift(S::CountOf(c.postShift)), outShift(S::CountOf(c.outShift))
    {
    }

    // The channel of 32-bit pixels held in two registers, narrowed into 16-bit lanes in the
    // order S::Pack32 leaves them.
    typename S::V From32(typename S::V a, typename S::V b) const
    {
        return S::Pack32(S::And(S::Srl32(a, inShift), mask32), S::And(S::Srl32(b, inShift), mask32));
    }

    // The channel of 8- or 16-bit pixels already in 16-bit lanes.
    typename S::V From16(typename S::V p) const { return S::And(S::Srl16(p, inShift), mask16); }

    typename S::V Scale(typename S::V c) const
    {
        const typename S::V x = S::Add16(S::Mullo16(c, outMax), half);
        return S::Srl16(S::Mulhi16(x, multiplier), postShift);
    }
};

template <class S, int InBits, int OutBits>
int Rows(const ScaledChannels& s, const uint8_t* in, int inStride, uint8_t* out, int outStride,
         int width, int height)
{
    using V = typename S::V;
    constexpr size_t kInBytes = InBits / 8;
    constexpr size_t kOutBytes = OutBits / 8;
    constexpr int kStep = S::kPixels;
    // Pixels of 32-bit input come out of S::Pack32 in its own lane order.
    constexpr bool kPacked = InBits == 32;

    const int columns = width - width % kStep;
    if (columns <= 0 || height <= 0)
        return 0;
    const Channel<S> red(s.red), green(s.green), blue(s.blue);

    for (int y = 0; y < height; ++y) {
        const uint8_t* src = in + static_cast<ptrdiff_t>(y) * inStride * static_cast<ptrdiff_t>(kInBytes);
        uint8_t* dst = out + static_cast<ptrdiff_t>(y) * outStride * static_cast<ptrdiff_t>(kOutBytes);
        for (int x = 0; x < columns; x += kStep) {
            V r, g, b;
            if constexpr (InBits == 32) {
                const V p0 = S::Load(src + x * kInBytes);
                const V p1 = S::Load(src + x * kInBytes + sizeof(V));
                r = red.From32(p0, p1);
                g = green.From32(p0, p1);
                b = blue.From32(p0, p1);
            } else {
                const V p = InBits == 16 ? S::Load(src + x * kInBytes) : S::Load8To16(src + x);
                r = red.From16(p);
                g = green.From16(p);
                b = blue.From16(p);
            }
            r = red.Scale(r);
            g = green.Scale(g);
            b = blue.Scale(b);
            if constexpr (OutBits == 16) {
                const V v = S::Add16(S::Add16(S::Sll16(r, red.outShift), S::Sll16(g, green.outShift)),
                                     S::Sll16(b, blue.outShift));
                S::Store(dst + x * kOutBytes, kPacked ? S::PackedToPixelOrder(v) : v);
            } else {
                V r0, r1, g0, g1, b0, b1;
                S::template Widen<kPacked>(r, r0, r1);
                S::template Widen<kPacked>(g, g0, g1);
                S::template Widen<kPacked>(b, b0, b1);
                const V v0 = S::Add32(S::Add32(S::Sll32(r0, red.outShift), S::Sll32(g0, green.outShift)),
                                      S::Sll32(b0, blue.outShift));
                const V v1 = S::Add32(S::Add32(S::Sll32(r1, red.outShift), S::Sll32(g1, green.outShift)),
                                      S::Sll32(b1, blue.outShift));
                S::Store(dst + x * kOutBytes, v0);
                S::Store(dst + x * kOutBytes + sizeof(V), v1);
            }
        }
    }
    return columns;
}

// The kernel for the pixel sizes of s.
template <class S>
int RowsFor(const ScaledChannels& s, const uint8_t* in, int inStride, uint8_t* out, int outStride,
            int width, int height)
{
    const bool out16 = s.outBpp == 16;
    switch (s.inBpp) {
    case 8:
        return out16 ? Rows<S, 8, 16>(s, in, inStride, out, outStride, width, height)
                     : Rows<S, 8, 32>(s, in, inStride, out, outStride, width, height);
    case 16:
        return out16 ? Rows<S, 16, 16>(s, in, inStride, out, outStride, width, height)
                     : Rows<S, 16, 32>(s, in, inStride, out, outStride, width, height);
    default:
        return out16 ? Rows<S, 32, 16>(s, in, inStride, out, outStride, width, height)
                     : Rows<S, 32, 32>(s, in, inStride, out, outStride, width, height);
    }
}

} // namespace rfb::trans::kernel
