// A session manager that only queues events the test gives it, for the conference layer's
// session-event handling; the operations it does not override are not served.
#pragma once

#include "fakes/NullSessionManager.h"

#include <deque>
#include <map>
#include <vector>

// Hands out queued session events one at a time and records what the code under test does with the
// session. A test fills a session's queue with Queue; GetSessionEvent pops the oldest event and
// passes it to the caller, who must return it through FreeSessionEvent. The payload bytes stay in
// a map keyed by the event pointer until then, so pData is valid for exactly that long. Public
// fields set the answers of SendData and GetSessionInfo, and others count or store calls.
class FakeSessionManager final : public NullSessionManager
{
public:
    void Queue(uint16_t session, uint32_t code, std::vector<uint8_t> data = {})
    {
        auto* event = new SESSION_EVENT2{};
        event->dwEvent = code;
        event->wSessionID = session;
        m_payloads[event] = std::move(data);
        // Taken after the move, so it points into the stored vector; an empty payload gives a null
        // pointer and length 0.
        event->pData = m_payloads[event].empty() ? nullptr : m_payloads[event].data();
        event->dwDataLen = static_cast<uint32_t>(m_payloads[event].size());
        m_queues[session].push_back(event);
    }
    size_t Waiting(uint16_t session) { return m_queues[session].size(); }
    std::vector<uint16_t> closed;
    // Keeps this value until SetPreferAddr is called, so a test can tell an address of 0 from no
    // call.
    uint32_t preferAddr = 0xFFFFFFFF;
    SESSION_INFO info{};
    bool infoOk = false;

    // Sends answer S_OK unless `pending` says the session's window is full.
    HRESULT SendData(uint16_t, const uint8_t*, int32_t) override
    {
        // Counts attempts, including those answered with SESSION_E_PENDING.
        ++sends;
        return pending ? SESSION_E_PENDING : S_OK;
    }
    bool pending = false;
    int sends = 0;
    HRESULT GetSessionInfo(uint16_t, SESSION_INFO* out) override
    {
        if (!infoOk)
            return E_FAIL;
        *out = info;
        return S_OK;
    }
    SESSION_EVENT2* GetSessionEvent(uint16_t session) override
    {
        auto& queue = m_queues[session];
        if (queue.empty())
            return nullptr;
        SESSION_EVENT2* event = queue.front();
        queue.pop_front();
        return event;
    }
    HRESULT FreeSessionEvent(uint16_t, SESSION_EVENT2* event) override
    {
        m_payloads.erase(event);
        delete event;
        ++freed;
        return S_OK;
    }
    HRESULT CloseSession(uint16_t id) override
    {
        closed.push_back(id);
        return S_OK;
    }
    HRESULT SetPreferAddr(uint32_t ip) override
    {
        preferAddr = ip;
        return S_OK;
    }

    int freed = 0;

private:
    std::map<uint16_t, std::deque<SESSION_EVENT2*>> m_queues;
    std::map<SESSION_EVENT2*, std::vector<uint8_t>> m_payloads;
};
