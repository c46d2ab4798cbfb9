// Requests that a session refuses for now (SESSION_E_PENDING: its socket is full) must not
// be lost: a chat line or a right request dropped there never reaches the room. The backlog
// keeps a copy of each refused payload, and of every later payload for the same session, so
// that the order of requests holds; OnSendReady, called on the session's send-ready event
// (0x1007), sends them oldest first until the session refuses again.
//
// What it may hold is bounded in bytes (the setting kLimitKey of the configuration centre);
// a payload that does not fit is dropped with a log line and an error result. Thread-safe.
// Lock order: the backlog's lock, then the session layer's; the session layer never calls in.
#pragma once

#include "sessionmanager/isessionmanager.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

class IConfigCenter;

class ConfSendBacklog
{
public:
    // Configuration-centre key of the byte limit (a decimal number of bytes).
    static constexpr const char* kLimitKey = "meetingcore.send.backlog.bytes";
    static constexpr size_t kDefaultLimit = 1u << 20;
    // The limit always holds at least one payload of the largest size.
    static constexpr size_t kMinLimit = 65536;
    static constexpr size_t kMaxLimit = 64u << 20;

    explicit ConfSendBacklog(size_t limitBytes = kDefaultLimit);
    ConfSendBacklog(const ConfSendBacklog&) = delete;
    ConfSendBacklog& operator=(const ConfSendBacklog&) = delete;

    // The limit from the configuration centre, kept within [kMinLimit, kMaxLimit];
    // kDefaultLimit when the centre is null or has no usable value.
    static size_t LimitFromConfig(IConfigCenter* config);
    void SetLimit(size_t limitBytes);
    size_t GetLimit() const;

    // S_OK when sent; S_FALSE when kept for OnSendReady (the session refused it or older
    // payloads of the session still wait); E_OUTOFMEMORY when it was to be kept but the limit
    // does not allow it (dropped); other failures of SendData as they are (not kept).
    HRESULT Send(ISessionManager2* sessionManager, uint16_t sessionId, const uint8_t* data, uint32_t length);
    // Sends what waits for the session in order. A payload that fails for another reason than
    // SESSION_E_PENDING is dropped with a log line and the next one is tried. The number sent.
    size_t OnSendReady(ISessionManager2* sessionManager, uint16_t sessionId);
    // The session closed: what waits for it is dropped.
    void Drop(uint16_t sessionId);
    void Clear();

    size_t GetCount(uint16_t sessionId) const;
    size_t GetBytes() const;

private:
    using Payload = std::vector<uint8_t>;

    mutable std::mutex m_mutex;
    std::map<uint16_t, std::deque<Payload>> m_queues;
    size_t m_nBytes = 0;
    size_t m_nLimit;
};
