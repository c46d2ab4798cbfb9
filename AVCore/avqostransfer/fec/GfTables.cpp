// Table construction for GF(2^8).
#include "avqostransfer/fec/GfTables.h"

namespace avqos_transfer {

namespace {

// Fills the power and logarithm tables by repeated doubling, derives inverses and products from
// them, and shares one constant copy through Gf.
constexpr unsigned kPrimitivePoly = 0x11D;

GfTables Build()
{
    GfTables t{};
    unsigned x = 1;
    for (int i = 0; i < 255; ++i)
    {
        t.exp[i] = static_cast<uint8_t>(x);
        t.log[x] = static_cast<uint8_t>(i);
        x <<= 1;
        if (x & 0x100)
            x ^= kPrimitivePoly;
    }
    for (int i = 255; i < 510; ++i)
        t.exp[i] = t.exp[i - 255];
    t.log[0] = 255;
    t.inverse[0] = 0;
    t.inverse[1] = 1;
    // Since 2^255 = 1, the inverse of 2^n is 2^(255 - n): 2 has logarithm 1, so its inverse is
    // exp[254] = 142.
    for (int v = 2; v < 256; ++v)
        t.inverse[v] = t.exp[255 - t.log[v]];
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            t.mul[a][b] = (a == 0 || b == 0) ? 0 : t.exp[(t.log[a] + t.log[b]) % 255];
    return t;
}

} // namespace

const GfTables& Gf()
{
    static const GfTables tables = Build();
    return tables;
}

} // namespace avqos_transfer
