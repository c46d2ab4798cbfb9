/*
 * Sends straight to the session layer while a session keeps up, and holds copies in a per-session
 * queue once it reports a full window. A session's entry in m_queues is itself the state: while it
 * exists, Send only appends, and Resume is what drains it and removes it. One mutex covers the map
 * and the sends, so a direct send cannot slip in between queued ones.
 */
#include "testbed/common/SessionOutboxes.h"

namespace testbed::common {

namespace {

HRESULT SendNow(ISessionManager2* manager, uint16_t session, const std::vector<uint8_t>& payload)
{
    return manager->SendData(session, payload.data(), static_cast<int32_t>(payload.size()));
}

} // namespace

SessionOutboxes::Sent SessionOutboxes::Send(ISessionManager2* manager, uint16_t session,
                                            const std::vector<uint8_t>& payload)
{
    if (!manager)
        return Sent::Failed;
    std::lock_guard<std::mutex> guard(m_mutex);
    // An existing queue is never bypassed: even if the window has opened since, a direct send here
    // would overtake the older messages.
    auto it = m_queues.find(session);
    if (it == m_queues.end())
    {
        // Nothing waits: the common case costs no copy.
        const HRESULT result = SendNow(manager, session, payload);
        if (result == S_OK)
            return Sent::Now;
        if (result != SESSION_E_PENDING)
            return Sent::Failed;
        it = m_queues.emplace(session, Queue{}).first;
    }
    Queue& queue = it->second;
    // Tested before appending, also for a queue just created: with 4096 messages waiting the next
    // one drops them all, and a single pending payload above 8 MiB overflows at once.
    if (queue.messages.size() >= kMaxMessages || queue.bytes + payload.size() > kMaxBytes)
    {
        m_queues.erase(it);
        return Sent::Overflow;
    }
    queue.messages.push_back(payload);
    queue.bytes += payload.size();
    return Sent::Queued;
}

void SessionOutboxes::Resume(ISessionManager2* manager, uint16_t session)
{
    if (!manager)
        return;
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_queues.find(session);
    if (it == m_queues.end())
        return;
    // An emptied queue must go too, or later Sends would keep appending to it with no direct
    // attempt.
    if (!Flush(manager, session, it->second) || it->second.messages.empty())
        m_queues.erase(it);
}

bool SessionOutboxes::Flush(ISessionManager2* manager, uint16_t session, Queue& queue)
{
    while (!queue.messages.empty())
    {
        const HRESULT result = SendNow(manager, session, queue.messages.front());
        // The refused message stays at the front with its bytes still counted, so the next Resume
        // starts with it.
        if (result == SESSION_E_PENDING)
            return true;
        if (result != S_OK)
            return false;
        queue.bytes -= queue.messages.front().size();
        queue.messages.pop_front();
    }
    return true;
}

void SessionOutboxes::Drop(uint16_t session)
{
    // Queues are keyed by number alone: without this, a later session given the same number would
    // queue behind the old one's messages.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_queues.erase(session);
}

void SessionOutboxes::Clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_queues.clear();
}

size_t SessionOutboxes::Waiting(uint16_t session)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_queues.find(session);
    return it == m_queues.end() ? 0 : it->second.messages.size();
}

} // namespace testbed::common
