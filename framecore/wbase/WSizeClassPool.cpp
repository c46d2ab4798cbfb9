#include "WSizeClassPool.h"

#include "WLock.h"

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

// Everything one Init builds: the classes, the blocks behind them and the buffer objects. While
// its pool uses it nothing is counted on the hot paths; once the pool lets go (Clear), it counts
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
        WLock lock;                 // guards head, created and retired; taken inside a cache lock
        WPooledSlot* head = nullptr;
        uint32_t size = 0;
        uint32_t cacheCap = 0;      // buffers a thread cache may hold; 0: no caches
        uint64_t created = 0;       // buffers refills made for this class
        bool retired = false;       // the pool let go: returned buffers are counted, not pooled
        std::array<ThreadCache, kThreadCaches> caches;
    };

    WPoolArena(std::unique_ptr<SizeClass[]> classes, uint32_t count)
        : m_classes(std::move(classes)), m_nCount(count)
    {
    }
    ~WPoolArena()
    {
        // Buffer objects first: they only point into the blocks.
        m_arrays.clear();
        for (uint8_t* block : m_blocks)
            std::free(block);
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
        {
            WAutoLock guard(&cls.lock);
            retired = cls.retired;
            if (!retired)
            {
                slot->m_pSlotNext = cls.head;
                cls.head = slot;
            }
        }
        // May free the slot itself: nothing touches it after this.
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
        auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
        if (!block)
            return;
        std::unique_ptr<WPooledArray> array = maker(count);
        WPooledArray* objects = array.get();
        if (!objects || !Keep(block, array))
        {
            std::free(block);
            return;
        }
        // Pushed in array order, so the last buffer of the refill is handed out first.
        for (uint32_t i = 0; i < count; ++i)
        {
            WPooledSlot* slot = objects->At(i);
            slot->m_pSlotData = block + static_cast<size_t>(i) * cls.size;
            slot->m_nSlotCapacity = cls.size;
            slot->m_nSlotClass = index;
            slot->m_pSlotArena = this;
            slot->m_pSlotNext = cls.head;
            cls.head = slot;
        }
        cls.created += count;
        WAutoLock guard(&m_lock);
        m_nBuffers += count;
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

    uint64_t Buffers()
    {
        WAutoLock guard(&m_lock);
        return m_nBuffers;
    }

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
        for (uint32_t n = 1; n < count && last->m_pSlotNext; ++n)
            last = last->m_pSlotNext;
        cls.head = last->m_pSlotNext;
        last->m_pSlotNext = nullptr;
        return first;
    }

    void ReturnToCache(SizeClass& cls, WPooledSlot* slot)
    {
        ThreadCache& cache = cls.caches[slot->m_nSlotCache];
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
                while (spillLast->m_pSlotNext)
                    spillLast = spillLast->m_pSlotNext;
                spillLast->m_pSlotNext = cls.head;
                cls.head = spill;
                return;
            }
        }
        // May free the slot itself: nothing touches it after this.
        ReleaseOutstanding();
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

    // Takes ownership of both on success, of neither on failure.
    bool Keep(uint8_t* block, std::unique_ptr<WPooledArray>& array)
    {
        WAutoLock guard(&m_lock);
        try
        {
            m_blocks.reserve(m_blocks.size() + 1);
            m_arrays.reserve(m_arrays.size() + 1);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        m_blocks.push_back(block);
        m_arrays.push_back(std::move(array));
        return true;
    }

    std::unique_ptr<SizeClass[]> m_classes;
    uint32_t m_nCount;
    std::atomic<uint64_t> m_nOutstanding{0}; // held buffers of a retired arena, plus a bias
    WLock m_lock; // guards the two ownership lists and the buffer count; taken inside a class lock
    std::vector<uint8_t*> m_blocks;
    std::vector<std::unique_ptr<WPooledArray>> m_arrays;
    uint64_t m_nBuffers = 0;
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

} // namespace WBASELIB
