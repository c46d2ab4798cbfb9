// The session layer's public interfaces. Users create the "SessionManager2" component through
// the framework's component factory, Start it, and from then on work with 16-bit session ids:
// a session announces each queued event through the user's WBASE_NOTIFY with (session id,
// event code); the user takes events with GetSessionEvent until it answers null and gives each
// back with FreeSessionEvent.
#pragma once

#include "sessionmanager/sessiondefine.h"

#include "wnetwork/wnetdefine.h"

#include "framework/IUnknown.h"
#include "wbase/WNotify.h"

#include <cstdint>
#include <vector>

// {33B5D98E-E3AD-4407-8311-960DE9591D2A}
inline constexpr CLSID CLSID_SessionManager2 = {0x33B5D98E, 0xE3AD, 0x4407,
                                                {0x83, 0x11, 0x96, 0x0D, 0xE9, 0x59, 0x1D, 0x2A}};
// {0290FEBF-B376-4EBD-8B23-664D03E4DD6B}
inline constexpr IID IID_ISessionManager = {0x0290FEBF, 0xB376, 0x4EBD,
                                            {0x8B, 0x23, 0x66, 0x4D, 0x03, 0xE4, 0xDD, 0x6B}};
// {A413E359-E79F-4804-B166-34B77ED20D2F}
inline constexpr IID IID_ISessionManager2 = {0xA413E359, 0xE79F, 0x4804,
                                             {0xB1, 0x66, 0x34, 0xB7, 0x7E, 0xD2, 0x0D, 0x2F}};

// Address types of an address-link text, as bits of a mask.
enum : uint16_t
{
    SERVER_ADDR_TCP = 1,
    SERVER_ADDR_UDP = 2,
    SERVER_ADDR_HTTP = 4,
    SERVER_ADDR_KCP = 8,
};

// One ranked server address handed out by ParseServerAddr.
struct ServerAddrItem
{
    uint32_t dwIP; // network byte order
    uint16_t wPort;
    uint16_t wAddrType;
};

// A raw application: network traffic that no session takes and whose first bytes match the
// pattern goes to it.
struct RAW_APP_INFO
{
    uint8_t pattern[32];
    uint32_t dwPatternLen; // 0..32
    uint8_t bExactCompare; // 0: text compare ignoring case, stopping at a zero byte
    uint8_t bTcp;          // claim TCP connections whose first data matches
    uint8_t bUdp;          // receive UDP datagrams that match
};

// Creation operations answer an id (0 for failure); the others an HRESULT. Operations by
// session id answer E_FAIL for an id that names no session.
class ISessionManager : public IUnknown
{
public:
    // With bNotifyOnce a session signals only when its queue turns non-empty, so the user
    // drains the queue after every signal.
    virtual HRESULT Start(bool bNotifyOnce) = 0;
    virtual HRESULT Stop() = 0;
    // A persistent UDP listen; its id, 0 when none could be opened or when not started.
    virtual uint32_t AddUdpListen(uint32_t dwIP, uint16_t wPort) = 0;
    virtual HRESULT RemoveUdpListen(uint32_t dwListenID) = 0;
    virtual uint32_t AddTcpListen(uint32_t dwIP, uint16_t wPort) = 0;
    virtual HRESULT RemoveTcpListen(uint32_t dwListenID) = 0;
    virtual HRESULT GetListenAddrList(char* szText, int32_t* pnLength, bool bTcp, bool bUdp) = 0;
    virtual HRESULT RegisterApplication(uint16_t wApplicationID, const WBASE_NOTIFY* pNotify,
                                        uint8_t bSecurityType) = 0;
    virtual HRESULT UnregisterApplication(uint16_t wApplicationID) = 0;
    virtual uint16_t CreateSession(const char* szAddrLink, int32_t nSessionType, uint16_t wDstApplicationID,
                                   const WBASE_NOTIFY* pNotify) = 0;
    // SESSION_E_PENDING when the session cannot take more now (a send-ready event follows).
    virtual HRESULT SendData(uint16_t wSessionID, const uint8_t* pbData, int32_t nLen) = 0;
    virtual HRESULT GetSessionInfo(uint16_t wSessionID, SESSION_INFO* pInfo) = 0;
    virtual HRESULT SetSessionNotify(uint16_t wSessionID, const WBASE_NOTIFY* pNotify) = 0;
    virtual HRESULT SetSessionUserData(uint16_t wSessionID, uint64_t pUserData1, uint64_t pUserData2) = 0;
    // The next event of the session, null when none is queued.
    virtual SESSION_EVENT2* GetSessionEvent(uint16_t wSessionID) = 0;
    virtual HRESULT FreeSessionEvent(uint16_t wSessionID, SESSION_EVENT2* pEvent) = 0;
    virtual HRESULT SetSessionTimeout(uint16_t wSessionID, uint32_t dwTimeoutMs) = 0;
    // E_FAIL once the component is stopped: Stop has freed every session.
    virtual HRESULT CloseSession(uint16_t wSessionID) = 0;

protected:
    ~ISessionManager() = default;
};

