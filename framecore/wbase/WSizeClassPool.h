// The engine behind the pooled byte buffers: power-of-two size classes filled in blocks, with
// one lock per class. The base library's WMemoryAllocator and the framework's memory allocator
// component are two faces of it; each face owns the buffer type, this engine owns the memory.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

namespace WBASELIB {

class WPoolArena;
struct WPoolBlock;

// The bookkeeping a pooled buffer carries. Buffer types derive from it; only the engine writes it.
class WPooledSlot
{
public:
    uint8_t* SlotData() const { return m_pSlotData; }
    uint32_t SlotCapacity() const { return m_nSlotCapacity; }

protected:
    WPooledSlot() = default;
    ~WPooledSlot() = default;
    WPooledSlot(const WPooledSlot&) = delete;
    WPooledSlot& operator=(const WPooledSlot&) = delete;

private:
    friend class WSizeClassPool;
    friend class WPoolArena;

    uint8_t* m_pSlotData = nullptr;     // a slice of a refill block; never freed by the buffer
    uint32_t m_nSlotCapacity = 0;       // the size of its class
    uint32_t m_nSlotClass = 0;          // index of its class
    uint32_t m_nSlotCache = 0;          // the thread cache that handed it out
    WPooledSlot* m_pSlotNext = nullptr; // free-list link while pooled
    WPoolArena* m_pSlotArena = nullptr; // the memory it belongs to and returns to
    WPoolBlock* m_pSlotBlock = nullptr; // the refill it was sliced from
};

// One refill's worth of buffer objects, destroyed together with the block they slice.
class WPooledArray
{
public:
    virtual ~WPooledArray() = default;
    virtual WPooledSlot* At(uint32_t index) = 0;
};

template <typename TBuffer>
class WPooledArrayOf final : public WPooledArray
{
public:
    // Null when the objects cannot be had.
    static std::unique_ptr<WPooledArray> Make(uint32_t count)
    {
        std::unique_ptr<TBuffer[]> items(new (std::nothrow) TBuffer[count]);
        if (!items)
            return nullptr;
        return std::unique_ptr<WPooledArray>(new (std::nothrow) WPooledArrayOf(std::move(items)));
    }
    WPooledSlot* At(uint32_t index) override { return &m_items[index]; }

private:
    explicit WPooledArrayOf(std::unique_ptr<TBuffer[]> items) : m_items(std::move(items)) {}
    std::unique_ptr<TBuffer[]> m_items;
};

using WPooledArrayMaker = std::unique_ptr<WPooledArray> (*)(uint32_t count);

// Each class has small per-thread caches in front of its shared free list, so threads that
// work on one class do not meet on one lock. A buffer released on the thread that took it goes
// back to that thread's cache; one released elsewhere returns through the class's shared list.
// Init and Clear must not run while other threads take buffers. Returning a buffer is safe at
// any time, also after Clear or after the pool itself is gone: the memory of a cleared pool is
// kept until its last held buffer comes back, so no holder can reach freed memory.
//
// A burst (a peer flooding a queue) can make a class take many blocks that steady traffic never
// needs again. Each block counts its buffers back on the class's shared list; once a class has
// more than twice its reserve in blocks whose buffers are all back there, the surplus blocks go
// back to the system, down to the reserve, so steady traffic that grows and shrinks (a session's
// queue swinging between its pause and resume marks) does not make and free blocks in a loop.
// Buffers waiting in a thread's cache count as in use: a cache holds few of them.
class WSizeClassPool
{
public:
    static constexpr uint32_t kDefaultAlign = 256;
    static constexpr uint32_t kDefaultMaxSize = 262144;
    static constexpr uint32_t kDefaultIncCount = 10;
    // What a class keeps of blocks that are wholly free: kReserveBlocks blocks, but no more than
    // kReserveBytes, and never fewer than kMinFreeBlocks blocks whatever their size.
    static constexpr uint64_t kReserveBlocks = 64;
    static constexpr uint64_t kReserveBytes = uint64_t{4} << 20;
    static constexpr uint64_t kMinFreeBlocks = 2;
    // The reserve of a class whose blocks are of this size.
    static constexpr uint64_t ReserveBytes(uint64_t blockBytes)
    {
        return kReserveBlocks * blockBytes < kReserveBytes ? kReserveBlocks * blockBytes : kReserveBytes;
    }

    explicit WSizeClassPool(WPooledArrayMaker maker);
    ~WSizeClassPool();
    WSizeClassPool(const WSizeClassPool&) = delete;
    WSizeClassPool& operator=(const WSizeClassPool&) = delete;

    // Clears, rounds the alignment down to a power of two and builds the classes from it up to
    // the first one that holds maxSize. False when the classes cannot be built.
    bool Init(uint32_t cbAlign, uint32_t maxSize, uint32_t incCount);
    // Forgets every class; memory that no holder can reach is freed now, the rest when it
    // comes back.
    void Clear();

    uint32_t GetAlign() const { return m_nAlign; }
    uint32_t GetShift() const { return m_nShift; }
    uint32_t GetMaxSize() const { return m_nMaxSize; }
    uint32_t GetIncCount() const { return m_nIncCount; }
    uint32_t GetArraySize() const { return m_nArraySize; }

    // The first class whose size is at least size; GetArraySize() when none is.
    uint32_t ClassOf(uint32_t size) const;
    uint32_t ClassSize(uint32_t index) const { return m_nAlign << index; }

    // Unlinks the head buffer of a class, first adding refillCount buffers when the class is
    // empty. Null when the class does not exist or no buffer could be had.
    WPooledSlot* Take(uint32_t index, uint32_t refillCount);
    // Takes back a buffer that no holder keeps any more: it becomes the head of its class again,
    // or, when its pool has been cleared since, counts towards freeing the old memory.
    static void Return(WPooledSlot* slot);

    // Buffers that refills made since Init and that were not given back with their blocks (for
    // tests and statistics), and the bytes of the blocks behind them.
    uint64_t CountBuffers() const;
    uint64_t HeldBytes() const;

private:
    WPooledArrayMaker m_pfnMaker;
    uint32_t m_nAlign = kDefaultAlign;
    uint32_t m_nShift = 8;
    uint32_t m_nMaxSize = kDefaultMaxSize;
    uint32_t m_nIncCount = kDefaultIncCount;
    uint32_t m_nArraySize = 0;
    WPoolArena* m_pArena = nullptr;
};

} // namespace WBASELIB
