// The inner steps of the erasure code over GF(2^8):
//   GfAddMul:  dst ^= factor × src
//   GfMulRows: dst[d] = Σ_j coeffs[d × k + j] × src[j] for several rows d at once, one pass
//              over the sources (how encoding and decoding compute whole packets).
// The table method (one lookup per byte) is the reference. The vector kernels give the same
// bytes: SSSE3 and AVX2 split every byte into nibbles and look both halves up with one byte
// shuffle each; the GFNI kernel multiplies by a constant as an 8 × 8 bit-matrix product with
// one affine instruction per 64 bytes. The fastest kernel the processor supports is chosen
// once at run time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace avqos_transfer {

enum class GfKernel
{
    Table,
    Ssse3,
    Avx2,
    Gfni, // GFNI with AVX-512
};

// Buffers may be unaligned; destinations must not overlap sources.
void GfAddMul(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length);
void GfMulRows(const uint8_t* coeffs, int rows, int k, const uint8_t* const* src,
               uint8_t* const* dst, size_t length);

GfKernel GfActiveKernel();
const char* GfKernelName(GfKernel kernel);
bool GfKernelSupported(GfKernel kernel);
// The same operations with a given kernel (it must be supported), for comparing kernels.
void GfAddMulWith(GfKernel kernel, uint8_t* dst, const uint8_t* src, uint8_t factor,
                  size_t length);
void GfMulRowsWith(GfKernel kernel, const uint8_t* coeffs, int rows, int k,
                   const uint8_t* const* src, uint8_t* const* dst, size_t length);

} // namespace avqos_transfer