class ISessionManager2 : public IUnknown
{
public:
    virtual HRESULT Start(bool bNotifyOnce) = 0;
    virtual HRESULT Stop() = 0;
    virtual uint32_t AddUdpListen(uint32_t dwIP, uint16_t wPort, bool bPersistent) = 0;
    virtual HRESULT RemoveUdpListen(uint32_t dwListenID) = 0;
    virtual uint32_t AddTcpListen(uint32_t dwIP, uint16_t wPort, bool bPersistent) = 0;
    virtual HRESULT RemoveTcpListen(uint32_t dwListenID) = 0;
    virtual HRESULT GetListenAddrList(char* szText, int32_t* pnLength, bool bTcp, bool bUdp) = 0;
    virtual HRESULT RegisterApplication(uint16_t wApplicationID, const WBASE_NOTIFY* pNotify,
                                        uint8_t bSecurityType) = 0;
    virtual HRESULT UnregisterApplication(uint16_t wApplicationID) = 0;
    virtual uint32_t RegisterRawApplication(const RAW_APP_INFO* pInfo, const WBASE_NOTIFY* pNotify) = 0;
    virtual HRESULT UnregisterRawApplication(uint32_t dwRawAppID) = 0;
    virtual WNET_EVENT* GetRawEvent(uint32_t dwRawAppID) = 0;
    virtual HRESULT FreeRawEvent(uint32_t dwRawAppID, WNET_EVENT* pEvent) = 0;
    virtual uint16_t CreateSession(const char* szAddrLink, int32_t nSessionType, uint16_t wDstApplicationID,
                                   const WBASE_NOTIFY* pNotify) = 0;
    virtual HRESULT SendData(uint16_t wSessionID, const uint8_t* pbData, int32_t nLen) = 0;
    // One message whose payload is the pieces in order (at most 16), as SendData of them
    // joined: a head and a payload that lie apart need no copy into one buffer first. A stand-in
    // component may keep this joining form.
    virtual HRESULT SendDataPieces(uint16_t wSessionID, const WNET_PIECE* pPieces, int32_t nCount)
    {
        if (!pPieces || nCount <= 0)
            return E_INVALIDARG;
        std::vector<uint8_t> joined;
        for (int32_t i = 0; i < nCount; ++i)
        {
            if (!pPieces[i].pData && pPieces[i].nLength > 0)
                return E_INVALIDARG;
            const auto* bytes = static_cast<const uint8_t*>(pPieces[i].pData);
            joined.insert(joined.end(), bytes, bytes + pPieces[i].nLength);
        }
        if (joined.size() > INT32_MAX)
            return E_INVALIDARG;
        return SendData(wSessionID, joined.data(), static_cast<int32_t>(joined.size()));
    }
    virtual HRESULT GetSessionInfo(uint16_t wSessionID, SESSION_INFO* pInfo) = 0;
    virtual HRESULT SetSessionNotify(uint16_t wSessionID, const WBASE_NOTIFY* pNotify) = 0;
    virtual HRESULT SetSessionUserData(uint16_t wSessionID, uint64_t pUserData1, uint64_t pUserData2) = 0;
    virtual SESSION_EVENT2* GetSessionEvent(uint16_t wSessionID) = 0;
    virtual HRESULT FreeSessionEvent(uint16_t wSessionID, SESSION_EVENT2* pEvent) = 0;
    virtual HRESULT SetSessionTimeout(uint16_t wSessionID, uint32_t dwTimeoutMs) = 0;
    virtual HRESULT SetSessionOption(uint16_t wSessionID, int32_t nOption, const void* pValue, int32_t nLen) = 0;
    virtual HRESULT GetSessionOption(uint16_t wSessionID, int32_t nOption, void* pValue, int32_t* pnLen) = 0;
    virtual HRESULT CloseSession(uint16_t wSessionID) = 0;
    virtual HRESULT SetPreferAddr(uint32_t dwIP) = 0;
    virtual uint16_t CreateSessionEx(const char* szAddrLink, int32_t nSessionType, uint16_t wDstApplicationID,
                                     const WBASE_NOTIFY* pNotify, int32_t nUdpListen) = 0;
    virtual uint16_t CreateSession2(const char* szAddrLink, int32_t nSessionType, uint16_t wDstApplicationID,
                                    const WBASE_NOTIFY* pNotify, int32_t nUdpListen, bool bShareTcp) = 0;
    // The ranked addresses of the text of the accepted types; the array goes back through
    // FreeServerAddr. Returns the number of items.
    virtual int32_t ParseServerAddr(const char* szAddrLink, uint32_t dwMask, int32_t nReserved1, void* pReserved2,
                                    ServerAddrItem** ppItems) = 0;
    virtual HRESULT FreeServerAddr(ServerAddrItem* pItems) = 0;
    virtual HRESULT InitPacedCtr(bool bPacedCtr, int32_t nBitrate) = 0;

protected:
    ~ISessionManager2() = default;
};
