// The timing-wheel engine behind the timer services: decimal levels, each examined ten times
// less often than the one below it, a timer thread fed by a bounded request queue, and timer
// records reused from a pool. The base library's WTimerManager and the framework's timer
// allocator component are two faces of it; a face supplies the record type and the notification.
//
// Level i is examined on every tick whose count (from the start) is a multiple of 10^i. The
// thread sleeps until the next examination of the finest level that holds a timer, and without
// a time-out while no level does: examinations of empty levels find nothing to do. A timer set
// in a finer level than the thread is waiting for wakes it.
#pragma once

#include "wbase/WElementAllocator.h"
#include "wbase/WLock.h"
#include "wbase/WMsgQueue.h"
#include "wbase/WThread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

namespace WBASELIB {

// A millisecond clock that moves only when told to. An engine built on one starts no thread: its
// owner drives it with Pump, so timer behaviour can be tested without waiting.
class WManualClock
{
public:
    explicit WManualClock(uint32_t start = 0) : m_nNow(start) {}
    uint32_t Now() const { return m_nNow.load(std::memory_order_acquire); }
    void Set(uint32_t now) { m_nNow.store(now, std::memory_order_release); }
    void Advance(uint32_t ms) { m_nNow.fetch_add(ms, std::memory_order_acq_rel); }

private:
    std::atomic<uint32_t> m_nNow;
};

// The fields every timer record holds for the engine; faces derive their records from it.
struct WTimerNodeBase
{
    std::atomic<int> active{0}; // 1 while live, 0 once killed: never notified again
    uint32_t id = 0;
    uint32_t interval = 0;   // ms
    uint32_t level = 0;      // index of the level it lives in
    uint32_t last = 0;       // tick at which it was set or last notified
    uint32_t generation = 0; // raised whenever the record starts a timer; tags deferred kills
    WTimerNodeBase* next = nullptr;
    WTimerNodeBase* prev = nullptr;
    void* poolLink = nullptr; // the pool element holding the record
};

class WTimerWheelCore : public WThread
{
public:
    // Requests of the timer thread.
    enum : int
    {
        REQ_KILL = 200,
        REQ_QUIT = 201,
        REQ_EXAMINE = 202,
    };
    static constexpr uint32_t kRequestCapacity = 1000;
    static constexpr uint32_t kPoolBlock = 100;

    // False when the level table is empty or the thread cannot be started; the arguments have
    // no effect. A started engine answers true again without restarting.
    bool Start(bool = true, long = 0) override;
    // Ends the thread and forgets every timer and all pooled records; ids start at 1 again.
    // Must not be called from inside a notification.
    void Stop() override;
    // Manual clock only: processes, on the calling thread, every tick up to the clock's time and
    // every request that results. Does nothing for an engine that runs its own thread.
    void Pump();

    bool IsStarted() const { return m_bRunning.load(std::memory_order_acquire); }
    uint32_t GetLevelCount() const { return m_nLevelCount; }
    // Examination period of a level, in ms (tick × 10^level).
    uint32_t GetGranularity(uint32_t level) const;
    // The level in which a timer of this interval lives; the level table must not be empty.
    uint32_t LevelOf(uint32_t interval) const;
    // Live timers, killed ones excluded.
    size_t CountTimers();

protected:
    enum class IdScheme
    {
        Counter,   // ids count up from 1, skipping ids still live, wrapping past 0
        PerRecord, // a record takes an id on first use and keeps it for ever
    };

    // A null clock means the process's millisecond tick and a thread of the engine's own.
    WTimerWheelCore(uint32_t tick, uint32_t range, IdScheme scheme, WManualClock* clock);
    // Faces call Stop in their own destructors, while their notifications can still run.
    ~WTimerWheelCore() override;

    // Starts a timer in a record whose target the face has filled; returns the timer's id.
    uint32_t Insert(WTimerNodeBase* node, uint32_t interval);
    // Ends a timer. From inside one of this wheel's notifications the record is only marked and
    // its removal is left to the timer thread; from anywhere else it is gone when this returns,
    // and a notification of it under way has ended.
    void Kill(uint32_t id);

    virtual WTimerNodeBase* AllocNode() = 0;
    virtual void FreeNode(WTimerNodeBase* node) = 0;
    virtual void FreeAllNodes() = 0;
    // Makes the timer's notification on the timer thread; true ends the timer.
    virtual bool Notify(WTimerNodeBase* node) = 0;

private:
    struct Level
    {
        uint32_t granularity = 0;
        uint32_t half = 0;
        WTimerNodeBase* head = nullptr; // newest first
        uint64_t period = 1;            // ticks between two examinations (10^level)
        WLock lock;                     // guards the list
    };
    struct TimerMsg
    {
        int type;
        uint32_t param;      // timer id (kill) or level index (examine)
        uint32_t generation; // of the record a kill is meant for
    };

    uint32_t ThreadProc() override;
    uint32_t Now() const;
    bool RunCycle(uint32_t waitMs);
    // Moves the wheel on by `ticks` ticks: each populated level that comes up for examination
    // meanwhile is examined once, finest first.
    void AdvanceWheel(uint64_t ticks);
    void PostExamineIfPopulated(uint32_t level);
    bool IsPopulated(uint32_t level);
    // Milliseconds from now to the next examination of the finest populated level, or -1 when
    // every level is empty. Publishes that level for Insert.
    int NextWaitMs();
    void Post(int type, uint32_t param, uint32_t generation);
    void Handle(const TimerMsg& msg);
    void Examine(uint32_t level);
    void KillNow(uint32_t id, bool tagged, uint32_t generation);
    // Removes a record met during an examination, unless another thread already owns its removal.
    void Reap(WTimerNodeBase* node);
    // Unlinks a record that has left the id map and gives it back to the pool.
    void Unlink(WTimerNodeBase* node);

    const uint32_t m_nTick;
    const IdScheme m_eIdScheme;
    WManualClock* const m_pClock;

    WElementAllocator<TimerMsg> m_reqPool;
    WMsgQueue<TimerMsg> m_requests;
    std::unique_ptr<Level[]> m_levels;
    uint32_t m_nLevelCount = 0;

    WLock m_lock; // guards the id map and the next id; taken inside a level lock, never around one
    std::map<uint32_t, WTimerNodeBase*> m_idMap;
    uint32_t m_nNextId = 1;

    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bQuit{false};
    uint32_t m_nBase = 0;   // clock time of the last tick processed; timer thread only
    uint64_t m_nTicks = 0;  // ticks processed since the start; timer thread only
    // The level whose examination the thread waits for (m_nLevelCount: none). While the thread
    // works out its wait it is 0, so that every timer set meanwhile wakes it.
    std::atomic<uint32_t> m_nAwaitedLevel{0};
};

// Supplies the pool of a face's record type.
template <typename TNode>
class WTimerWheel : public WTimerWheelCore
{
protected:
    using WTimerWheelCore::WTimerWheelCore;

    // A free record for a new timer, or null when none can be had.
    TNode* NewNode() { return static_cast<TNode*>(AllocNode()); }

    WTimerNodeBase* AllocNode() override
    {
        Element* e = m_nodes.Alloc();
        if (!e)
            return nullptr;
        e->data.poolLink = e;
        return &e->data;
    }
    void FreeNode(WTimerNodeBase* node) override { m_nodes.Free(static_cast<Element*>(node->poolLink)); }
    void FreeAllNodes() override { m_nodes.Clear(); }

private:
    using Element = typename WElementAllocator<TNode>::it;
    WElementAllocator<TNode> m_nodes{kPoolBlock};
};

} // namespace WBASELIB
