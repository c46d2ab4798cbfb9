// The event queues of a component's sessions by session id, from a pool of queues, with the
// user side of the queues: taking events (and resuming a session's paused socket reading) and
// freeing a queue with the events it still holds.
#pragma once

#include "sessionmanager/session/sessioneventqueue.h"

#include "wbase/WLock.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

class CGlobalConfig;

class CSessionQueueMap
{
public:
    explicit CSessionQueueMap(CGlobalConfig& config);
    virtual ~CSessionQueueMap();
    CSessionQueueMap(const CSessionQueueMap&) = delete;
    CSessionQueueMap& operator=(const CSessionQueueMap&) = delete;

    // An open queue for the session from the pool, not yet in the map; null when the pool
    // cannot grow.
    CSessionEventQueue* AllocQueue(ISessionEventOwner* pOwner);
    // Puts the queue in the map under the id; false when the id already has one.
    bool Insert(uint16_t wSessionID, CSessionEventQueue* pQueue);
    // Takes the session's queue out of the map and frees it; nothing when there is none.
    void Remove(uint16_t wSessionID);
    // Frees the events of the queue, closes it and gives it back to the pool.
    void FreeQueue(CSessionEventQueue* pQueue);
    // Frees every queue and empties the map.
    void Clear();
    // Frees the pool's memory too (every queue must be back).
    void ClearPool();

    // The session's next event, null when none or when the session has no queue. Resumes the
    // session's socket reading when it was paused and fewer than kResumeCount events remain.
    SESSION_EVENT2* GetSessionEvent(uint16_t wSessionID);

private:
    static constexpr uint32_t kPoolBlock = 100;

    CGlobalConfig& m_config;
    WBASELIB::WLock m_lock; // the map
    std::unordered_map<uint16_t, CSessionEventQueue*> m_map;
    // The pool: queues are made a block at a time (each with its ring) and reused first in,
    // first out; they are destroyed only by ClearPool.
    WBASELIB::WLock m_poolLock;
    std::vector<std::unique_ptr<CSessionEventQueue[]>> m_blocks;
    std::deque<CSessionEventQueue*> m_free;
};
