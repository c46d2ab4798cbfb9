// Vector kernels of GfAddMul. Compiled for their instruction sets with function attributes, so
// the library itself needs no special flags; call them only where the processor has the set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace avqos_transfer {

void GfAddMulSsse3(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length);
void GfAddMulAvx2(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length);

} // namespace avqos_transfer
