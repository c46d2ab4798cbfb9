// Hashed timing wheel of 10 ms ticks: 2^20 slots (an interval never laps the wheel, so no lap
// counter is kept) and up to 200,000 timers addressed by id. One lock guards everything;
// expiry handlers run with it held.
//
// A driver that sleeps until the next armed slot (TimeToNextDue) instead of passing every tick
// has passed every empty tick in between: PassIdleTicks counts them passed before its Tick, and
// SetTimer does the same, so that a timer armed while the driver sleeps counts from now.
#pragma once

#include "sessionmanager/timers/slotbitmap.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

class VelLock
{
public:
    virtual void Lock() = 0;
    virtual void Unlock() = 0;

protected:
    ~VelLock() = default;
};

class VelAutoLock
{
public:
    explicit VelAutoLock(VelLock* lock) : m_pLock(lock)
    {
        if (m_pLock)
            m_pLock->Lock();
    }
    ~VelAutoLock()
    {
        if (m_pLock)
            m_pLock->Unlock();
    }
    VelAutoLock(const VelAutoLock&) = delete;
    VelAutoLock& operator=(const VelAutoLock&) = delete;

private:
    VelLock* m_pLock;
};

template <typename T>
class VelTimer
{
public:
    static constexpr uint32_t kSlotCount = 1u << 20;
    static constexpr uint32_t kSlotMask = kSlotCount - 1;
    static constexpr int32_t kMaxTimers = 200000;
    static constexpr uint32_t kTickMs = 10;
    static constexpr uint32_t kMaxIntervalMs = (kSlotCount - 1) * kTickMs; // 10,485,750
    static constexpr uint32_t kMaxGapTicks = 200; // a longer gap is a stall, not a backlog
    static constexpr uint8_t kNoGroup = 255;

    enum : int32_t
    {
        MODE_ONESHOT = 0,
        MODE_PERIODIC = 1,
    };

    // (context, group number, reported id, copy of the timer's notification record)
    using ExpiryHandler = void (*)(void* context, uint8_t group, uint32_t id, const T* notify);

    VelTimer() = default;
    VelTimer(const VelTimer&) = delete;
    VelTimer& operator=(const VelTimer&) = delete;

    // Milliseconds of a monotonic clock.
    virtual int64_t GetTime() = 0;

    void Init(ExpiryHandler handler, void* context, VelLock* lock)
    {
        m_pLock = lock;
        VelAutoLock guard(m_pLock);
        m_handler = handler;
        m_pContext = context;
        m_dwLastTick = CurrentTick();
        m_dwOffset = 0;
    }

    // Forgets every timer and gives back the wheel's memory; the next timer reserves it again.
    void Reset()
    {
        VelAutoLock guard(m_pLock);
        FreeSlots();
        for (auto& chunk : m_chunks)
            chunk.reset();
        m_nFreeHead = -1;
        m_nNextFresh = 0;
        m_nFreeCount = kMaxTimers;
    }

    int32_t AllocTimer()
    {
        VelAutoLock guard(m_pLock);
        int32_t id = m_nFreeHead;
        if (id >= 0)
        {
            m_nFreeHead = Rec(id).next;
        }
        else
        {
            if (m_nNextFresh >= kMaxTimers || !EnsureChunk(m_nNextFresh))
                return -1;
            id = m_nNextFresh++;
        }
        Record& r = Rec(id);
        r.next = -1;
        r.group = kNoGroup;
        r.groupIndex = 0;
        SetState(r, STATE_IDLE);
        --m_nFreeCount;
        return id;
    }

    bool FreeTimer(int32_t id)
    {
        VelAutoLock guard(m_pLock);
        Record* r = Lookup(id);
        if (!r || State(*r) == STATE_FREE)
            return false;
        if (State(*r) == STATE_ARMED)
            Unschedule(id);
        SetState(*r, STATE_FREE);
        r->next = m_nFreeHead;
        m_nFreeHead = id;
        ++m_nFreeCount;
        return true;
    }

    bool SetTimer(int32_t id, int32_t mode, uint32_t intervalMs, const T* notify)
    {
        if (id < 0 || id >= kMaxTimers || (mode != MODE_ONESHOT && mode != MODE_PERIODIC) ||
            intervalMs > kMaxIntervalMs || (mode == MODE_PERIODIC && intervalMs < kTickMs) || !notify)
            return false;
        bool wake = false;
        {
            VelAutoLock guard(m_pLock);
            Record* r = Lookup(id);
            if (!r || State(*r) == STATE_FREE || r->group != kNoGroup)
                return false;
            if (!EnsureSlots())
                return false;
            if (State(*r) == STATE_ARMED)
                Unschedule(id);
            PassIdleTicksLocked();
            r->flags = static_cast<uint8_t>((r->flags & 0x0F) | (mode << 4));
            r->interval = intervalMs / kTickMs;
            r->notify = *notify;
            // Counted from the last processed tick, not from this instant.
            r->slot = (m_dwLastTick + r->interval) & kSlotMask;
            Schedule(id);
            // A driver asleep until a later slot, or with none armed, must plan again.
            if (m_bDriverWaits &&
                (m_nAwaited == kNone || ((r->slot - m_dwLastTick) & kSlotMask) < ((m_nAwaited - m_dwLastTick) & kSlotMask)))
            {
                m_bDriverWaits = false;
                wake = true;
            }
        }
        if (wake)
            OnEarlierDue();
        return true;
    }

