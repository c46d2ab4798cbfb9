#include "wbase/WSizeClassPool.h"

#include "wbase/WLock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace WBASELIB {

namespace {

// Threads are spread over this many caches per class; threads beyond it share one, which costs
// only an uncontended-lock's worth while they take turns.
constexpr uint32_t kThreadCaches = 8;
// A cache holds at most this many bytes of its class (and never more than kMaxCached buffers),
// so idle threads keep little memory away from the others.
constexpr uint64_t kCacheBytes = 256 * 1024;
constexpr uint32_t kMaxCached = 32;
// Slots taken straight from the shared list (classes too large for a cache).
constexpr uint32_t kNoCache = 0xFFFFFFFF;

uint32_t ThreadCacheIndex()
{
    static std::atomic<uint32_t> next{0};
    thread_local const uint32_t index = next.fetch_add(1, std::memory_order_relaxed) % kThreadCaches;
    return index;
}

} // namespace

// One refill: the bytes its buffers slice and the buffer objects, which go back together. The
// counts and links are guarded by the lock of the class the block belongs to.
struct WPoolBlock
{
    WPoolBlock(uint8_t* bytes, std::unique_ptr<WPooledArray> buffers, uint64_t size, uint32_t n)
        : data(bytes), objects(std::move(buffers)), bytes(size), count(n), pooled(n)
    {
    }
    ~WPoolBlock()
    {
        // Buffer objects first: they only point into the bytes.
        objects.reset();
        std::free(data);
    }
    WPoolBlock(const WPoolBlock&) = delete;
    WPoolBlock& operator=(const WPoolBlock&) = delete;

    bool WhollyPooled() const { return pooled == count; }

    uint8_t* data;
    std::unique_ptr<WPooledArray> objects;
    uint64_t bytes;
    uint32_t count;
    uint32_t pooled;        // of its buffers on the class's shared list
    bool leaving = false;   // chosen to go back to the system
    WPoolBlock* prev = nullptr;
    WPoolBlock* next = nullptr;
};

// Everything one Init builds: the classes, the blocks behind them and the buffer objects. While
// its pool uses it, only moves on a class's shared list are counted (per block, to find blocks
// that may go back); the thread caches count nothing. Once the pool lets go (Clear), it counts
// the buffers still out with holders and frees itself when the last of them comes back.
class WPoolArena
{
public:
    // A thread's cache in front of a class; on its own cache line so caches never share one.
    // A plain mutex: it is almost never contended and its fast path is the cheapest.
    struct alignas(64) ThreadCache
    {
        std::mutex lock; // guards everything below
        WPooledSlot* head = nullptr;
        uint32_t count = 0;
        bool retired = false;
    };

    struct SizeClass
    {
        WLock lock;                 // guards everything but the caches; taken inside a cache lock
        WPooledSlot* head = nullptr;
        uint32_t size = 0;
        uint32_t cacheCap = 0;      // buffers a thread cache may hold; 0: no caches
        uint64_t created = 0;       // buffers of the blocks below
        bool retired = false;       // the pool let go: returned buffers are counted, not pooled
        WPoolBlock* blocks = nullptr;
        uint64_t freeBlocks = 0;    // blocks whose buffers are all on the shared list
        uint64_t freeBytes = 0;     // and their bytes
        std::array<ThreadCache, kThreadCaches> caches;
    };

    WPoolArena(std::unique_ptr<SizeClass[]> classes, uint32_t count)
        : m_classes(std::move(classes)), m_nCount(count)
    {
    }
    ~WPoolArena()
    {
        for (uint32_t i = 0; i < m_nCount; ++i)
            FreeBlocks(m_classes[i].blocks);
    }

    SizeClass& Class(uint32_t index) { return m_classes[index]; }
    uint32_t Count() const { return m_nCount; }

    // The pool lets go. Frees the arena now when no buffer is held, else when the last comes back.
    void Retire()
    {
        List(this);
        // The bias keeps early returns from reaching 0 before every class is counted.
        m_nOutstanding.store(1, std::memory_order_relaxed);
        for (uint32_t i = 0; i < m_nCount; ++i)
        {
            SizeClass& cls = m_classes[i];
            // Every cache of the class and then the class: the order the take and return
            // paths use, so the count sees each buffer exactly once.
            std::array<std::unique_lock<std::mutex>, kThreadCaches> cacheGuards;
            uint64_t pooled = 0;
            for (uint32_t c = 0; c < kThreadCaches; ++c)
            {
                cacheGuards[c] = std::unique_lock(cls.caches[c].lock);
                pooled += cls.caches[c].count;
                cls.caches[c].retired = true;
            }
            WAutoLock guard(&cls.lock);
            for (WPooledSlot* slot = cls.head; slot; slot = slot->m_pSlotNext)
                ++pooled;
            cls.retired = true;
            // Added under the class lock, so no return of this class can be counted before it.
            m_nOutstanding.fetch_add(cls.created - pooled, std::memory_order_relaxed);
        }
        ReleaseOutstanding();
    }

