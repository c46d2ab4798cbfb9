// Aligned heap blocks for the pixel scratch buffers.
#pragma once

#include <cstddef>

// A block of size bytes starting at a multiple of alignment (a power of two, at most 255);
// null on failure. Free it with AlignedFree only.
void* AlignedMalloc(size_t size, size_t alignment);
// Frees a block from AlignedMalloc; null is ignored.
void AlignedFree(void* p);
