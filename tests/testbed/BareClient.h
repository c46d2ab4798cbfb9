// A bare client session of the project's session layer that collects its events, for tests
// that speak to the testbed's servers without the conference core.
#pragma once

#include "frameclient/IComponentFactory.h"
#include "sessionmanager/isessionmanager.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace testbedtest {

using namespace std::chrono_literals;

// A client session that collects its events.
class BareClient
{
public:
    explicit BareClient(IComponentFactory* factory)
    {
        factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr, reinterpret_cast<void**>(&m_sessions));
        if (m_sessions)
            m_sessions->Start(false);
        m_notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        m_notify.pfnNotify = &BareClient::Notify;
        m_notify.pUserData = this;
    }
    ~BareClient()
    {
        if (m_sessions)
        {
            m_sessions->Stop();
            m_sessions->Release();
        }
    }
    uint16_t Open(const std::string& link, uint16_t app) { return m_id = m_sessions->CreateSession(link.c_str(), 0, app, &m_notify); }
    // The session manager itself, for a test that sets its clocks.
    ISessionManager2* Sessions() const { return m_sessions; }
    void Send(const std::vector<uint8_t>& payload) { m_sessions->SendData(m_id, payload.data(), static_cast<int32_t>(payload.size())); }
    // The next event of the session: its code and payload; code 0 when none came in time.
    std::pair<uint32_t, std::vector<uint8_t>> Next(std::chrono::milliseconds wait = 10s)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            if (SESSION_EVENT2* event = m_sessions->GetSessionEvent(m_id))
            {
                std::pair<uint32_t, std::vector<uint8_t>> out{event->dwEvent, {}};
                if (event->pData)
                    out.second.assign(event->pData, event->pData + event->dwDataLen);
                m_sessions->FreeSessionEvent(m_id, event);
                return out;
            }
            if (m_cv.wait_for(lock, wait) == std::cv_status::timeout)
                return {0, {}};
        }
    }

private:
    static bool Notify(uint32_t, void*, uint64_t, uint32_t, void* user)
    {
        auto* self = static_cast<BareClient*>(user);
        std::lock_guard<std::mutex> guard(self->m_mutex);
        self->m_cv.notify_all();
        return true;
    }

    ISessionManager2* m_sessions = nullptr;
    WBASE_NOTIFY m_notify{};
    uint16_t m_id = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

} // namespace testbedtest
