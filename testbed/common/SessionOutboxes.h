// What a server sends to its sessions without ever waiting for one of them: a session whose send
// window is full (SESSION_E_PENDING) gets a queue of its own, which keeps the order of what it
// is sent and empties on the session's send-ready event (Resume). A server thread that pushes to
// many sessions therefore goes on at once, however slowly one peer reads or whether it reads at
// all. A peer cannot make the server hold without bound: past kMaxMessages or kMaxBytes queued
// for one session, its queue is dropped and Send says so, for the server to end that session.
#pragma once

#include "sessionmanager/isessionmanager.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace testbed::common {

class SessionOutboxes
{
public:
    static constexpr size_t kMaxMessages = 4096;
    static constexpr size_t kMaxBytes = 8 * 1024 * 1024;

    enum class Sent
    {
        Now,      // the session layer took it
        Queued,   // it waits behind the session's full window
        Overflow, // the session's queue passed its bound: dropped with what it held
        Failed,   // the session takes nothing any more (closed): dropped
    };

    // Sends on the manager's session, or queues the payload behind what already waits for it.
    Sent Send(ISessionManager2* manager, uint16_t session, const std::vector<uint8_t>& payload);
    // The session's send window opened: what waits leaves, until the window is full again.
    void Resume(ISessionManager2* manager, uint16_t session);
    // The session ended: what waits for it is dropped.
    void Drop(uint16_t session);
    void Clear();
    // What waits for the session.
    size_t Waiting(uint16_t session);

private:
    struct Queue
    {
        std::deque<std::vector<uint8_t>> messages;
        size_t bytes = 0;
    };
    // Under m_mutex: sends from the front of the queue while the session takes it; false when the
    // session takes nothing any more.
    static bool Flush(ISessionManager2* manager, uint16_t session, Queue& queue);

    // Held over SendData, which never waits: one session's sends stay in order across threads.
    std::mutex m_mutex;
    std::map<uint16_t, Queue> m_queues; // only sessions with something waiting
};

} // namespace testbed::common
