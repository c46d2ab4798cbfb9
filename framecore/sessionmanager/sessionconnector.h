// The session connector: on a thread of its own, finds the first candidate server of a new
// session that accepts it. It has the server selector rank the candidates of the address-link
// text, then for one candidate after the other opens a socket, sends the session request and
// waits up to 15 s for the reply; the first accepting reply hands the socket to the session.
#pragma once

#include "sessionmanager/serveraddr.h"
#include "sessionmanager/sessiondialer.h"

#include "wbase/WThread.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

class CGlobalConfig;
class IWBuffer;

// Implemented by a connecting session that takes the bytes which followed the accepting reply
// in the same TCP read (the peer may start sending as soon as it accepted). Called on the
// connector's thread in place of IConnectorNotify::OnConnected when such bytes exist; the
// event's data is the rest of the read. The session takes them into its stream before it sets
// its own notification on the socket, so that they come before anything read later. The
// receiver clears *pRelease when it keeps the event.
class IConnectorStreamSink
{
public:
    virtual void OnConnectedWithStream(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bVersion,
                                       uint8_t bSecurityType, uint16_t wPeerSessionID, uint32_t dwSock,
                                       uint32_t dwLocalIP, uint16_t wLocalPort, WNET_EVENT* pRest,
                                       bool* pRelease) = 0;

protected:
    ~IConnectorStreamSink() = default;
};

class CSessionConnector : public WBASELIB::WThread, public ISessionDialer
{
public:
    enum : uint32_t
    {
        WM_TCP_EVENT = 201,
        WM_UDP_EVENT = 202,
        WM_SESSION_REPLY = 203, // a reply from the shared UDP socket; the pointer is the event
    };
    static constexpr uint32_t kReplyTimeoutMs = 15000;
    static constexpr uint32_t kWaitStepMs = 1000; // a UDP request is repeated after each step
    static constexpr uint16_t kUdpPortFirst = 10000;
    static constexpr uint16_t kUdpPortSpan = 10000;
    static constexpr uint16_t kUdpPortTries = 200;

    // The address types a session type may connect over, as a mask of SERVER_ADDR_ bits.
    static uint32_t MaskForSessionType(int nSessionType);

    CSessionConnector();
    ~CSessionConnector() override;

    // False without a context. The thread's messages come from the context's shared pool.
    bool Init(CGlobalConfig* pConfig, IConnectorNotify* pNotify);
    // Stops a run still going, then starts one. pAddrList receives the ranked candidates of
    // each pass. False for a null text or list, or when the thread cannot start (logged).
    bool Start(const char* szAddrLink, std::vector<ServerAddrItem>* pAddrList, int nSessionType,
               uint16_t wDstApplicationID, uint16_t wLocalSessionID, uint32_t dwUdpListenSock);

    // ISessionDialer. Stop ends the run and waits for the thread; a stopped run reports
    // nothing and closes the socket of its attempt (never the shared UDP socket).
    void PostQuit() override { PostQuitMessage(); }
    void Stop() override;
    bool PostReply(WNET_EVENT* pEvent) override;

protected:
    uint32_t ThreadProc() override;

private:
    // A run needs its arguments: the base's argument-less start stays out of reach.
    using WBASELIB::WThread::Start;

    struct ConnectResult
    {
        uint8_t bConnected; // the server answered at all
        uint8_t bAccepted;
        uint8_t bFailed;
        ISessionSecurity* pSecurity;
        uint8_t bVersion;
        uint8_t bSecurityType;
        uint16_t wPeerSessionID;
        uint32_t dwRemoteIP;
        uint32_t dwLocalIP;
        uint16_t wRemotePort;
        uint16_t wLocalPort;
    };

    // Cuts the reply out of the TCP stream as a packet: a reply split over several reads is
    // put together, packets before it are skipped whole, and the bytes behind it are kept.
    class ReplyStream
    {
    public:
        // Feeds one read; stops at the end of the first complete 10-byte packet and reports it
        // in reply. Returns the number of bytes taken; false in *pBad for a malformed head.
        uint32_t Feed(const uint8_t* pbData, uint32_t dwLen, bool* pReply, uint8_t* reply, bool* pBad);

    private:
        uint8_t m_packet[10] = {};
        uint32_t m_dwHave = 0;
        uint32_t m_dwSize = 0;
    };

    bool ConnectServerItem(ServerAddrItem& item);
    uint32_t CreateSocket(const ServerAddrItem& item, bool* pShared);
    // Handles one thread message of an attempt.
    void HandleMessage(const WBASE_MSG& msg, const ServerAddrItem& item, IWBuffer* pRequest, uint32_t dwSock,
                       ConnectResult& result, ReplyStream& stream, WNET_EVENT** ppRest);
    // True when the event is to be freed by the caller.
    bool ProcessNetEvent(const ServerAddrItem& item, WNET_EVENT* pEvent, IWBuffer* pRequest, ConnectResult& result,
                         ReplyStream& stream, WNET_EVENT** ppRest);
    void ProcessReply(const uint8_t* pbReply, const WNET_EVENT* pEvent, ConnectResult& result);
    void FreeEvent(WNET_EVENT* pEvent);

    CGlobalConfig* m_pConfig = nullptr;
    IConnectorNotify* m_pNotify = nullptr;
    std::string m_strAddrLink;
    std::vector<ServerAddrItem>* m_pAddrList = nullptr;
    int m_nSessionType = 0;
    uint16_t m_wDstApplicationID = 0;
    uint16_t m_wLocalSessionID = 0;
    uint32_t m_dwUdpListenSock = 0;
    // Local ports of UDP attempts: a generator of its own, so no other user of rand() is
    // disturbed and two connectors do not walk the same ports.
    std::mt19937 m_random;
    // While set the thread takes forwarded replies; cleared before its last drain, so that no
    // event is queued where nobody frees it.
    std::mutex m_replyMutex;
    bool m_bTakingReplies = false;
};