    // A buffer whose last holder let it go.
    void Return(WPooledSlot* slot)
    {
        SizeClass& cls = m_classes[slot->m_nSlotClass];
        if (slot->m_nSlotCache != kNoCache && slot->m_nSlotCache == ThreadCacheIndex())
        {
            ReturnToCache(cls, slot);
            return;
        }
        bool retired;
        WPoolBlock* surplus = nullptr;
        {
            WAutoLock guard(&cls.lock);
            retired = cls.retired;
            if (!retired)
            {
                slot->m_pSlotNext = cls.head;
                cls.head = slot;
                Pooled(cls, slot);
                surplus = TakeSurplus(cls);
            }
        }
        // Both may free the slot itself: nothing touches it after this.
        FreeBlocks(surplus);
        if (retired)
            ReleaseOutstanding();
    }

    // Called with the class lock held. Adds nothing when memory cannot be had.
    void Refill(uint32_t index, uint32_t count, WPooledArrayMaker maker)
    {
        SizeClass& cls = m_classes[index];
        const uint64_t bytes = static_cast<uint64_t>(count) * cls.size;
        if (count == 0 || bytes > SIZE_MAX)
            return;
        auto* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
        if (!data)
            return;
        std::unique_ptr<WPooledArray> array = maker(count);
        WPooledArray* objects = array.get();
        auto* block = objects ? new (std::nothrow) WPoolBlock(data, std::move(array), bytes, count) : nullptr;
        if (!block)
        {
            std::free(data);
            return;
        }
        // Pushed in array order, so the last buffer of the refill is handed out first.
        for (uint32_t i = 0; i < count; ++i)
        {
            WPooledSlot* slot = objects->At(i);
            slot->m_pSlotData = data + static_cast<size_t>(i) * cls.size;
            slot->m_nSlotCapacity = cls.size;
            slot->m_nSlotClass = index;
            slot->m_pSlotArena = this;
            slot->m_pSlotBlock = block;
            slot->m_pSlotNext = cls.head;
            cls.head = slot;
        }
        block->next = cls.blocks;
        if (cls.blocks)
            cls.blocks->prev = block;
        cls.blocks = block;
        ++cls.freeBlocks;
        cls.freeBytes += bytes;
        cls.created += count;
        m_nBuffers.fetch_add(count, std::memory_order_relaxed);
        m_nHeldBytes.fetch_add(bytes, std::memory_order_relaxed);
    }

    // The head of a class, through the calling thread's cache when the class has them.
    WPooledSlot* Take(uint32_t index, uint32_t refillCount, WPooledArrayMaker maker)
    {
        SizeClass& cls = m_classes[index];
        if (cls.cacheCap == 0)
        {
            WAutoLock guard(&cls.lock);
            WPooledSlot* slot = TakeShared(index, refillCount, maker, 1);
            if (slot)
                slot->m_nSlotCache = kNoCache;
            return slot;
        }
        const uint32_t me = ThreadCacheIndex();
        ThreadCache& cache = cls.caches[me];
        std::lock_guard guard(cache.lock);
        if (!cache.head)
        {
            // Half a cache at a time: one trip to the shared list serves several takes, and
            // the cache keeps room for what this thread gives back.
            WAutoLock classGuard(&cls.lock);
            cache.head = TakeShared(index, refillCount, maker, std::max(1u, cls.cacheCap / 2));
            for (WPooledSlot* slot = cache.head; slot; slot = slot->m_pSlotNext)
                ++cache.count;
        }
        WPooledSlot* slot = cache.head;
        if (!slot)
            return nullptr;
        cache.head = slot->m_pSlotNext;
        --cache.count;
        slot->m_pSlotNext = nullptr;
        slot->m_nSlotCache = me;
        return slot;
    }

