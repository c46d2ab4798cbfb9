// The vector row kernel behind ScaledRowsSse2 and ScaledRowsAvx2, written once over a traits
// type S that wraps one instruction set's intrinsics (S::V a register, S::kPixels the pixels a
// step: one register of 16-bit lanes). Each unit that includes it instantiates it with a traits
// type of its own file, so the instantiations stay inside that unit.
//
// Per step: the three channels of S::kPixels input pixels go into 16-bit lanes; each is scaled
// as in ScaledChannels.h; the shifted channels are summed into 16-bit output pixels, or into
// the low and high halves of 32-bit ones.
#pragma once

#include "WVncMP/rfb/pixels/ScaledChannels.h"

#include <cstddef>
#include <cstdint>

namespace rfb::trans::kernel {

template <class S>
struct Channel
{
    typename S::V mask16, mask32, outMax, half, multiplier;
    typename S::Count inShift, postShift, outShift, highLeft, highRight;

    explicit Channel(const ChannelScale& c)
        : mask16(S::Set16(c.mask)), mask32(S::Set32(c.mask)), outMax(S::Set16(c.outMax)),
          half(S::Set16(c.half)), multiplier(S::Set16(c.multiplier)), inShift(S::CountOf(c.inShift)),
          postShift(S::CountOf(c.postShift)), outShift(S::CountOf(c.outShift)),
          highLeft(S::CountOf(c.outShift >= 16 ? c.outShift - 16 : 0)),
          highRight(S::CountOf(c.outShift >= 16 ? 0 : 16 - c.outShift))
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

    // The low and the high 16 bits of q << outShift in a 32-bit pixel.
    typename S::V Low(typename S::V q) const { return S::Sll16(q, outShift); }
    typename S::V High(typename S::V q) const { return S::Srl16(S::Sll16(q, highLeft), highRight); }

    // A channel that keeps its value, moved from its input place to its output place within
    // 32-bit lanes.
    typename S::V Moved(typename S::V p) const
    {
        return S::Sll32(S::And(S::Srl32(p, inShift), mask32), outShift);
    }
};

// 32-bit pixels into 32-bit pixels whose channels keep their values (the same maxima on both
// sides): each channel only moves, so no narrowing to 16 bits is needed.
template <class S>
int MovedRows(const ScaledChannels& s, const uint8_t* in, int inStride, uint8_t* out, int outStride,
              int columns, int height)
{
    using V = typename S::V;
    const Channel<S> red(s.red), green(s.green), blue(s.blue);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = in + static_cast<ptrdiff_t>(y) * inStride * 4;
        uint8_t* dst = out + static_cast<ptrdiff_t>(y) * outStride * 4;
        for (int x = 0; x < columns * 4; x += static_cast<int>(sizeof(V))) {
            const V p = S::Load(src + x);
            S::Store(dst + x, S::Add32(S::Add32(red.Moved(p), green.Moved(p)), blue.Moved(p)));
        }
    }
    return columns;
}

template <class S, int InBits, int OutBits>
int Rows(const ScaledChannels& s, const uint8_t* in, int inStride, uint8_t* out, int outStride,
         int width, int height)
{
    using V = typename S::V;
    constexpr size_t kInBytes = InBits / 8;
    constexpr size_t kOutBytes = OutBits / 8;
    constexpr int kStep = S::kPixels;
    // Pixels of 32-bit input come out of S::Pack32 in its own lane order; for 32-bit output the
    // other inputs are put in that order too, which S::Interleave undoes.
    constexpr bool kPacked = InBits == 32 || OutBits == 32;

    const int columns = width - width % kStep;
    if (columns <= 0 || height <= 0)
        return 0;
    if constexpr (InBits == 32 && OutBits == 32) {
        if (s.unscaled)
            return MovedRows<S>(s, in, inStride, out, outStride, columns, height);
    }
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
                V p = InBits == 16 ? S::Load(src + x * kInBytes) : S::Load8To16(src + x);
                if constexpr (kPacked)
                    p = S::PackedOrder(p);
                r = red.From16(p);
                g = green.From16(p);
                b = blue.From16(p);
            }
            r = red.Scale(r);
            g = green.Scale(g);
            b = blue.Scale(b);
            const V low = S::Add16(S::Add16(red.Low(r), green.Low(g)), blue.Low(b));
            if constexpr (OutBits == 16) {
                S::Store(dst + x * kOutBytes, kPacked ? S::PackedOrder(low) : low);
            } else {
                // The channels' bits do not overlap in a 32-bit output (ScalingFor), so no carry
                // runs from the low half into the high one.
                const V high = S::Add16(S::Add16(red.High(r), green.High(g)), blue.High(b));
                V lo, hi;
                S::Interleave(low, high, lo, hi);
                S::Store(dst + x * kOutBytes, lo);
                S::Store(dst + x * kOutBytes + sizeof(V), hi);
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
