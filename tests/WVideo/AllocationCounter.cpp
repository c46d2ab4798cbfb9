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

// Every unaligned form is replaced, so that a block never leaves through a form that did not
// make it (the sanitizers' own forms would report the pairing).
namespace {

void* Allocate(std::size_t size) noexcept
{
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void* AllocateOrThrow(std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    FreeBlock(p);
}
void operator delete[](void* p) noexcept
{
    FreeBlock(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    FreeBlock(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    FreeBlock(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    FreeBlock(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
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