    uint64_t Buffers() const { return m_nBuffers.load(std::memory_order_relaxed); }
    uint64_t HeldBytes() const { return m_nHeldBytes.load(std::memory_order_relaxed); }

private:
    // With the class lock held: unlinks up to count buffers from the head of the shared list, in
    // list order, refilling it first when it is empty. Null when none can be had.
    WPooledSlot* TakeShared(uint32_t index, uint32_t refillCount, WPooledArrayMaker maker, uint32_t count)
    {
        SizeClass& cls = m_classes[index];
        if (!cls.head)
            Refill(index, refillCount, maker);
        WPooledSlot* first = cls.head;
        if (!first)
            return nullptr;
        WPooledSlot* last = first;
        Unpooled(cls, first);
        for (uint32_t n = 1; n < count && last->m_pSlotNext; ++n)
        {
            last = last->m_pSlotNext;
            Unpooled(cls, last);
        }
        cls.head = last->m_pSlotNext;
        last->m_pSlotNext = nullptr;
        return first;
    }

    void ReturnToCache(SizeClass& cls, WPooledSlot* slot)
    {
        ThreadCache& cache = cls.caches[slot->m_nSlotCache];
        WPoolBlock* surplus = nullptr;
        {
            std::lock_guard guard(cache.lock);
            if (!cache.retired)
            {
                slot->m_pSlotNext = cache.head;
                cache.head = slot;
                if (++cache.count <= cls.cacheCap)
                    return;
                // Full: the older half goes back to the class, where other threads find it.
                WPooledSlot* keepLast = cache.head;
                for (uint32_t n = 1; n < cls.cacheCap / 2; ++n)
                    keepLast = keepLast->m_pSlotNext;
                WPooledSlot* spill = keepLast->m_pSlotNext;
                keepLast->m_pSlotNext = nullptr;
                cache.count = cls.cacheCap / 2;
                WAutoLock classGuard(&cls.lock);
                // The class cannot be retired while a cache of it is not.
                WPooledSlot* spillLast = spill;
                Pooled(cls, spillLast);
                while (spillLast->m_pSlotNext)
                {
                    spillLast = spillLast->m_pSlotNext;
                    Pooled(cls, spillLast);
                }
                spillLast->m_pSlotNext = cls.head;
                cls.head = spill;
                surplus = TakeSurplus(cls);
                slot = nullptr; // pooled now
            }
        }
        FreeBlocks(surplus);
        // Still ours only when the cache was retired with its class. May free the slot itself:
        // nothing touches it after this.
        if (slot)
            ReleaseOutstanding();
    }

    // With the class lock held: a buffer joined or left the class's shared list.
    static void Pooled(SizeClass& cls, WPooledSlot* slot)
    {
        WPoolBlock* block = slot->m_pSlotBlock;
        if (++block->pooled == block->count)
        {
            ++cls.freeBlocks;
            cls.freeBytes += block->bytes;
        }
    }
    static void Unpooled(SizeClass& cls, WPooledSlot* slot)
    {
        WPoolBlock* block = slot->m_pSlotBlock;
        if (block->pooled-- == block->count)
        {
            --cls.freeBlocks;
            cls.freeBytes -= block->bytes;
        }
    }

    // With the class lock held: once the wholly free blocks pass twice the reserve, takes them
    // off the class down to the reserve and hands them back, chained, for freeing after the
    // locks are released. Null when there is nothing to give back.
    WPoolBlock* TakeSurplus(SizeClass& cls)
    {
        constexpr uint64_t kBlocks = WSizeClassPool::kReserveBlocks;
        constexpr uint64_t kBytes = WSizeClassPool::kReserveBytes;
        constexpr uint64_t kMin = WSizeClassPool::kMinFreeBlocks;
        if (cls.freeBlocks <= kMin || (cls.freeBlocks <= 2 * kBlocks && cls.freeBytes <= 2 * kBytes))
            return nullptr;
        for (WPoolBlock* block = cls.blocks;
             block && cls.freeBlocks > kMin && (cls.freeBlocks > kBlocks || cls.freeBytes > kBytes);
             block = block->next)
        {
            if (!block->WhollyPooled())
                continue;
            block->leaving = true;
            --cls.freeBlocks;
            cls.freeBytes -= block->bytes;
        }
        // Their buffers leave the shared list; the others keep their order.
        for (WPooledSlot** link = &cls.head; *link;)
        {
            if ((*link)->m_pSlotBlock->leaving)
                *link = (*link)->m_pSlotNext;
            else
                link = &(*link)->m_pSlotNext;
        }
        WPoolBlock* surplus = nullptr;
        uint64_t buffers = 0;
        uint64_t bytes = 0;
        for (WPoolBlock* block = cls.blocks; block;)
        {
            WPoolBlock* next = block->next;
            if (block->leaving)
            {
                (block->prev ? block->prev->next : cls.blocks) = next;
                if (next)
                    next->prev = block->prev;
                block->prev = nullptr;
                block->next = surplus;
                surplus = block;
                buffers += block->count;
                bytes += block->bytes;
            }
            block = next;
        }
        cls.created -= buffers;
        m_nBuffers.fetch_sub(buffers, std::memory_order_relaxed);
        m_nHeldBytes.fetch_sub(bytes, std::memory_order_relaxed);
        return surplus;
    }

