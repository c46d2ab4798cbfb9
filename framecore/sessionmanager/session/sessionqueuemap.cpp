/*
 * Ties session ids to pooled event queues and serves the reading side. A queue goes from
 * AllocQueue to Insert, and Remove or Clear passes it to FreeQueue, which drains it for reuse.
 * m_lock guards the map and m_poolLock the pool; where both are held, m_lock is taken first.
 */
#include "sessionmanager/session/sessionqueuemap.h"

#include "sessionmanager/sessionglobalconfig.h"
#include "sessionmanager/sessionlog.h"

#include <new>

using sessionlayer::kLogTrace;

CSessionQueueMap::CSessionQueueMap(CGlobalConfig& config) : m_config(config) {}

CSessionQueueMap::~CSessionQueueMap()
{
    // The map's pointers lead into the pool's blocks, so the queues go back before the blocks are
    // destroyed.
    Clear();
    ClearPool();
}

CSessionEventQueue* CSessionQueueMap::AllocQueue(ISessionEventOwner* pOwner)
{
    CSessionEventQueue* queue = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_poolLock);
        if (m_free.empty())
        {
            std::unique_ptr<CSessionEventQueue[]> block(new (std::nothrow) CSessionEventQueue[kPoolBlock]);
            if (!block)
                return nullptr;
            for (uint32_t i = 0; i < kPoolBlock; ++i)
                m_free.push_back(&block[i]);
            m_blocks.push_back(std::move(block));
        }
        queue = m_free.front();
        m_free.pop_front();
    }
    queue->Open(pOwner);
    return queue;
}

bool CSessionQueueMap::Insert(uint16_t wSessionID, CSessionEventQueue* pQueue)
{
    if (!pQueue)
        return false;
    WBASELIB::WAutoLock guard(&m_lock);
    // An existing entry is kept; on false the given queue stays out of the map and still has to be
    // given to FreeQueue.
    return m_map.try_emplace(wSessionID, pQueue).second;
}

void CSessionQueueMap::Remove(uint16_t wSessionID)
{
    CSessionEventQueue* queue = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        const auto found = m_map.find(wSessionID);
        if (found == m_map.end())
            return;
        queue = found->second;
        m_map.erase(found);
    }
    FreeQueue(queue);
}

void CSessionQueueMap::FreeQueue(CSessionEventQueue* pQueue)
{
    if (!pQueue)
        return;
    // Closing comes first so that no push can add an event behind the drain; PopForTeardown still
    // works on a closed queue.
    pQueue->Close();
    while (SESSION_EVENT2* event = pQueue->PopForTeardown())
        m_config.FreeSessionEvent(event);
    WBASELIB::WAutoLock guard(&m_poolLock);
    m_free.push_back(pQueue);
}

void CSessionQueueMap::Clear()
{
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& [id, queue] : m_map)
        FreeQueue(queue);
    m_map.clear();
}

void CSessionQueueMap::ClearPool()
{
    WBASELIB::WAutoLock guard(&m_poolLock);
    m_free.clear();
    m_blocks.clear();
}

SESSION_EVENT2* CSessionQueueMap::GetSessionEvent(uint16_t wSessionID)
{
    // Held to the end, so Remove cannot recycle the queue during the pop. The owner's methods
    // therefore run under this lock.
    WBASELIB::WAutoLock guard(&m_lock);
    const auto found = m_map.find(wSessionID);
    if (found == m_map.end())
    {
        SESSION_LOG(kLogTrace, "Failed get session event,session queue is not existed,sessionid = %d.\n",
                    wSessionID);
        return nullptr;
    }
    CSessionEventQueue& queue = *found->second;
    uint32_t remaining = 0;
    SESSION_EVENT2* event = queue.Pop(&remaining);
    ISessionEventOwner* owner = queue.GetOwner();
    // User data is filled in when the event is taken, so it reflects the session's values at that
    // moment.
    if (event && owner)
        owner->GetSessionUserData(&event->pUserData1, &event->pUserData2);
    // A cheap first test; UpdateReadPause counts again under the queue's lock, as pushes may have
    // come since. An empty pop gives remaining 0 and can still resume reading.
    if (queue.IsPaused() && owner && remaining < CSessionEventQueue::kResumeCount)
    {
        const uint32_t sock = owner->GetSessionSock();
        if (queue.UpdateReadPause(m_config.GetNetwork(), sock) == CSessionEventQueue::ReadPause::kResumed)
            SESSION_LOG(kLogTrace, "Restore sock read,sock = %d,sessionid = %d.\n", sock, wSessionID);
    }
    return event;
}
