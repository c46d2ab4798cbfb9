// Arithmetic tables of GF(2^8) with the primitive polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11D)
// and generator 2. Both ends of the FEC transport build their matrices from these tables, so
// they are part of the wire contract. Built once per process, on first use, thread-safely.
#pragma once

#include <cstdint>

namespace avqos_transfer {

struct GfTables
{
    // exp[i] = 2^i for i in 0..509: indexes 255..509 repeat 0..254 so that the sum of two
    // logarithms needs no reduction.
    uint8_t exp[510];
    // log[0] is 255, which no product ever reads.
    uint8_t log[256];
    uint8_t inverse[256];
    // mul[a][b] = a × b.
    uint8_t mul[256][256];
};

const GfTables& Gf();

inline uint8_t GfMul(uint8_t a, uint8_t b)
{
    return Gf().mul[a][b];
}

} // namespace avqos_transfer
