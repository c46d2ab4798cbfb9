// A session manager that hands out one session (id 7) and keeps what is sent on it, the options
// set and its close; the test delivers the session's events. Read what was sent only once the
// host's thread has ended.
#pragma once

#include "WVncMP/VncMPDoubles.h"
#include "sessionmanager/isessionmanager.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vnchost
{

class OneSessionManager : public vncmptest::ScriptedShareSession
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_ISessionManager2 ? static_cast<ISessionManager2*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint16_t CreateSession(const char*, int32_t type, uint16_t, const WBASE_NOTIFY* notify) override
    {
        sessionType = type;
        if (notify)
            m_notify = *notify;
        return 7;
    }
    // Queues an event of the session and tells the owner, as the session layer does.
    void Deliver(uint16_t session, uint32_t code, const std::vector<uint8_t>& data = {})
    {
        {
            std::lock_guard<std::mutex> guard(m_eventLock);
            auto event = std::make_unique<Event>();
            event->data = data;
            event->record.dwEvent = code;
            event->record.wSessionID = session;
            event->record.pData = event->data.empty() ? nullptr : event->data.data();
            event->record.dwDataLen = static_cast<uint32_t>(event->data.size());
            m_events.push_back(std::move(event));
        }
        if (m_notify.pfnNotify)
            m_notify.pfnNotify(m_notify.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(code)), session, 0,
                               m_notify.pUserData);
    }
    SESSION_EVENT2* GetSessionEvent(uint16_t session) override
    {
        std::lock_guard<std::mutex> guard(m_eventLock);
        for (auto& event : m_events)
            if (event->record.wSessionID == session && !event->taken) {
                event->taken = true;
                return &event->record;
            }
        return nullptr;
    }
    HRESULT FreeSessionEvent(uint16_t, SESSION_EVENT2* record) override
    {
        std::lock_guard<std::mutex> guard(m_eventLock);
        std::erase_if(m_events, [record](const auto& event) { return &event->record == record; });
        return S_OK;
    }
    HRESULT SetSessionOption(uint16_t, int32_t option, const void* value, int32_t length) override
    {
        if (length == 4)
            options.emplace_back(option, *static_cast<const int32_t*>(value));
        return S_OK;
    }
    HRESULT CloseSession(uint16_t session) override
    {
        closed.push_back(session);
        return S_OK;
    }
    int32_t sessionType = -1;
    std::vector<std::pair<int32_t, int32_t>> options;
    std::vector<uint16_t> closed;

private:
    struct Event
    {
        SESSION_EVENT2 record{};
        std::vector<uint8_t> data;
        bool taken = false;
    };
    WBASE_NOTIFY m_notify{};
    std::mutex m_eventLock;
    std::vector<std::unique_ptr<Event>> m_events; // under m_eventLock
};

} // namespace vnchost
