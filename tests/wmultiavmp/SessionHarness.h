// A media session as a sender or receiver of the later layers would drive it, plus what it saw:
// its login goes out as the classic or TLV form of its direction, and every callback is kept.
#pragma once

#include "wmultiavmp/session/MediaSession.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace avmptest {

class ProbeSession final : public wmultiavmp::CMediaSession
{
public:
    ProbeSession(bool sender, uint32_t streamId, uint32_t sessionType)
        : CMediaSession(streamId, sessionType), m_bSender(sender)
    {
    }
    ~ProbeSession() override { Stop(); }

    std::vector<bool> LoginResults()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_results;
    }
    std::vector<std::vector<uint8_t>> AVData()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_av;
    }
    std::vector<std::vector<uint8_t>> QosData()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_qos;
    }
    int Created()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_created;
    }
    // Waits for the condition, which reads the probe's own records; false after timeoutMs. The
    // condition takes the records' lock itself, so it is tested between bounded waits.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait_for(lock, std::chrono::milliseconds(5));
        }
        return true;
    }
    void Poke() { m_cv.notify_all(); }

    // The session thread's callbacks, for tests that feed frames without a session layer.
    using CMediaSession::OnSessionData;

protected:
    void SendLogin() override
    {
        const uint16_t id = GetSessionId();
        if (IsStreamServerMode())
        {
            if (m_bSender)
                Writer().WriteSendLoginTlv(GetStreamIdText().c_str(), GetTokenText().c_str(),
                                           GetUserTokenText().c_str(), id);
            else
                Writer().WriteRecvLoginTlv(GetStreamIdText().c_str(), GetTokenText().c_str(),
                                           GetUserTokenText().c_str(), id);
        }
        else if (m_bSender)
            Writer().WriteSendLogin(GetChannelId(), GetChannelCheckCode(), id);
        else
            Writer().WriteRecvLogin(GetChannelId(), GetChannelCheckCode(), id);
    }
    void OnLoginResult(bool success) override
    {
        CMediaSession::OnLoginResult(success);
        Record([&] { m_results.push_back(success); });
    }
    void OnAVData(const uint8_t* data, uint32_t length) override
    {
        Record([&] { m_av.emplace_back(data, data + length); });
    }
    void OnQosMsg(const uint8_t* data, uint32_t length) override
    {
        Record([&] { m_qos.emplace_back(data, data + length); });
    }
    void OnSessionCreated(uint16_t sessionId) override
    {
        CMediaSession::OnSessionCreated(sessionId);
        Record([&] { ++m_created; });
    }

private:
    void Record(const std::function<void()>& change)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            change();
        }
        m_cv.notify_all();
    }

    const bool m_bSender;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<bool> m_results;
    std::vector<std::vector<uint8_t>> m_av;
    std::vector<std::vector<uint8_t>> m_qos;
    int m_created = 0;
};

} // namespace avmptest
