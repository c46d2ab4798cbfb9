// The framework's memory allocator component: pooled buffers in power-of-two size classes,
// refilled in blocks; a block goes back to the system once all its buffers are free again and
// its class keeps more than a reserve of such blocks (see WSizeClassPool). The framework object
// owns one, aggregated, with classes from 128 bytes to 8 MiB.
#pragma once

#include "framework/FrameUnknown.h"
#include "framework/IMemoryAllocator.h"
#include "wbase/WSizeClassPool.h"

#include <cstdint>

// Alloc and buffer releases may come from any thread; Init and Clear only while no other thread
// allocates (the framework calls them at start and shutdown). Buffers still held at Clear stay
// valid until their holders release them; their memory is freed then.
class CMemoryAllocator : public IMemoryAllocator, public FRAMEWORKSDK::CFrameUnknown
{
public:
    // Requests of this size and above refill their class one buffer at a time.
    static constexpr uint32_t kSingleRefillSize = 0x100000;

    // outer: the controlling unknown (the framework object), or null.
    explicit CMemoryAllocator(IUnknown* outer);
    ~CMemoryAllocator() override;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT Alloc(uint32_t size, IWBuffer** out) override;
    HRESULT AllocUnfilled(uint32_t size, IWBuffer** out) override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // Starts with Clear; builds classes from cbAlign (rounded down to a power of two) up to the
    // first that holds maxSize, refilled incCount buffers at a time. False when the classes
    // cannot be built.
    bool Init(uint32_t cbAlign, uint32_t maxSize, uint32_t incCount);
    void Clear();

    uint32_t GetAlign() const { return m_pool.GetAlign(); }
    uint32_t GetArraySize() const { return m_pool.GetArraySize(); }
    // Buffers the pool holds (in use or free) and the bytes of the blocks behind them.
    uint64_t CountBuffers() const { return m_pool.CountBuffers(); }
    uint64_t HeldBytes() const { return m_pool.HeldBytes(); }

private:
    HRESULT Take(uint32_t size, bool zeroFill, IWBuffer** out);

    WBASELIB::WSizeClassPool m_pool;
};
