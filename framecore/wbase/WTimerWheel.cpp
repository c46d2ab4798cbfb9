#include "wbase/WTimerWheel.h"

#include "wbase/WClock.h"

#include <algorithm>
#include <climits>

namespace WBASELIB {

namespace {

// The wheel whose notification this thread is inside, if any.
thread_local const WTimerWheelCore* t_notifying = nullptr;

} // namespace

WTimerWheelCore::WTimerWheelCore(uint32_t tick, uint32_t range, IdScheme scheme, WManualClock* clock)
    : m_nTick(tick), m_eIdScheme(scheme), m_pClock(clock), m_reqPool(kPoolBlock),
      m_requests(kRequestCapacity)
{
    m_requests.SetAllocator(&m_reqPool);
    // One level per decade from the tick up to the range; none when the range is a tenth of the
    // tick or less, which leaves the engine unable to start.
    if (tick == 0 || range == 0 || static_cast<uint64_t>(range) * 10 <= tick)
        return;
    uint32_t count = 1;
    for (uint64_t g = static_cast<uint64_t>(tick) * 10; g <= range; g *= 10)
        ++count;
    m_levels.reset(new Level[count]);
    m_nLevelCount = count;
    uint32_t granularity = tick;
    uint64_t period = 1;
    for (uint32_t i = 0; i < count; ++i, granularity *= 10, period *= 10)
    {
        m_levels[i].granularity = granularity;
        m_levels[i].half = granularity <= 1 ? 1 : granularity / 2;
        m_levels[i].period = period;
    }
}

WTimerWheelCore::~WTimerWheelCore() = default;

uint32_t WTimerWheelCore::Now() const { return m_pClock ? m_pClock->Now() : GetTickCount(); }

uint32_t WTimerWheelCore::GetGranularity(uint32_t level) const
{
    return level < m_nLevelCount ? m_levels[level].granularity : 0;
}

uint32_t WTimerWheelCore::LevelOf(uint32_t interval) const
{
    uint32_t level = 0;
    while (level + 1 < m_nLevelCount && m_levels[level + 1].granularity <= interval)
        ++level;
    // A timer moves to a finer level while the part of its interval below the current unit is
    // short of five units and is not a whole number of tens of the finer unit, so that rounding
    // to the level's unit does not stretch it by much.
    uint32_t rest = interval;
    while (level > 0 && rest < 5ull * m_levels[level].granularity)
    {
        if ((rest / m_levels[level - 1].granularity) % 10 == 0)
            break;
        rest = interval % m_levels[level].granularity;
        --level;
    }
    return level;
}

size_t WTimerWheelCore::CountTimers()
{
    WAutoLock guard(&m_lock);
    size_t live = 0;
    for (const auto& [id, node] : m_idMap)
        live += node->active.load(std::memory_order_acquire) ? 1 : 0;
    return live;
}

bool WTimerWheelCore::Start(bool, long)
{
    if (m_nLevelCount == 0)
        return false;
    if (m_bRunning.load(std::memory_order_acquire))
        return true;
    m_bQuit.store(false, std::memory_order_release);
    m_nBase = Now();
    m_nTicks = 0;
    m_nAwaitedLevel.store(0, std::memory_order_release);
    const bool started = m_pClock ? true : WThread::Start();
    m_bRunning.store(started, std::memory_order_release);
    return started;
}

void WTimerWheelCore::Stop()
{
    m_bRunning.store(false, std::memory_order_release);
    if (!m_pClock && WThread::IsRunning())
    {
        m_bQuit.store(true, std::memory_order_release);
        Post(REQ_QUIT, 0, 0);
        WThread::Stop();
    }
    {
        WAutoLock guard(&m_lock);
        m_idMap.clear();
    }
    for (uint32_t i = 0; i < m_nLevelCount; ++i)
    {
        WAutoLock guard(&m_levels[i].lock);
        m_levels[i].head = nullptr;
    }
    while (auto* e = m_requests.GetMsg(0))
        m_reqPool.Free(e);
    // Records still linked are forgotten with their blocks.
    FreeAllNodes();
    m_reqPool.Clear();
    WAutoLock guard(&m_lock);
    m_nNextId = 1;
}

void WTimerWheelCore::Pump()
{
    if (!m_pClock)
        return;
    while (m_bRunning.load(std::memory_order_acquire) && RunCycle(0))
    {
    }
}

uint32_t WTimerWheelCore::ThreadProc()
{
    while (!m_bQuit.load(std::memory_order_acquire))
    {
        // With no timer at all the wait still ends within 2^31 ms, inside the 32-bit tick's
        // range, so that the ticks counted on waking stay right.
        const int wait = NextWaitMs();
        RunCycle(wait < 0 ? INT_MAX : static_cast<uint32_t>(wait));
    }
    return 0;
}

int WTimerWheelCore::NextWaitMs()
{
    // Every timer set from here on wakes the thread, until it knows what it waits for.
    m_nAwaitedLevel.store(0, std::memory_order_seq_cst);
    uint32_t level = 0;
    while (level < m_nLevelCount && !IsPopulated(level))
        ++level;
    m_nAwaitedLevel.store(level, std::memory_order_seq_cst);
    if (level == m_nLevelCount)
        return -1;
    // Waking at the examination's tick boundary, not a whole period after the last wake-up,
    // keeps ticks from drifting late after a request wakes the thread.
    const uint64_t period = m_levels[level].period;
    const uint64_t ticks = period - m_nTicks % period;
    const uint64_t until = ticks * m_nTick;
    const uint32_t sinceBase = Now() - m_nBase;
    if (sinceBase >= until)
        return 0;
    return static_cast<int>(std::min<uint64_t>(until - sinceBase, INT_MAX));
}

// One turn of the timer thread: waits up to waitMs for a request, advances the wheel by every
// tick that has passed, then handles the request. True when anything was done.
bool WTimerWheelCore::RunCycle(uint32_t waitMs)
{
    // A zero wait skips the queue's timed wait when nothing is queued: even an already expired
    // timed wait costs the kernel's timer slack, which adds up when a manual clock is pumped.
    auto* request = waitMs == 0 && m_requests.GetCount() == 0
                        ? nullptr
                        : m_requests.GetMsg(waitMs > INT_MAX ? INT_MAX : static_cast<int>(waitMs));
    // Times are differences modulo 2^32, and the base follows the ticks processed, so the
    // tick's wrap needs no special case.
    const uint32_t due = (Now() - m_nBase) / m_nTick;
    if (due != 0 && !m_bQuit.load(std::memory_order_acquire))
    {
        AdvanceWheel(due);
        m_nBase += due * m_nTick;
    }
    if (!request)
        return due != 0;
    const TimerMsg msg = request->data;
    m_reqPool.Free(request);
    Handle(msg);
    return true;
}

void WTimerWheelCore::AdvanceWheel(uint64_t ticks)
{
    const uint64_t from = m_nTicks;
    m_nTicks += ticks;
    // Examinations of a level that came up several times meanwhile would find the same clock:
    // one does. A coarser level comes up only when the finer one does.
    for (uint32_t i = 0; i < m_nLevelCount; ++i)
    {
        const uint64_t period = m_levels[i].period;
        if (m_nTicks / period == from / period)
            break;
        PostExamineIfPopulated(i);
    }
}

bool WTimerWheelCore::IsPopulated(uint32_t level)
{
    WAutoLock guard(&m_levels[level].lock);
    return m_levels[level].head != nullptr;
}

void WTimerWheelCore::PostExamineIfPopulated(uint32_t level)
{
    if (IsPopulated(level))
        Post(REQ_EXAMINE, level, 0);
}

// A request that finds the pool empty or the queue full is dropped; the wheel catches up at the
// level's next examination.
void WTimerWheelCore::Post(int type, uint32_t param, uint32_t generation)
{
    auto* e = m_reqPool.Alloc();
    if (!e)
        return;
    e->data = TimerMsg{type, param, generation};
    if (!m_requests.PutMsg(e))
        m_reqPool.Free(e);
}

void WTimerWheelCore::Handle(const TimerMsg& msg)
{
    switch (msg.type)
    {
    case REQ_KILL:
        KillNow(msg.param, true, msg.generation);
        break;
    case REQ_QUIT:
        m_bQuit.store(true, std::memory_order_release);
        break;
    case REQ_EXAMINE:
        Examine(msg.param);
        break;
    default:
        break;
    }
}

void WTimerWheelCore::Examine(uint32_t index)
{
    if (index >= m_nLevelCount)
        return;
    const uint32_t now = Now();
    Level& level = m_levels[index];
    WAutoLock guard(&level.lock);
    for (WTimerNodeBase* node = level.head; node && !m_bQuit.load(std::memory_order_acquire);)
    {
        // Removal of this record below, or of others by a notification (deferred while we are
        // inside it), never unlinks the next one.
        WTimerNodeBase* next = node->next;
        if (!node->active.load(std::memory_order_acquire))
        {
            Reap(node);
        }
        else
        {
            const uint32_t elapsed = now - node->last;
            if (elapsed >= node->interval || node->interval - elapsed < level.half)
            {
                const WTimerWheelCore* const outer = t_notifying;
                t_notifying = this;
                const bool end = Notify(node);
                t_notifying = outer;
                node->last = now;
                if (end)
                    Reap(node);
            }
        }
        node = next;
    }
}

uint32_t WTimerWheelCore::Insert(WTimerNodeBase* node, uint32_t interval)
{
    const uint32_t index = LevelOf(interval);
    node->interval = interval;
    node->level = index;
    node->last = Now();
    node->next = node->prev = nullptr;

    Level& level = m_levels[index];
    // Entering the map and the list under both locks keeps a kill from ever finding a record
    // that is in one and not the other.
    WAutoLock levelGuard(&level.lock);
    {
        WAutoLock guard(&m_lock);
        if (m_eIdScheme == IdScheme::Counter)
        {
            uint32_t id;
            do
            {
                id = m_nNextId++;
                if (m_nNextId == 0)
                    m_nNextId = 1;
            } while (m_idMap.count(id) != 0);
            node->id = id;
        }
        else if (node->id == 0)
        {
            node->id = m_nNextId++;
            if (m_nNextId == 0)
                m_nNextId = 1;
        }
        ++node->generation;
        node->active.store(1, std::memory_order_release);
        m_idMap.emplace(node->id, node);
    }
    node->next = level.head;
    if (level.head)
        level.head->prev = node;
    level.head = node;
    // A thread waiting for a coarser level, or for none, must look again. Read after the
    // record is linked: a thread that did not see it in its level is still publishing its
    // choice, or has published one that this read sees.
    if (index < m_nAwaitedLevel.load(std::memory_order_seq_cst) && !m_pClock)
        m_requests.Interrupt();
    return node->id;
}

void WTimerWheelCore::Kill(uint32_t id)
{
    // From another thread the kill waits for a notification under way (the level's lock), so
    // that its sink can go once the kill returns. Only a kill from inside this wheel's own
    // notification, which holds that lock, is left to the timer thread.
    if (t_notifying != this)
    {
        KillNow(id, false, 0);
        return;
    }
    bool found = false;
    uint32_t generation = 0;
    {
        WAutoLock guard(&m_lock);
        auto it = m_idMap.find(id);
        if (it != m_idMap.end())
        {
            it->second->active.store(0, std::memory_order_release);
            generation = it->second->generation;
            found = true;
        }
    }
    // The tag keeps the request from ending a newer timer that takes over the record (and with
    // it, under per-record ids, the id) before the timer thread gets to it.
    if (found)
        Post(REQ_KILL, id, generation);
}

void WTimerWheelCore::KillNow(uint32_t id, bool tagged, uint32_t generation)
{
    WTimerNodeBase* node = nullptr;
    {
        WAutoLock guard(&m_lock);
        auto it = m_idMap.find(id);
        if (it != m_idMap.end() && (!tagged || it->second->generation == generation))
        {
            node = it->second;
            node->active.store(0, std::memory_order_release);
            m_idMap.erase(it);
        }
    }
    if (node)
        Unlink(node);
}

void WTimerWheelCore::Reap(WTimerNodeBase* node)
{
    bool owner = false;
    {
        WAutoLock guard(&m_lock);
        node->active.store(0, std::memory_order_release);
        auto it = m_idMap.find(node->id);
        if (it != m_idMap.end() && it->second == node)
        {
            m_idMap.erase(it);
            owner = true;
        }
    }
    // Whoever takes a record out of the id map unlinks it: a killer on another thread that got
    // there first is waiting for this level's lock to do so.
    if (owner)
        Unlink(node);
}

void WTimerWheelCore::Unlink(WTimerNodeBase* node)
{
    Level& level = m_levels[node->level];
    WAutoLock guard(&level.lock);
    if (node->prev)
        node->prev->next = node->next;
    else
        level.head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    node->next = node->prev = nullptr;
    FreeNode(node);
}

} // namespace WBASELIB
