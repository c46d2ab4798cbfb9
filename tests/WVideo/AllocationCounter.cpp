#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_allocations{0};

// Out of line, so the compiler does not pair the replaced new with free.
[[gnu::noinline]] void FreeBlock(void* p) noexcept
{
    std::free(p);
}

} // namespace

void* operator new(std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    FreeBlock(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    FreeBlock(p);
}

namespace wvideo_test {

void StartCountingAllocations()
{
    g_allocations.store(0);
    g_counting.store(true);
}

uint64_t StopCountingAllocations()
{
    g_counting.store(false);
    return g_allocations.load();
}

} // namespace wvideo_test
