// The session reconnector: on a thread of its own, re-opens an outgoing session whose
// connection was lost, at the server of the lost connection. Each attempt makes a socket, sends
// the reconnect request (the peer's session id and the last sequence number received) and
// waits up to one attempt window for the peer's reply; attempts follow one another with 5 s
// pauses until one is accepted, the peer refuses, or the session's reconnect period is over.
// Acceptance hands the socket, the security object and the peer's last received sequence
// number to the session, which resumes its data from there.
#pragma once

#include "sessionmanager/dialers/serveraddr.h"
#include "sessionmanager/dialers/sessiondialer.h"
#include "sessionmanager/dialers/sessiondialerthread.h"

#include <cstdint>

class CGlobalConfig;

class CSessionReconnector : public CSessionDialerThread
{
public:
    static constexpr uint32_t kDefaultTimeoutMs = 45000;
    static constexpr uint32_t kPauseMs = 5000;       // between two attempts
    static constexpr uint32_t kWindowUnitMs = 10000; // one attempt window per 10 s of time-out
    static constexpr uint32_t kMaxWaitStepMs = 1000; // a UDP request is repeated after each step

    // Results of one attempt.
    enum : int
    {
        RESULT_ACCEPTED = 0,
        RESULT_REFUSED = -1, // a reply with a valid security type that did not end in acceptance
        RESULT_FAILED = -2,
        RESULT_NO_REQUEST = -3,
    };

    CSessionReconnector() = default;
    ~CSessionReconnector() override;

    // False without a context. The thread's messages come from the context's shared pool.
    bool Init(CGlobalConfig* pConfig, IReconnectorNotify* pNotify);
    // Stops a run still going, then starts one at the server item. dwTimeoutMs is the whole
    // time allowed. False for a null item, or when the thread cannot start (logged).
    bool Start(const ServerAddrItem* pItem, int nSessionType, uint16_t wDstApplicationID, uint16_t wLocalSessionID,
               uint16_t wPeerSessionID, uint8_t bVersion, uint8_t bSecurityType, uint16_t wLastRecvSeq,
               uint32_t dwTimeoutMs, uint32_t dwUdpListenSock);

    // ISessionDialer: a stopped run reports nothing and closes the socket of its attempt
    // (never the shared UDP socket).
    void Stop() override;

    // The attempt window for a time-out: one window per 10 s, at least one.
    static uint32_t AttemptWindowFor(uint32_t dwTimeoutMs);

protected:
    uint32_t ThreadProc() override;
    void ProcessReply(const uint8_t* pbReply, const WNET_EVENT* pEvent, DialResult& result) override;

private:
    using WBASELIB::WThread::Start;

    struct ReconnectResult : DialResult
    {
        uint8_t bRejected = 0;
        uint16_t wPeerLastRecvSeq = 0;
    };

    int ReconnectServerItem(const ServerAddrItem& item);
    void ReportReconnected(const ServerAddrItem& item, ReconnectResult& result, uint32_t dwSock);

    IReconnectorNotify* m_pNotify = nullptr;
    uint32_t m_dwTimeout = kDefaultTimeoutMs;
    uint32_t m_dwUdpListenSock = 0;
    uint16_t m_wLocalSessionID = 0;
    uint16_t m_wPeerSessionID = 0;
    uint8_t m_bVersion = 0;
    uint8_t m_bSecurityType = 0; // replaced by the type of an accepting reply
    int m_nSessionType = 0;
    uint16_t m_wDstApplicationID = 0;
    uint16_t m_wLastRecvSeq = 0;
    uint32_t m_dwAttemptWindow = 0;
    ServerAddrItem m_serverItem{};
};
