// The session connector: on a thread of its own, finds the first candidate server of a new
// session that accepts it. It has the server selector rank the candidates of the address-link
// text, then for one candidate after the other opens a socket, sends the session request and
// waits up to 15 s for the reply; the first accepting reply hands the socket to the session.
#pragma once

#include "sessionmanager/dialers/serveraddr.h"
#include "sessionmanager/dialers/sessiondialer.h"
#include "sessionmanager/dialers/sessiondialerthread.h"

#include <cstdint>
#include <string>
#include <vector>

class CGlobalConfig;

class CSessionConnector : public CSessionDialerThread
{
public:
    static constexpr uint32_t kReplyTimeoutMs = 15000;
    static constexpr uint32_t kWaitStepMs = 1000; // a UDP request is repeated after each step

    // The address types a session type may connect over, as a mask of SERVER_ADDR_ bits.
    static uint32_t MaskForSessionType(int nSessionType);

    CSessionConnector() = default;
    ~CSessionConnector() override;

    // False without a context. The thread's messages come from the context's shared pool.
    bool Init(CGlobalConfig* pConfig, IConnectorNotify* pNotify);
    // Stops a run still going, then starts one. pAddrList receives the ranked candidates of
    // each pass. False for a null text or list, or when the thread cannot start (logged).
    bool Start(const char* szAddrLink, std::vector<ServerAddrItem>* pAddrList, int nSessionType,
               uint16_t wDstApplicationID, uint16_t wLocalSessionID, uint32_t dwUdpListenSock);

protected:
    uint32_t ThreadProc() override;
    void ProcessReply(const uint8_t* pbReply, const WNET_EVENT* pEvent, DialResult& result) override;
    void OnTcpConnected(const ServerAddrItem& item, uint32_t dwSock) override;

private:
    // A run needs its arguments: the base's argument-less start stays out of reach.
    using WBASELIB::WThread::Start;

    struct ConnectResult : DialResult
    {
        uint8_t bVersion = 0;
        uint8_t bSecurityType = 0;
        uint16_t wPeerSessionID = 0;
        uint32_t dwRemoteIP = 0;
        uint16_t wRemotePort = 0;
    };

    bool ConnectServerItem(ServerAddrItem& item);

    IConnectorNotify* m_pNotify = nullptr;
    std::string m_strAddrLink;
    std::vector<ServerAddrItem>* m_pAddrList = nullptr;
    int m_nSessionType = 0;
    uint16_t m_wDstApplicationID = 0;
    uint16_t m_wLocalSessionID = 0;
    uint32_t m_dwUdpListenSock = 0;
};
