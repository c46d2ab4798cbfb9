/*
 * A bounded queue of session events with an owner and a pause flag, closed until Open is called.
 */
#include "sessioneventqueue.h"

CSessionEventQueue::CSessionEventQueue() : m_queue(kCapacity) { m_queue.Close(); }

void CSessionEventQueue::Open(ISessionEventOwner* pOwner)
{
    // Owner and pause flag are set before the queue accepts events; Close shuts the queue before
    // it clears the owner.
    m_pOwner.store(pOwner, std::memory_order_release);
    m_bPaused.store(false, std::memory_order_release);
    m_queue.Open();
}

void CSessionEventQueue::Close()
{
    m_queue.Close();
    m_bPaused.store(false, std::memory_order_release);
    m_pOwner.store(nullptr, std::memory_order_release);
}

bool CSessionEventQueue::Push(SESSION_EVENT2* pEvent, uint32_t* countAfter)
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_queue.Push(pEvent, countAfter);
}

SESSION_EVENT2* CSessionEventQueue::Pop(uint32_t* remaining)
{
    WBASELIB::WAutoLock guard(&m_lock);
    SESSION_EVENT2* event = m_queue.Pop();
    if (remaining)
        *remaining = event ? m_queue.GetCount() : 0;
    return event;
}
