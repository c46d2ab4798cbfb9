// A session manager that serves nothing: every operation answers as a layer with no sessions
// (E_NOTIMPL, 0 or nullptr), Start and Stop succeed, and it is not reference counted. Test
// stand-ins derive from it and override only the operations their code under test uses.
#pragma once

#include "sessionmanager/isessionmanager.h"

#include <cstdint>

class NullSessionManager : public ISessionManager2
{
public:
    virtual ~NullSessionManager() = default;

    HRESULT QueryInterface(REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    // Release deletes nothing; the owner destroys the object.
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
    HRESULT SendData(uint16_t, const uint8_t*, int32_t) override { return E_NOTIMPL; }
    HRESULT GetSessionInfo(uint16_t, SESSION_INFO*) override { return E_NOTIMPL; }
    HRESULT SetSessionNotify(uint16_t, const WBASE_NOTIFY*) override { return E_NOTIMPL; }
    HRESULT SetSessionUserData(uint16_t, uint64_t, uint64_t) override { return E_NOTIMPL; }
    // A loop that fetches events until it gets null ends at once.
    SESSION_EVENT2* GetSessionEvent(uint16_t) override { return nullptr; }
    HRESULT FreeSessionEvent(uint16_t, SESSION_EVENT2*) override { return E_NOTIMPL; }
    HRESULT SetSessionTimeout(uint16_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT SetSessionOption(uint16_t, int32_t, const void*, int32_t) override { return E_NOTIMPL; }
    HRESULT GetSessionOption(uint16_t, int32_t, void*, int32_t*) override { return E_NOTIMPL; }
    HRESULT CloseSession(uint16_t) override { return E_NOTIMPL; }
    HRESULT SetPreferAddr(uint32_t) override { return E_NOTIMPL; }
    // The create variants do not forward to CreateSession: overriding that one alone leaves
    // CreateSessionEx and CreateSession2 answering 0.
    uint16_t CreateSessionEx(const char*, int32_t, uint16_t, const WBASE_NOTIFY*, int32_t) override { return 0; }
    uint16_t CreateSession2(const char*, int32_t, uint16_t, const WBASE_NOTIFY*, int32_t, bool) override
    {
        return 0;
    }
    // Returns 0 and leaves the caller's item pointer unwritten, so there is nothing to pass to
    // FreeServerAddr.
    int32_t ParseServerAddr(const char*, uint32_t, int32_t, void*, ServerAddrItem**) override { return 0; }
    HRESULT FreeServerAddr(ServerAddrItem*) override { return E_NOTIMPL; }
    HRESULT InitPacedCtr(bool, int32_t) override { return E_NOTIMPL; }
};
