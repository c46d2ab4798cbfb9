// A session manager that records what is sent and, while full, answers as a session whose send
// window is full (nothing queued; a send-ready event would follow).
#pragma once

#include "sessionmanager/isessionmanager.h"
#include "sessionmanager/sessiondefine.h"

#include <cstdint>
#include <vector>

namespace wbtest {

class FakeWBSession : public ISessionManager2
{
public:
    std::vector<std::vector<uint8_t>> sent;
    size_t attempts = 0;
    bool full = false;
    HRESULT failWith = S_OK; // any other refusal, while set

    HRESULT SendData(uint16_t, const uint8_t* data, int32_t length) override
    {
        ++attempts;
        if (full)
            return SESSION_E_PENDING;
        if (failWith != S_OK)
            return failWith;
        sent.emplace_back(data, data + length);
        return S_OK;
    }

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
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
    HRESULT GetSessionInfo(uint16_t, SESSION_INFO*) override { return E_NOTIMPL; }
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
    uint16_t CreateSession2(const char*, int32_t, uint16_t, const WBASE_NOTIFY*, int32_t, bool) override { return 0; }
    int32_t ParseServerAddr(const char*, uint32_t, int32_t, void*, ServerAddrItem**) override { return 0; }
    HRESULT FreeServerAddr(ServerAddrItem*) override { return E_NOTIMPL; }
    HRESULT InitPacedCtr(bool, int32_t) override { return E_NOTIMPL; }
};

} // namespace wbtest
