// The base library's buffer pool: reference-counted byte buffers in power-of-two size classes.
// The network transport takes its packet buffers from one (256 bytes to 128 KiB).
#pragma once

#include "wbase/WBaseObject.h"
#include "wbase/WSizeClassPool.h"

#include <cstdint>

namespace WBASELIB {

// A pooled buffer. Its content and lengths are unguarded and belong to its holder. A pooled
// buffer has count 1; the release that brings a held one to 0 sends it back to its pool, which
// keeps its old bytes (nothing is zero-filled) but resets its data length and position.
class WBuffer : public WBaseObject, public WPooledSlot
{
public:
    WBuffer() = default;
    ~WBuffer() override = default;

    int Release() override;

    uint8_t* GetBuffer() const { return SlotData(); }
    uint32_t GetBufferSize() const { return SlotCapacity(); }
    uint32_t GetDataLen() const { return m_nDataLen; }
    // Stored as given; the holder keeps it within the capacity.
    void SetDataLen(uint32_t length) { m_nDataLen = length; }
    // Offset of the first byte not yet consumed.
    uint64_t GetPos() const { return m_nPos; }
    void SetPos(uint64_t position) { m_nPos = position; }
    // Copies behind the data in use; false, changing nothing, when it does not fit.
    bool AppendData(const void* source, uint32_t length);

    // For the holder's own queues; the pool never reads or resets it.
    WBuffer* GetLink() const { return m_pLink; }
    void SetLink(WBuffer* link) { m_pLink = link; }

private:
    WBuffer* m_pLink = nullptr;
    uint32_t m_nDataLen = 0;
    uint64_t m_nPos = 0;
};

// Alloc and buffer releases may come from any thread; Init and Clear only while no other thread
// allocates. Buffers still held at Clear stay valid until their holders release them.
class WMemoryAllocator
{
public:
    WMemoryAllocator();
    virtual ~WMemoryAllocator();
    WMemoryAllocator(const WMemoryAllocator&) = delete;
    WMemoryAllocator& operator=(const WMemoryAllocator&) = delete;

    // Classes from cbAlign (rounded down to a power of two) up to the first that holds maxSize;
    // an empty class is refilled with incCount buffers. Starts with Clear.
    bool Init(uint32_t cbAlign, uint32_t maxSize, uint32_t incCount);
    void Clear();
    // A buffer of the smallest class that holds size, count 1, data length and position 0;
    // null above the maximum size or when no memory can be had.
    WBuffer* Alloc(uint32_t size);

    uint32_t GetAlign() const { return m_pool.GetAlign(); }
    uint32_t GetMaxSize() const { return m_pool.GetMaxSize(); }
    uint32_t GetArraySize() const { return m_pool.GetArraySize(); }
    // Buffers the pool holds (in use or free) and the bytes of the blocks behind them; blocks a
    // burst took go back once their buffers are all free again, down to a reserve.
    uint64_t CountBuffers() const { return m_pool.CountBuffers(); }
    uint64_t HeldBytes() const { return m_pool.HeldBytes(); }

private:
    WSizeClassPool m_pool;
};

} // namespace WBASELIB