    bool KillTimer(int32_t id)
    {
        VelAutoLock guard(m_pLock);
        Record* r = Lookup(id);
        if (!r || State(*r) != STATE_ARMED)
            return false;
        Unschedule(id);
        return true;
    }

    bool IsTimerSet(int32_t id)
    {
        VelAutoLock guard(m_pLock);
        Record* r = Lookup(id);
        return r && State(*r) == STATE_ARMED;
    }

    int32_t GetFreeCount()
    {
        VelAutoLock guard(m_pLock);
        return m_nFreeCount;
    }

    // True while the slot table is held (from the first armed timer until Reset).
    bool HasReservedSlots()
    {
        VelAutoLock guard(m_pLock);
        return m_pSlots != nullptr;
    }

    // For a driver that sleeps between passes: milliseconds until the next armed slot's tick
    // (0 when one is due now), or -1 when no timer is armed. The driver is then taken to wait
    // for that slot, and a timer armed for an earlier one calls OnEarlierDue.
    int64_t TimeToNextDue()
    {
        VelAutoLock guard(m_pLock);
        const int64_t distance = m_slotBits.DistanceToNext(m_dwLastTick);
        m_bDriverWaits = true;
        if (distance == SlotBitmap<kSlotCount>::kNone)
        {
            m_nAwaited = kNone;
            return -1;
        }
        m_nAwaited = static_cast<int64_t>((m_dwLastTick + distance) & kSlotMask);
        const int64_t time = GetTime();
        const uint32_t current = CurrentTick();
        if (((current - m_dwLastTick) & kSlotMask) >= distance)
            return 0;
        const uint32_t ahead = (static_cast<uint32_t>(m_nAwaited) - current) & kSlotMask;
        return static_cast<int64_t>(ahead) * kTickMs - time % kTickMs;
    }

    // Counts the empty ticks since the last pass as passed, up to the tick before the next
    // armed slot: a driver that slept through them (nothing was due) is not taken for one that
    // stalled, and a timer armed now counts from now.
    void PassIdleTicks()
    {
        VelAutoLock guard(m_pLock);
        PassIdleTicksLocked();
    }

    // One pass: fires everything due since the last pass. A gap longer than kMaxGapTicks
    // (machine sleep, long stall) is skipped rather than caught up, so armed timers run late
    // by the gap instead of firing in a burst.
    void Tick()
    {
        VelAutoLock guard(m_pLock);
        m_bDriverWaits = false;
        const uint32_t base = RawTick();
        uint32_t now = (base + m_dwOffset) & kSlotMask;
        const uint32_t gap = (now - m_dwLastTick) & kSlotMask;
        if (gap > kMaxGapTicks)
        {
            m_dwOffset = (m_dwLastTick - base) & kSlotMask;
            now = m_dwLastTick;
        }
        const uint32_t old = m_dwLastTick;
        m_dwLastTick = now;
        if (now == old)
        {
            ProcessSlot(now);
        }
        else if (old < now)
        {
            for (uint32_t s = old; s <= now; ++s)
                ProcessSlot(s);
        }
        else
        {
            for (uint32_t s = old; s <= kSlotMask; ++s)
                ProcessSlot(s);
            for (uint32_t s = 0; s <= now; ++s)
                ProcessSlot(s);
        }
    }

protected:
    ~VelTimer() { FreeSlots(); }

    // A timer was armed for a slot before the one the sleeping driver waits for. Called once
    // per wait, after the lock is released.
    virtual void OnEarlierDue() {}

private:
    enum : uint8_t
    {
        STATE_FREE = 0,
        STATE_IDLE = 1,
        STATE_ARMED = 2,
    };

    struct Record
    {
        int32_t next;  // free-list link, -1 for none
        uint8_t flags; // low nibble state, high nibble mode
        uint8_t group;
        uint16_t groupIndex;
        uint32_t interval; // ticks
        uint32_t slot;
        T notify;
    };

    using SlotList = std::vector<uint32_t>;
    struct SlotTableDeleter
    {
        void operator()(SlotList** p) const { std::free(p); }
    };

    // Records are reserved in chunks as ids are first handed out.
    static constexpr int32_t kChunkRecords = 4096;
    static constexpr int32_t kChunkCount = (kMaxTimers + kChunkRecords - 1) / kChunkRecords;

    static uint8_t State(const Record& r) { return r.flags & 0x0F; }
    static void SetState(Record& r, uint8_t state) { r.flags = static_cast<uint8_t>((r.flags & 0xF0) | state); }

    static constexpr int64_t kNone = -1;

    uint32_t RawTick() { return static_cast<uint32_t>(static_cast<uint64_t>(GetTime() / kTickMs) & kSlotMask); }

