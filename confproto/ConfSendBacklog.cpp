/*
 * Hands a payload straight to the session while nothing waits for it, and otherwise puts a copy at
 * the end of that session's queue, which the send-ready event empties from the front. One byte
 * total covers the queues of all sessions together and is what the limit is compared with, so
 * every removal has to correct it. The mutex stays held across SendData; without that, a new
 * payload could overtake an older one that is just being drained.
 */
#include "confproto/ConfSendBacklog.h"

#include "framework/IConfigCenter.h"
#include "log/Log.h"

#include <algorithm>

namespace {

// Takes a signed value so that a negative setting is raised to the minimum instead of wrapping to
// a huge size: -1 and 1000 both give 65536.
size_t ClampLimit(int64_t bytes)
{
    if (bytes < static_cast<int64_t>(ConfSendBacklog::kMinLimit))
        return ConfSendBacklog::kMinLimit;
    if (bytes > static_cast<int64_t>(ConfSendBacklog::kMaxLimit))
        return ConfSendBacklog::kMaxLimit;
    return static_cast<size_t>(bytes);
}

} // namespace

// std::min comes before the cast because a limit above the int64_t range would turn negative there
// and be clamped to the minimum, not the maximum.
ConfSendBacklog::ConfSendBacklog(size_t limitBytes) : m_nLimit(ClampLimit(static_cast<int64_t>(
                                                          std::min(limitBytes, kMaxLimit))))
{
}

size_t ConfSendBacklog::LimitFromConfig(IConfigCenter* config)
{
    int64_t bytes = 0;
    if (!config || !config->GetInt(kLimitKey, &bytes))
        return kDefaultLimit;
    return ClampLimit(bytes);
}

void ConfSendBacklog::SetLimit(size_t limitBytes)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Lowering the limit discards nothing that already waits; it only makes later payloads fail
    // the check in Send until the total has shrunk.
    m_nLimit = ClampLimit(static_cast<int64_t>(std::min(limitBytes, kMaxLimit)));
}

size_t ConfSendBacklog::GetLimit() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nLimit;
}

HRESULT ConfSendBacklog::Send(ISessionManager2* sessionManager, uint16_t sessionId, const uint8_t* data,
                              uint32_t length)
{
    if (!sessionManager || (!data && length > 0))
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_mutex);
    auto waiting = m_queues.find(sessionId);
    if (waiting == m_queues.end() || waiting->second.empty())
    {
        const HRESULT hr = sessionManager->SendData(sessionId, data, static_cast<int32_t>(length));
        if (hr != SESSION_E_PENDING)
            return hr;
    }
    // With a limit of 65536 and 65000 bytes held, 536 more bytes still fit and 537 are refused,
    // whichever sessions the held bytes belong to.
    if (m_nBytes + length > m_nLimit)
    {
        KES_LOGW("ConfSendBacklog::Send session %u: backlog full (%zu bytes), %u bytes dropped\n",
                 static_cast<unsigned>(sessionId), m_nBytes, length);
        return E_OUTOFMEMORY;
    }
    m_queues[sessionId].emplace_back(data, data + length);
    m_nBytes += length;
    return S_FALSE;
}

size_t ConfSendBacklog::OnSendReady(ISessionManager2* sessionManager, uint16_t sessionId)
{
    if (!sessionManager)
        return 0;
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_queues.find(sessionId);
    if (found == m_queues.end())
        return 0;
    std::deque<Payload>& queue = found->second;
    // Counts successes only: if the first of three payloads goes out, the second fails and the
    // third is refused as pending, the result is 1 and one payload stays.
    size_t sent = 0;
    while (!queue.empty())
    {
        const Payload& front = queue.front();
        const HRESULT hr =
            sessionManager->SendData(sessionId, front.data(), static_cast<int32_t>(front.size()));
        if (hr == SESSION_E_PENDING)
            break;
        if (FAILED(hr))
            KES_LOGW("ConfSendBacklog::OnSendReady session %u: send failed 0x%08x, %zu bytes dropped\n",
                     static_cast<unsigned>(sessionId), static_cast<unsigned>(hr), front.size());
        else
            ++sent;
        // The size must be read before pop_front, which destroys the payload that front refers to.
        m_nBytes -= front.size();
        queue.pop_front();
    }
    if (queue.empty())
        m_queues.erase(found);
    return sent;
}

void ConfSendBacklog::Drop(uint16_t sessionId)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_queues.find(sessionId);
    if (found == m_queues.end())
        return;
    // The total is reduced while the payloads still exist; erasing first would leave their bytes
    // counted against the other sessions.
    for (const Payload& payload : found->second)
        m_nBytes -= payload.size();
    m_queues.erase(found);
}

void ConfSendBacklog::Clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_queues.clear();
    m_nBytes = 0;
}

size_t ConfSendBacklog::GetCount(uint16_t sessionId) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_queues.find(sessionId);
    return found == m_queues.end() ? 0 : found->second.size();
}

size_t ConfSendBacklog::GetBytes() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nBytes;
}
