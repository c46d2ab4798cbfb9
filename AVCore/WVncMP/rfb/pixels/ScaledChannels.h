// The component tables of a true-colour translation written as arithmetic, for formats whose
// channels have at most 8 bits on both sides. A table entry is (inMax / 2 + c × outMax) / inMax;
// with c and outMax below 256 the dividend fits in 16 bits, and the division by inMax is a
// 16-bit high multiply by a multiplier found (and checked against every c) when the tables are
// built. Rows are then translated with vector instructions, 8 or 16 pixels a step, instead of
// one to three dependent lookups a pixel; the results are the tables' to the bit.
//
// This header stays free of other project headers: it is also compiled into the AVX2 unit,
// which must not emit copies of shared inline code.
#pragma once

#include <cstdint>

namespace rfb {
class PixelFormat;
}

namespace rfb::trans {

// The widest vector kernel the row translation may use; tests lower it to check each kernel.
enum class ScalingLevel
{
    Scalar,
    Sse2,
    Avx2,
};

// One channel: c = (pixel >> inShift) & mask; q = ((c × outMax + half) × multiplier) >> 16 >>
// postShift; the output pixel is the sum of q << outShift over the three channels, cut to the
// output size.
struct ChannelScale
{
    uint16_t mask = 0;
    uint16_t outMax = 0;
    uint16_t half = 0;
    uint16_t multiplier = 0;
    int inShift = 0;
    int postShift = 0;
    int outShift = 0;
};

struct ScaledChannels
{
    ChannelScale red, green, blue;
    int inBpp = 0;  // 8, 16 or 32
    int outBpp = 0; // 16 or 32
    // Every channel has the same maximum on both sides, so it keeps its value and only moves.
    bool unscaled = false;
    ScalingLevel level = ScalingLevel::Scalar;
};

// The arithmetic form of the true-colour tables from in to out, with the widest kernel this
// processor runs; false when it does not exist: a channel of more than 8 bits or of one bit on
// the input side, more than 8 bits on the output side, a shift past 31, an output size other
// than 16 or 32 bits, 32-bit output channels whose bits overlap, a byte order not the
// machine's, or a maximum with no exact multiplier.
bool ScalingFor(const PixelFormat& in, const PixelFormat& out, ScaledChannels* result);
ScalingLevel BestScalingLevel();

// Translates a block (strides in pixels) with the kernel s.level names; the columns a vector
// kernel leaves are done one pixel at a time with the same arithmetic.
void TranslateScaled(const ScaledChannels& s, const uint8_t* in, int inStride, uint8_t* out,
                     int outStride, int width, int height);

// The vector kernels: translate the first columns of every row, a whole number of steps, and
// answer how many columns that was (0 when the kernel is not built or the row is too short).
// Strides are in pixels. The caller finishes the remaining columns.
int ScaledRowsSse2(const ScaledChannels& s, const uint8_t* in, int inStride, uint8_t* out,
                   int outStride, int width, int height);
int ScaledRowsAvx2(const ScaledChannels& s, const uint8_t* in, int inStride, uint8_t* out,
                   int outStride, int width, int height);
// Whether the AVX2 kernel was compiled in (x86-64 only); the processor is asked separately.
bool Avx2RowsBuilt();

} // namespace rfb::trans
