// A session manager that records what is sent: each SendData answers the next scripted result
// (S_OK once the script is used up) and keeps a copy of what it accepted. GetSessionInfo
// answers the remote address given to the fake. Everything else is not served.
#pragma once

#include "fakes/NullSessionManager.h"

#include <arpa/inet.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace conftest {

struct SentPayload
{
    uint16_t session;
    std::vector<uint8_t> bytes;
};

class FakeSessionManager final : public NullSessionManager
{
public:
    // Results of the coming SendData calls, in order.
    void Script(std::initializer_list<HRESULT> results)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_script.insert(m_script.end(), results);
    }
    void SetRemote(const char* ip, uint16_t port, HRESULT result = S_OK)
    {
        m_remoteIP = inet_addr(ip);
        m_remotePort = port;
        m_infoResult = result;
    }
    std::vector<SentPayload> Sent() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_sent;
    }
    size_t Attempts() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_attempts;
    }
    void ClearSent()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_sent.clear();
    }

    HRESULT SendData(uint16_t session, const uint8_t* data, int32_t length) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_attempts;
        HRESULT hr = S_OK;
        if (!m_script.empty())
        {
            hr = m_script.front();
            m_script.pop_front();
        }
        if (hr == S_OK)
            m_sent.push_back({session, std::vector<uint8_t>(data, data + length)});
        return hr;
    }
    HRESULT GetSessionInfo(uint16_t, SESSION_INFO* info) override
    {
        if (FAILED(m_infoResult))
            return m_infoResult;
        *info = SESSION_INFO{};
        info->dwRemoteIP = m_remoteIP;
        info->wRemotePort = m_remotePort;
        return S_OK;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<HRESULT> m_script;
    std::vector<SentPayload> m_sent;
    size_t m_attempts = 0;
    uint32_t m_remoteIP = 0;
    uint16_t m_remotePort = 0;
    HRESULT m_infoResult = S_OK;
};

} // namespace conftest
