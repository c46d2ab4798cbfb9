// A session manager that records what is sent: each SendData answers the next scripted result
// (S_OK once the script is used up) and keeps a copy of what it accepted. GetSessionInfo
// answers the remote address given to the fake. Everything else is not served.
#pragma once

#include "sessionmanager/isessionmanager.h"

#include <arpa/inet.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace conftest {

// Stands in for the session layer so that a test can drive sending code without a network. A test
// queues results and sets a remote address first, then runs the code under test, which comes in
// through SendData and GetSessionInfo, and finally reads back the attempts and the accepted
// payloads. One mutex guards the script, the payloads and the attempt count, so sends may come
// from another thread while the test looks on. The remaining overrides return fixed values and
// keep no state.
struct SentPayload
{
    uint16_t session;
    std::vector<uint8_t> bytes;
};

class FakeSessionManager final : public ISessionManager2
{
public:
    // Results of the coming SendData calls, in order.
    void Script(std::initializer_list<HRESULT> results)
    {
        // New results go behind those still waiting, so several calls build one sequence.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_script.insert(m_script.end(), results);
    }
    void SetRemote(const char* ip, uint16_t port, HRESULT result = S_OK)
    {
        // inet_addr yields the address in network byte order, while the port is kept just as the
        // caller passes it.
        m_remoteIP = inet_addr(ip);
        m_remotePort = port;
        m_infoResult = result;
    }
    std::vector<SentPayload> Sent() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Returns a copy made under the lock, so the caller can walk it while further sends
        // arrive.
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
        // Leaves the attempt count and the rest of the script alone; a test that counts attempts
        // after this must subtract the earlier ones.
        m_sent.clear();
    }

    HRESULT SendData(uint16_t session, const uint8_t* data, int32_t length) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Counted before the result is known, so refused sends count too. With one E_FAIL
        // scripted, two sends give two attempts and one stored payload.
        ++m_attempts;
        HRESULT hr = S_OK;
        if (!m_script.empty())
        {
            hr = m_script.front();
            m_script.pop_front();
        }
        // Compares with S_OK itself, so another success code such as S_FALSE is returned but
        // stores nothing. The bytes are copied because the caller may reuse its buffer; length
        // must not be negative.
        if (hr == S_OK)
            m_sent.push_back({session, std::vector<uint8_t>(data, data + length)});
        return hr;
    }
    HRESULT GetSessionInfo(uint16_t, SESSION_INFO* info) override
    {
        // On a scripted failure the caller's structure stays untouched. On success it is cleared
        // first, so fields other than the remote address and port read as zero, whatever the
        // session.
        if (FAILED(m_infoResult))
            return m_infoResult;
        *info = SESSION_INFO{};
        info->dwRemoteIP = m_remoteIP;
        info->wRemotePort = m_remotePort;
        return S_OK;
    }

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // Constant counts: releasing a reference does not destroy the fake, whose lifetime belongs to
    // the test that declares it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Start(bool) override { return E_NOTIMPL; }
    HRESULT Stop() override { return E_NOTIMPL; }
    uint32_t AddUdpListen(uint32_t, uint16_t, bool) override { return 0; }
    HRESULT RemoveUdpListen(uint32_t) override { return E_NOTIMPL; }
    uint32_t AddTcpListen(uint32_t, uint16_t, bool) override { return 0; }
    HRESULT RemoveTcpListen(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetListenAddrList(char*, int32_t*, bool, bool) override { return E_NOTIMPL; }
    HRESULT RegisterApplication(uint16_t, const WBASE_NOTIFY*, uint8_t) override { return E_NOTIMPL; }
    HRESULT UnregisterApplication(uint16_t) override { return E_NOTIMPL; }
    uint32_t RegisterRawApplication(const RAW_APP_INFO*, const WBASE_NOTIFY*) override { return 0; }
    HRESULT UnregisterRawApplication(uint32_t) override { return E_NOTIMPL; }
    WNET_EVENT* GetRawEvent(uint32_t) override { return nullptr; }
    HRESULT FreeRawEvent(uint32_t, WNET_EVENT*) override { return E_NOTIMPL; }
    uint16_t CreateSession(const char*, int32_t, uint16_t, const WBASE_NOTIFY*) override { return 0; }
    HRESULT SetSessionNotify(uint16_t, const WBASE_NOTIFY*) override { return E_NOTIMPL; }
    HRESULT SetSessionUserData(uint16_t, uint64_t, uint64_t) override { return E_NOTIMPL; }
    SESSION_EVENT2* GetSessionEvent(uint16_t) override { return nullptr; }
    HRESULT FreeSessionEvent(uint16_t, SESSION_EVENT2*) override { return E_NOTIMPL; }
    HRESULT SetSessionTimeout(uint16_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT SetSessionOption(uint16_t, int32_t, const void*, int32_t) override { return E_NOTIMPL; }
    HRESULT GetSessionOption(uint16_t, int32_t, void*, int32_t*) override { return E_NOTIMPL; }
    HRESULT CloseSession(uint16_t) override { return E_NOTIMPL; }
    HRESULT SetPreferAddr(uint32_t) override { return E_NOTIMPL; }
    uint16_t CreateSessionEx(const char*, int32_t, uint16_t, const WBASE_NOTIFY*, int32_t) override { return 0; }
    uint16_t CreateSession2(const char*, int32_t, uint16_t, const WBASE_NOTIFY*, int32_t, bool) override
    {
        return 0;
    }
    int32_t ParseServerAddr(const char*, uint32_t, int32_t, void*, ServerAddrItem**) override { return 0; }
    HRESULT FreeServerAddr(ServerAddrItem*) override { return E_NOTIMPL; }
    HRESULT InitPacedCtr(bool, int32_t) override { return E_NOTIMPL; }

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
