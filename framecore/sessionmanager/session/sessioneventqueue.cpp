/*
 * Queues a session's events in a bounded ring, with m_overflow holding those allowed to wait once
 * it is full. Push chooses between the two; Pop takes from the ring and moves the oldest waiting
 * event into the freed slot, which keeps the order. UpdateReadPause turns the combined count into
 * pausing or resuming the socket. These three hold m_lock, so each sees ring and overflow in step.
 */
#include "sessionmanager/session/sessioneventqueue.h"

#include "wnetwork/IWNetwork.h"

#include <new>

namespace {

// Called when an event starts to wait and again when it leaves, so its type and length must not
// change in between or m_overflowBytes would drift.
uint64_t OverflowBytes(const SESSION_EVENT2* pEvent)
{
    return pEvent->dwEvent == SESSION_EVENT_DATA ? pEvent->dwDataLen : 0;
}

} // namespace

CSessionEventQueue::CSessionEventQueue() : m_queue(kCapacity) { m_queue.Close(); }

void CSessionEventQueue::Open(ISessionEventOwner* pOwner)
{
    m_pOwner.store(pOwner, std::memory_order_release);
    m_bPaused.store(false, std::memory_order_release);
    // Opened last, so that the owner is in place before any push is accepted.
    m_queue.Open();
}

void CSessionEventQueue::Close()
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_queue.Close();
    m_bPaused.store(false, std::memory_order_release);
    m_pOwner.store(nullptr, std::memory_order_release);
}

bool CSessionEventQueue::Push(SESSION_EVENT2* pEvent, uint32_t* countAfter, bool pastCapacity)
{
    WBASELIB::WAutoLock guard(&m_lock);
    // While events wait behind the ring it stays full: a push into it would overtake them.
    if (m_overflow.empty() && m_queue.Push(pEvent, countAfter))
        return true;
    // The ring also refuses when closed; without this test a closed queue would gather overflow.
    if (!pastCapacity || m_queue.IsClosed())
        return false;
    const uint64_t bytes = OverflowBytes(pEvent);
    // Data may fill the bounds exactly: 16000 waiting events or 16777216 bytes. Waiting state
    // events count towards the first bound but are not themselves refused by it.
    if (pEvent->dwEvent == SESSION_EVENT_DATA &&
        (m_overflow.size() >= kOverflowMaxEvents || m_overflowBytes + bytes > kOverflowMaxBytes))
        return false;
    try
    {
        m_overflow.push_back(pEvent);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // Added only after push_back succeeded, so a failed allocation leaves the total correct.
    m_overflowBytes += bytes;
    if (countAfter)
        *countAfter = m_queue.GetCount() + static_cast<uint32_t>(m_overflow.size());
    return true;
}

SESSION_EVENT2* CSessionEventQueue::Pop(uint32_t* remaining)
{
    WBASELIB::WAutoLock guard(&m_lock);
    SESSION_EVENT2* event = m_queue.Pop();
    // The front leaves the overflow only once the ring has taken it. With 1000 in the ring and 3
    // waiting, a pop leaves 1000 and 2, and remaining is 1002.
    if (event && !m_overflow.empty() && m_queue.Push(m_overflow.front()))
        TakeOverflowFront();
    if (remaining)
        *remaining = event ? m_queue.GetCount() + static_cast<uint32_t>(m_overflow.size()) : 0;
    return event;
}

SESSION_EVENT2* CSessionEventQueue::TakeOverflowFront()
{
    SESSION_EVENT2* event = m_overflow.front();
    m_overflow.pop_front();
    m_overflowBytes -= OverflowBytes(event);
    if (m_overflow.empty())
    {
        // A flood grew the deque's blocks: give them back rather than hold them for the
        // session's life.
        std::deque<SESSION_EVENT2*>().swap(m_overflow);
        m_overflowBytes = 0;
    }
    return event;
}

SESSION_EVENT2* CSessionEventQueue::PopForTeardown()
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (SESSION_EVENT2* event = m_queue.PopForTeardown())
        return event;
    if (m_overflow.empty())
        return nullptr;
    return TakeOverflowFront();
}

uint32_t CSessionEventQueue::GetCount()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_queue.GetCount() + static_cast<uint32_t>(m_overflow.size());
}

CSessionEventQueue::ReadPause CSessionEventQueue::UpdateReadPause(IWNetwork* network, uint32_t sock)
{
    if (!network || sock == 0)
        return ReadPause::kUnchanged;
    WBASELIB::WAutoLock guard(&m_lock);
    const uint32_t count = m_queue.GetCount() + static_cast<uint32_t>(m_overflow.size());
    const bool paused = m_bPaused.load(std::memory_order_acquire);
    // The gap between the marks prevents rapid toggling: reading stops at 600 events, stays
    // stopped down to 200 and resumes at 199.
    if (!paused && count >= kPauseCount)
    {
        network->PauseRecv(sock, true);
        m_bPaused.store(true, std::memory_order_release);
        return ReadPause::kPaused;
    }
    if (paused && count < kResumeCount)
    {
        network->PauseRecv(sock, false);
        m_bPaused.store(false, std::memory_order_release);
        return ReadPause::kResumed;
    }
    return ReadPause::kUnchanged;
}
