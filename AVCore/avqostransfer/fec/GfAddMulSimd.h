// Vector kernels behind GfAddMul and GfMulRows. Compiled for their instruction sets with
// function attributes, so the library needs no special flags; call them only where the
// processor has the set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace avqos_transfer {

// Per-coefficient constants of the vector kernels, built once with the field tables.
struct GfVectorTables
{
    // Products with the low and the high nibble, each 16 entries repeated for both 128-bit
    // lanes: [c][0..31] low, [c][32..63] high.
    alignas(64) uint8_t nibble[256][64];
    // Multiplication by c as the bit matrix of the affine instruction.
    uint64_t affine[256];
};

const GfVectorTables& GfVectors();

void GfAddMulSsse3(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length);
void GfAddMulAvx2(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length);
void GfAddMulGfni(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length);
void GfMulRowsAvx2(const uint8_t* coeffs, int rows, int k, const uint8_t* const* src,
                   uint8_t* const* dst, size_t length);
void GfMulRowsGfni(const uint8_t* coeffs, int rows, int k, const uint8_t* const* src,
                   uint8_t* const* dst, size_t length);

} // namespace avqos_transfer
