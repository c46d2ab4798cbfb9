// A session manager that only queues events the test gives it, for the conference layer's
// session-event handling; every other operation answers E_NOTIMPL.
#pragma once

#include "sessionmanager/isessionmanager.h"

#include <deque>
#include <map>
#include <vector>

class FakeSessionManager final : public ISessionManager2
{
public:
    void Queue(uint16_t session, uint32_t code, std::vector<uint8_t> data = {})
    {
        auto* event = new SESSION_EVENT2{};
        event->dwEvent = code;
        event->wSessionID = session;
        m_payloads[event] = std::move(data);
        event->pData = m_payloads[event].empty() ? nullptr : m_payloads[event].data();
        event->dwDataLen = static_cast<uint32_t>(m_payloads[event].size());
        m_queues[session].push_back(event);
    }
    size_t Waiting(uint16_t session) { return m_queues[session].size(); }
    std::vector<uint16_t> closed;
    uint32_t preferAddr = 0xFFFFFFFF;
    SESSION_INFO info{};
    bool infoOk = false;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Start(bool) override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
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
    // Sends answer S_OK unless `pending` says the session's window is full.
    HRESULT SendData(uint16_t, const uint8_t*, int32_t) override
    {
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
    HRESULT SetSessionNotify(uint16_t, const WBASE_NOTIFY*) override { return E_NOTIMPL; }
    HRESULT SetSessionUserData(uint16_t, uint64_t, uint64_t) override { return E_NOTIMPL; }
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
    HRESULT SetSessionTimeout(uint16_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT SetSessionOption(uint16_t, int32_t, const void*, int32_t) override { return E_NOTIMPL; }
    HRESULT GetSessionOption(uint16_t, int32_t, void*, int32_t*) override { return E_NOTIMPL; }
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
    uint16_t CreateSessionEx(const char*, int32_t, uint16_t, const WBASE_NOTIFY*, int32_t) override { return 0; }
    uint16_t CreateSession2(const char*, int32_t, uint16_t, const WBASE_NOTIFY*, int32_t, bool) override { return 0; }
    int32_t ParseServerAddr(const char*, uint32_t, int32_t, void*, ServerAddrItem**) override { return 0; }
    HRESULT FreeServerAddr(ServerAddrItem*) override { return E_NOTIMPL; }
    HRESULT InitPacedCtr(bool, int32_t) override { return E_NOTIMPL; }

    int freed = 0;

private:
    std::map<uint16_t, std::deque<SESSION_EVENT2*>> m_queues;
    std::map<SESSION_EVENT2*, std::vector<uint8_t>> m_payloads;
};
