// Cost of one allocate/release pair of the pooled allocators against glibc for the same sizes.
// The framework allocator zero-fills every buffer it hands out, so calloc is its fair reference;
// the base library's pool does not, so malloc is.
#include "framework/MemoryAllocator.h"
#include "wbase/WMemoryAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Times taking one buffer and giving it straight back, so a thread holds at most one buffer at a
// time. Sizes come in as benchmark arguments: the base library's pool runs the four listed here,
// the other three benchmarks add 1 MiB, and all four run again at 1500 bytes on four threads. Both
// pooled allocators are built on first use and then shared by later runs and by the threads of a
// run.
void SizeArgs(benchmark::internal::Benchmark* b)
{
    for (int size : {128, 1500, 8192, 65536})
        b->Arg(size);
}

void FrameworkSizeArgs(benchmark::internal::Benchmark* b)
{
    SizeArgs(b);
    b->Arg(1 << 20);
}

// The static is initialised under the language's own guard, so four threads arriving together get
// one allocator, and none sees it before Init has returned. It is never deleted, so no destructor
// runs at exit.
CMemoryAllocator& FrameworkAllocator()
{
    static CMemoryAllocator* allocator = [] {
        auto* a = new CMemoryAllocator(nullptr);
        a->Init(128, 8 * 1024 * 1024, 10);
        return a;
    }();
    return *allocator;
}

WBASELIB::WMemoryAllocator& NetworkPool()
{
    static WBASELIB::WMemoryAllocator* pool = [] {
        auto* p = new WBASELIB::WMemoryAllocator();
        p->Init(256, 131072, 10);
        return p;
    }();
    return *pool;
}

void BM_FrameworkAllocRelease(benchmark::State& state)
{
    const auto size = static_cast<uint32_t>(state.range(0));
    // Fetched before the loop, which keeps first-time construction and the static's guard check
    // out of the measured time.
    CMemoryAllocator& allocator = FrameworkAllocator();
    for (auto _ : state)
    {
        IWBuffer* buffer = nullptr;
        allocator.Alloc(size, &buffer);
        benchmark::DoNotOptimize(buffer);
        buffer->Release();
    }
}
BENCHMARK(BM_FrameworkAllocRelease)->Apply(FrameworkSizeArgs);
BENCHMARK(BM_FrameworkAllocRelease)->Arg(1500)->Threads(4);

void BM_CallocFree(benchmark::State& state)
{
    const auto size = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        void* p = std::calloc(1, size);
        // Makes the pointer count as used; otherwise the compiler may drop the calloc/free pair
        // and time an empty loop.
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_CallocFree)->Apply(FrameworkSizeArgs);
BENCHMARK(BM_CallocFree)->Arg(1500)->Threads(4);

void BM_PoolAllocRelease(benchmark::State& state)
{
    const auto size = static_cast<uint32_t>(state.range(0));
    WBASELIB::WMemoryAllocator& pool = NetworkPool();
    for (auto _ : state)
    {
        WBASELIB::WBuffer* buffer = pool.Alloc(size);
        benchmark::DoNotOptimize(buffer);
        buffer->Release();
    }
}
BENCHMARK(BM_PoolAllocRelease)->Apply(SizeArgs);
BENCHMARK(BM_PoolAllocRelease)->Arg(1500)->Threads(4);

void BM_MallocFree(benchmark::State& state)
{
    const auto size = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_MallocFree)->Apply(FrameworkSizeArgs);
BENCHMARK(BM_MallocFree)->Arg(1500)->Threads(4);

} // namespace
