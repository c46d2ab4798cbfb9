// The inner step of the erasure code: dst ^= factor × src over GF(2^8), byte by byte.
// The table method (one lookup per byte, 16 bytes per round) is the reference; SSSE3 and AVX2
// kernels split each byte into nibbles and look both up with one shuffle each, which gives the
// same bytes. The fastest kernel the processor supports is chosen once at run time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace avqos_transfer {

enum class GfKernel
{
    Table,
    Ssse3,
    Avx2,
};

// dst ^= factor × src for length bytes with the chosen kernel. Buffers may be unaligned; they
// must not overlap.
void GfAddMul(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length);

// The kernel GfAddMul uses on this machine.
GfKernel GfActiveKernel();
const char* GfKernelName(GfKernel kernel);
// Whether this processor can run the kernel.
bool GfKernelSupported(GfKernel kernel);
// GfAddMul with a given kernel (it must be supported), for comparing kernels.
void GfAddMulWith(GfKernel kernel, uint8_t* dst, const uint8_t* src, uint8_t factor,
                  size_t length);

} // namespace avqos_transfer