    void PassIdleTicksLocked()
    {
        const uint32_t now = CurrentTick();
        const uint32_t gap = (now - m_dwLastTick) & kSlotMask;
        if (gap == 0)
            return;
        const int64_t distance = m_slotBits.DistanceToNext(m_dwLastTick);
        if (distance == SlotBitmap<kSlotCount>::kNone || distance > gap)
            m_dwLastTick = now;
        else if (distance > 1)
            m_dwLastTick = (m_dwLastTick + static_cast<uint32_t>(distance) - 1) & kSlotMask;
    }
    uint32_t CurrentTick() { return (RawTick() + m_dwOffset) & kSlotMask; }

    Record& Rec(int32_t id) { return m_chunks[id / kChunkRecords][id % kChunkRecords]; }

    // The record of a handed-out id, or null for an id out of range or never handed out.
    Record* Lookup(int32_t id)
    {
        if (id < 0 || id >= m_nNextFresh)
            return nullptr;
        return &Rec(id);
    }

    bool EnsureChunk(int32_t id)
    {
        auto& chunk = m_chunks[id / kChunkRecords];
        if (!chunk)
            chunk.reset(new (std::nothrow) Record[kChunkRecords]());
        return chunk != nullptr;
    }

    bool EnsureSlots()
    {
        // calloc leaves the pages of an empty table untouched until a slot is used.
        if (!m_pSlots)
            m_pSlots.reset(static_cast<SlotList**>(std::calloc(kSlotCount, sizeof(SlotList*))));
        if (m_pSlots && !m_slotBits.Reserve())
            m_pSlots.reset();
        return m_pSlots != nullptr;
    }

    void FreeSlots()
    {
        // Only slots with a list have their bit set; walking the whole table would touch every
        // page of it and cost more than a stop with few timers armed should.
        if (m_pSlots)
            m_slotBits.ForEachSet([this](uint32_t s) { delete m_pSlots.get()[s]; });
        m_slotBits.Release();
        m_pSlots.reset();
    }

    void Schedule(int32_t id)
    {
        Record& r = Rec(id);
        SlotList*& list = m_pSlots.get()[r.slot];
        if (!list)
        {
            list = new SlotList;
            m_slotBits.Set(r.slot);
        }
        list->push_back(static_cast<uint32_t>(id));
        SetState(r, STATE_ARMED);
    }

    void Unschedule(int32_t id)
    {
        Record& r = Rec(id);
        SlotList*& list = m_pSlots.get()[r.slot];
        if (list)
        {
            for (auto it = list->begin(); it != list->end(); ++it)
            {
                if (*it == static_cast<uint32_t>(id))
                {
                    list->erase(it);
                    break;
                }
            }
            if (list->empty())
            {
                delete list;
                list = nullptr;
                m_slotBits.Clear(r.slot);
            }
        }
        SetState(r, STATE_IDLE);
    }

    void ProcessSlot(uint32_t slot)
    {
        if (!m_pSlots)
            return;
        // Re-read the entry every round: a handler may arm or kill timers of this slot.
        while (SlotList* list = m_pSlots.get()[slot])
        {
            if (list->empty())
                break;
            const uint32_t id = list->front();
            list->erase(list->begin());
            Fire(static_cast<int32_t>(id));
        }
        if (m_pSlots.get()[slot])
        {
            delete m_pSlots.get()[slot];
            m_pSlots.get()[slot] = nullptr;
            m_slotBits.Clear(slot);
        }
    }

    void Fire(int32_t id)
    {
        Record& r = Rec(id);
        const uint32_t reported = r.group == kNoGroup ? static_cast<uint32_t>(id) : r.groupIndex;
        const uint8_t group = r.group;
        const T copy = r.notify;
        switch (r.flags >> 4)
        {
        case MODE_PERIODIC:
            r.slot = (m_dwLastTick + r.interval) & kSlotMask;
            Schedule(id);
            break;
        case MODE_ONESHOT:
            SetState(r, STATE_IDLE);
            break;
        default:
            return;
        }
        if (m_handler)
            m_handler(m_pContext, group, reported, &copy);
    }

    std::unique_ptr<SlotList*, SlotTableDeleter> m_pSlots;
    SlotBitmap<kSlotCount> m_slotBits; // slots whose list exists (holds armed timers)
    bool m_bDriverWaits = false;       // the driver sleeps until m_nAwaited
    int64_t m_nAwaited = kNone;        // the slot it waits for
    std::unique_ptr<Record[]> m_chunks[kChunkCount];
    int32_t m_nFreeHead = -1;  // most recently freed id, -1 when none
    int32_t m_nNextFresh = 0;  // ids from here on were never handed out and are free
    uint32_t m_dwLastTick = 0; // last processed tick (20 bits)
    int32_t m_nFreeCount = kMaxTimers;
    uint32_t m_dwOffset = 0; // added to the clock's tick (20 bits)
    ExpiryHandler m_handler = nullptr;
    void* m_pContext = nullptr;
    VelLock* m_pLock = nullptr;
};
