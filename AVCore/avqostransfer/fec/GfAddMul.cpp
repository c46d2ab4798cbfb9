// Kernel selection and the table kernel.
#include "avqostransfer/fec/GfAddMul.h"

#include "avqostransfer/fec/GfAddMulSimd.h"
#include "avqostransfer/fec/GfTables.h"

#include <cstring>

namespace avqos_transfer {

namespace {

// Multiplies and adds byte buffers over GF(2^8) with the best kernel the processor offers. The
// first use detects the processor's features, picks a kernel and keeps it in a static that
// GfAddMul and GfMulRows then share. The variants ending in With take the kernel from the caller
// instead. Whole rows go to a kernel's own row function where there is one, and otherwise are
// built from single add-multiples.
void AddMulTable(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length)
{
    // A product with 0 is 0, and XOR with 0 changes nothing.
    if (factor == 0)
        return;
    const uint8_t* row = Gf().mul[factor];
    size_t i = 0;
    // Blocks of 16, then single bytes: a length of 35 runs two blocks and 3 bytes.
    for (; i + 16 <= length; i += 16)
    {
        for (size_t j = 0; j < 16; ++j)
            dst[i + j] ^= row[src[i + j]];
    }
    for (; i < length; ++i)
        dst[i] ^= row[src[i]];
}

using AddMulFn = void (*)(uint8_t*, const uint8_t*, uint8_t, size_t);

AddMulFn SelectAddMul(GfKernel kernel)
{
    switch (kernel)
    {
    case GfKernel::Gfni:
        return GfAddMulGfni;
    case GfKernel::Avx2:
        return GfAddMulAvx2;
    case GfKernel::Ssse3:
        return GfAddMulSsse3;
    case GfKernel::Table:
        break;
    }
    return AddMulTable;
}

// Rows one add-multiple at a time, for kernels without a row kernel of their own.
void MulRowsByAddMul(AddMulFn addMul, const uint8_t* coeffs, int rows, int k,
                     const uint8_t* const* src, uint8_t* const* dst, size_t length)
{
    for (int d = 0; d < rows; ++d)
    {
        // The add-multiple XORs into what is there, so the row has to start at zero. This would
        // also wipe a source that overlaps it. Coefficients lie row by row: with k = 4, row 1 and
        // source 2 use index 6.
        std::memset(dst[d], 0, length);
        for (int j = 0; j < k; ++j)
            addMul(dst[d], src[j], coeffs[d * k + j], length);
    }
}

struct Cpu
{
    bool ssse3 = false;
    bool avx2 = false;
    bool gfni = false;
};

// On processors other than x86 the flags stay false, which leads to the table kernel.
Cpu DetectCpu()
{
    Cpu cpu;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    cpu.ssse3 = __builtin_cpu_supports("ssse3");
    cpu.avx2 = __builtin_cpu_supports("avx2");
    // The GFNI kernel works on 64-byte registers, so GFNI alone is not enough: the AVX-512 parts
    // have to be present too.
    cpu.gfni = cpu.avx2 && __builtin_cpu_supports("gfni") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw");
#endif
    return cpu;
}

const Cpu& TheCpu()
{
    // A function-local static is initialised once, even when several threads arrive together.
    static const Cpu cpu = DetectCpu();
    return cpu;
}

// Tests run from fastest to slowest, so the first match wins.
GfKernel Best()
{
    const Cpu& cpu = TheCpu();
    if (cpu.gfni)
        return GfKernel::Gfni;
    if (cpu.avx2)
        return GfKernel::Avx2;
    if (cpu.ssse3)
        return GfKernel::Ssse3;
    return GfKernel::Table;
}

struct Active
{
    GfKernel kernel;
    AddMulFn addMul;
};

const Active& ActiveKernel()
{
    // Kernel and function pointer are set together, so GfAddMul and GfMulRows cannot end up on
    // different kernels.
    static const Active active = [] {
        const GfKernel kernel = Best();
        // Build the vector constants before any thread can race to them.
        GfVectors();
        return Active{kernel, SelectAddMul(kernel)};
    }();
    return active;
}

} // namespace

void GfAddMul(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length)
{
    ActiveKernel().addMul(dst, src, factor, length);
}

void GfMulRows(const uint8_t* coeffs, int rows, int k, const uint8_t* const* src,
               uint8_t* const* dst, size_t length)
{
    GfMulRowsWith(ActiveKernel().kernel, coeffs, rows, k, src, dst, length);
}

GfKernel GfActiveKernel()
{
    return ActiveKernel().kernel;
}

const char* GfKernelName(GfKernel kernel)
{
    switch (kernel)
    {
    case GfKernel::Gfni:
        return "gfni";
    case GfKernel::Avx2:
        return "avx2";
    case GfKernel::Ssse3:
        return "ssse3";
    case GfKernel::Table:
        break;
    }
    return "table";
}

// The table kernel needs no processor feature. For the others, ask here before calling a With
// function, as running an instruction the processor lacks ends the process.
bool GfKernelSupported(GfKernel kernel)
{
    const Cpu& cpu = TheCpu();
    switch (kernel)
    {
    case GfKernel::Table:
        return true;
    case GfKernel::Ssse3:
        return cpu.ssse3;
    case GfKernel::Avx2:
        return cpu.avx2;
    case GfKernel::Gfni:
        return cpu.gfni;
    }
    return false;
}

void GfAddMulWith(GfKernel kernel, uint8_t* dst, const uint8_t* src, uint8_t factor,
                  size_t length)
{
    SelectAddMul(kernel)(dst, src, factor, length);
}

void GfMulRowsWith(GfKernel kernel, const uint8_t* coeffs, int rows, int k,
                   const uint8_t* const* src, uint8_t* const* dst, size_t length)
{
    switch (kernel)
    {
    case GfKernel::Gfni:
        GfMulRowsGfni(coeffs, rows, k, src, dst, length);
        return;
    case GfKernel::Avx2:
        GfMulRowsAvx2(coeffs, rows, k, src, dst, length);
        return;
    case GfKernel::Ssse3:
    case GfKernel::Table:
        break;
    }
    // SSSE3 and the table have no row function, so they make one pass over the sources for each
    // row.
    MulRowsByAddMul(SelectAddMul(kernel), coeffs, rows, k, src, dst, length);
}

} // namespace avqos_transfer