    // Frees a chain of blocks linked through next.
    static void FreeBlocks(WPoolBlock* block)
    {
        while (block)
        {
            WPoolBlock* next = block->next;
            delete block;
            block = next;
        }
    }

    void ReleaseOutstanding()
    {
        if (m_nOutstanding.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        Unlist(this);
        delete this;
    }

    // Arenas the pool let go while buffers were still held, until the last comes back: the
    // memory stays owned by this list rather than by nobody (what a leak checker reports at
    // exit when holders outlive the pool), exactly as a live pool owns it.
    static void List(WPoolArena* arena)
    {
        std::lock_guard<std::mutex> guard(RetiredLock());
        Retired().push_back(arena);
    }
    static void Unlist(WPoolArena* arena)
    {
        std::lock_guard<std::mutex> guard(RetiredLock());
        std::erase(Retired(), arena);
    }
    static std::mutex& RetiredLock()
    {
        static auto* lock = new std::mutex; // never destroyed: returns may come during exit
        return *lock;
    }
    static std::vector<WPoolArena*>& Retired()
    {
        static auto* retired = new std::vector<WPoolArena*>;
        return *retired;
    }

    std::unique_ptr<SizeClass[]> m_classes;
    uint32_t m_nCount;
    std::atomic<uint64_t> m_nOutstanding{0}; // held buffers of a retired arena, plus a bias
    std::atomic<uint64_t> m_nBuffers{0};     // buffers of the blocks of every class
    std::atomic<uint64_t> m_nHeldBytes{0};   // and their bytes
};

WSizeClassPool::WSizeClassPool(WPooledArrayMaker maker) : m_pfnMaker(maker) {}

WSizeClassPool::~WSizeClassPool() { Clear(); }

bool WSizeClassPool::Init(uint32_t cbAlign, uint32_t maxSize, uint32_t incCount)
{
    Clear();
    m_nShift = cbAlign > 1 ? static_cast<uint32_t>(std::bit_width(cbAlign)) - 1 : 0;
    m_nAlign = 1u << m_nShift;
    m_nMaxSize = maxSize;
    m_nIncCount = incCount;

    // The smallest n >= 1 for which align * 2^(n-1) >= maxSize.
    const uint64_t units = (static_cast<uint64_t>(maxSize) + m_nAlign - 1) >> m_nShift;
    const uint32_t count = units <= 1 ? 1 : static_cast<uint32_t>(std::bit_width(units - 1)) + 1;
    // The largest class must still have a 32-bit size.
    if (m_nShift + count - 1 > 31)
        return false;

    std::unique_ptr<WPoolArena::SizeClass[]> classes(new (std::nothrow) WPoolArena::SizeClass[count]);
    if (!classes)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        classes[i].size = m_nAlign << i;
        const uint64_t fit = std::min<uint64_t>(kMaxCached, kCacheBytes / classes[i].size);
        // A cache of one would only add a lock in front of the class.
        classes[i].cacheCap = fit >= 2 ? static_cast<uint32_t>(fit) : 0;
    }
    m_pArena = new (std::nothrow) WPoolArena(std::move(classes), count);
    if (!m_pArena)
        return false;
    m_nArraySize = count;
    return true;
}

void WSizeClassPool::Clear()
{
    m_nArraySize = 0;
    if (WPoolArena* arena = m_pArena)
    {
        m_pArena = nullptr;
        arena->Retire();
    }
}

uint32_t WSizeClassPool::ClassOf(uint32_t size) const
{
    const uint64_t units = (static_cast<uint64_t>(size) + m_nAlign - 1) >> m_nShift;
    const uint32_t index = units <= 1 ? 0 : static_cast<uint32_t>(std::bit_width(units - 1));
    return index < m_nArraySize ? index : m_nArraySize;
}

WPooledSlot* WSizeClassPool::Take(uint32_t index, uint32_t refillCount)
{
    WPoolArena* arena = m_pArena;
    if (!arena || index >= arena->Count())
        return nullptr;
    return arena->Take(index, refillCount, m_pfnMaker);
}

void WSizeClassPool::Return(WPooledSlot* slot) { slot->m_pSlotArena->Return(slot); }

uint64_t WSizeClassPool::CountBuffers() const { return m_pArena ? m_pArena->Buffers() : 0; }

uint64_t WSizeClassPool::HeldBytes() const { return m_pArena ? m_pArena->HeldBytes() : 0; }

} // namespace WBASELIB
