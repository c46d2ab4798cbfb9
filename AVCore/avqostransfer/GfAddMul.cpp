// Kernel selection and the table kernel.
#include "avqostransfer/GfAddMul.h"

#include "avqostransfer/GfAddMulSimd.h"
#include "avqostransfer/GfTables.h"

namespace avqos_transfer {

namespace {

// Multiplies a run of bytes by one field constant and XORs the product into a second run, through
// the kernel that suits the processor. The first ordinary call detects the processor and stores
// the matching function pointer in a function-local static; later calls go straight through it. A
// caller that compares kernels can name one itself, which bypasses the stored choice.
void AddMulTable(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length)
{
    if (factor == 0)
        return;
    const uint8_t* row = Gf().mul[factor];
    size_t i = 0;
    for (; i + 16 <= length; i += 16)
    {
        for (size_t j = 0; j < 16; ++j)
            dst[i + j] ^= row[src[i + j]];
    }
    for (; i < length; ++i)
        dst[i] ^= row[src[i]];
}

using AddMulFn = void (*)(uint8_t*, const uint8_t*, uint8_t, size_t);

AddMulFn Select(GfKernel kernel)
{
    switch (kernel)
    {
    case GfKernel::Avx2:
        return GfAddMulAvx2;
    case GfKernel::Ssse3:
        return GfAddMulSsse3;
    case GfKernel::Table:
        break;
    }
    return AddMulTable;
}

GfKernel Detect()
{
#if defined(__x86_64__) || defined(__i386__)
    // Needed when the first call comes from a static initialiser, before the runtime has filled in
    // its feature data.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return GfKernel::Avx2;
    if (__builtin_cpu_supports("ssse3"))
        return GfKernel::Ssse3;
#endif
    return GfKernel::Table;
}

struct Active
{
    GfKernel kernel;
    AddMulFn fn;
};

const Active& ActiveKernel()
{
    // C++ runs this initialiser once even if several threads arrive together, so kernel and fn
    // belong to the same choice for every caller.
    static const Active active = [] {
        const GfKernel kernel = Detect();
        return Active{kernel, Select(kernel)};
    }();
    return active;
}

} // namespace

void GfAddMul(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length)
{
    ActiveKernel().fn(dst, src, factor, length);
}

GfKernel GfActiveKernel()
{
    return ActiveKernel().kernel;
}

const char* GfKernelName(GfKernel kernel)
{
    switch (kernel)
    {
    case GfKernel::Avx2:
        return "avx2";
    case GfKernel::Ssse3:
        return "ssse3";
    case GfKernel::Table:
        break;
    }
    return "table";
}

bool GfKernelSupported(GfKernel kernel)
{
    switch (kernel)
    {
    case GfKernel::Table:
        return true;
    case GfKernel::Ssse3:
        // Detect names only the widest set it finds, so an answer of Avx2 counts as support for
        // SSSE3 too.
        return Detect() != GfKernel::Table;
    case GfKernel::Avx2:
        return Detect() == GfKernel::Avx2;
    }
    return false;
}

void GfAddMulWith(GfKernel kernel, uint8_t* dst, const uint8_t* src, uint8_t factor,
                  size_t length)
{
    // Ask GfKernelSupported first: a processor without the instruction set faults on a vector
    // kernel.
    Select(kernel)(dst, src, factor, length);
}

} // namespace avqos_transfer
