// A session manager that sends nothing: it records every message handed to SendData, per
// session, and answers a result the test chooses. Enough to check what a writer puts on the
// wire and what a reader makes of bytes, without sockets.
#pragma once

#include "sessionmanager/isessionmanager.h"

#include <cstdint>
#include <map>
#include <vector>

class RecordingSessionManager : public ISessionManager
{
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Start(bool) override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    uint32_t AddUdpListen(uint32_t, uint16_t) override { return 0; }
    HRESULT RemoveUdpListen(uint32_t) override { return S_OK; }
    uint32_t AddTcpListen(uint32_t, uint16_t) override { return 0; }
    HRESULT RemoveTcpListen(uint32_t) override { return S_OK; }
    HRESULT GetListenAddrList(char*, int32_t*, bool, bool) override { return E_NOTIMPL; }
    HRESULT RegisterApplication(uint16_t, const WBASE_NOTIFY*, uint8_t) override { return S_OK; }
    HRESULT UnregisterApplication(uint16_t) override { return S_OK; }
    uint16_t CreateSession(const char*, int32_t, uint16_t, const WBASE_NOTIFY*) override { return nextSession++; }
    HRESULT SendData(uint16_t session, const uint8_t* data, int32_t length) override
    {
        if (result == S_OK)
            sent[session].emplace_back(data, data + length);
        return result;
    }
    HRESULT GetSessionInfo(uint16_t, SESSION_INFO*) override { return E_NOTIMPL; }
    HRESULT SetSessionNotify(uint16_t, const WBASE_NOTIFY*) override { return S_OK; }
    HRESULT SetSessionUserData(uint16_t, uint64_t, uint64_t) override { return S_OK; }
    SESSION_EVENT2* GetSessionEvent(uint16_t) override { return nullptr; }
    HRESULT FreeSessionEvent(uint16_t, SESSION_EVENT2*) override { return S_OK; }
    HRESULT SetSessionTimeout(uint16_t, uint32_t) override { return S_OK; }
    HRESULT CloseSession(uint16_t session) override
    {
        closed.push_back(session);
        return S_OK;
    }

    HRESULT result = S_OK;
    uint16_t nextSession = 100;
    std::map<uint16_t, std::vector<std::vector<uint8_t>>> sent;
    std::vector<uint16_t> closed;
};

// The type a recorded message starts with (little-endian, as every file message).
inline uint16_t MessageType(const std::vector<uint8_t>& m)
{
    return static_cast<uint16_t>(m[0] | (m[1] << 8));
}
