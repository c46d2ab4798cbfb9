// The distance back to the malloc'd start sits in the byte before the returned address, so the
// block always moves at least one byte (a whole step when malloc already aligned it).
#include "WVideo/image/AlignedMalloc.h"

#include <cstdint>
#include <cstdlib>

void* AlignedMalloc(size_t size, size_t alignment)
{
    // The offset is kept in one byte; anything wider or not a power of two cannot be honoured.
    if (alignment == 0 || alignment > 255 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    if (size > SIZE_MAX - alignment)
        return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(size + alignment));
    if (!block)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t aligned = (start + alignment) & ~(static_cast<uintptr_t>(alignment) - 1);
    auto* p = reinterpret_cast<uint8_t*>(aligned);
    p[-1] = static_cast<uint8_t>(aligned - start);
    return p;
}

void AlignedFree(void* p)
{
    if (!p)
        return;
    auto* bytes = static_cast<uint8_t*>(p);
    std::free(bytes - bytes[-1]);
}
