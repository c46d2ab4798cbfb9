// What the connector and the reconnector share: a thread of their own that makes the socket of
// one attempt, sends a request and waits for the peer's session reply, fed by network
// notifications and by replies the session forwards from its shared UDP socket. Only what
// differs between the two (the request, the reading of the reply, the schedule of attempts)
// is left to them.
#pragma once

#include "sessionmanager/dialers/serveraddr.h"
#include "sessionmanager/dialers/sessiondialer.h"

#include "wbase/WThread.h"

#include <cstdint>
#include <mutex>
#include <random>

class CGlobalConfig;
class IWBuffer;

// Time as a dialer's schedule sees it. The default is the layer's millisecond clock with real
// waits; tests put a faster clock in its place so that schedules of many seconds run in a
// moment.
class IDialerClock
{
public:
    virtual uint32_t Now() = 0;
    // The real time to wait where the schedule means to wait dwMs.
    virtual uint32_t RealWaitMs(uint32_t dwMs) = 0;

protected:
    ~IDialerClock() = default;
};

class CSessionDialerThread : public WBASELIB::WThread, public ISessionDialer
{
public:
    enum : uint32_t
    {
        WM_TCP_EVENT = 201,
        WM_UDP_EVENT = 202,
        WM_SESSION_REPLY = 203, // a reply from the shared UDP socket; the pointer is the event
    };
    static constexpr uint16_t kUdpPortFirst = 10000;
    static constexpr uint16_t kUdpPortSpan = 10000;
    static constexpr uint16_t kUdpPortTries = 200;

    CSessionDialerThread();
    ~CSessionDialerThread() override;

    // Null restores the real clock. Set before Start.
    void SetClock(IDialerClock* pClock);

    // ISessionDialer. Stop ends the run and waits for the thread.
    void PostQuit() override { PostQuitMessage(); }
    void Stop() override;
    bool PostReply(WNET_EVENT* pEvent) override;

protected:
    // What every attempt learns; the owners extend it with what their reply carries.
    struct DialResult
    {
        uint8_t bConnected = 0; // the server answered at all
        uint8_t bAccepted = 0;
        uint8_t bFailed = 0;
        ISessionSecurity* pSecurity = nullptr;
        uint32_t dwLocalIP = 0;
        uint16_t wLocalPort = 0;
        // TCP bytes that followed the accepting reply in the same read: the session's.
        WNET_EVENT* pRest = nullptr;
    };

    // False without a context. The thread's messages come from the context's shared pool.
    bool InitDialer(CGlobalConfig* pConfig);
    // Starts the thread, which from then on takes forwarded replies.
    bool StartThread();
    // The last step of a run: stops taking forwarded replies and frees those still queued.
    void EndRun();

    uint32_t Now() { return m_pClock->Now(); }
    // WThread::Sleep on the dialer's clock: 0 when told to stop.
    int Pause(uint32_t dwMs) { return Sleep(m_pClock->RealWaitMs(dwMs)); }

    // The socket of an attempt: a TCP connection whose events come as WM_TCP_EVENT, the shared
    // UDP socket (*pShared), or a new UDP socket on a random local port with WM_UDP_EVENT.
    // 0 when none could be made. A TCP socket carries the local session id as user value.
    uint32_t CreateSocket(const ServerAddrItem& item, uint32_t dwUdpListenSock, uint16_t wLocalSessionID,
                          bool* pShared);
    // Closes the socket of a failed attempt; never the shared one.
    void CloseSocket(const ServerAddrItem& item, uint32_t dwSock, bool bShared);
    // Sends the request (at once over UDP, on connection over TCP) and waits in steps of
    // dwStepMs until the reply decides the attempt or dwWindowMs have passed; a UDP request
    // goes out again after every step. True when the wait ended because the thread was told
    // to stop.
    bool WaitForReply(const ServerAddrItem& item, uint32_t dwSock, uint32_t dwUdpListenSock, IWBuffer* pRequest,
                      uint32_t dwWindowMs, uint32_t dwStepMs, DialResult& result);
    // Gives a network event back to the network.
    void FreeEvent(WNET_EVENT* pEvent);

    // A 10-byte packet from the peer: a datagram of that length, or a packet cut from the TCP
    // stream. Decides the attempt by setting bAccepted or bFailed, or leaves it waiting.
    virtual void ProcessReply(const uint8_t* pbReply, const WNET_EVENT* pEvent, DialResult& result) = 0;
    // The TCP connection of an attempt is up; the request has gone out on it.
    virtual void OnTcpConnected(const ServerAddrItem&, uint32_t) {}

    CGlobalConfig* m_pConfig = nullptr;

private:
    // Cuts the reply out of the TCP stream as a packet: a reply split over several reads is
    // put together, packets before it are skipped whole, and the bytes behind it are kept.
    class ReplyStream
    {
    public:
        // Feeds one read; stops at the end of the first complete 10-byte packet and reports it
        // in reply. Returns the number of bytes taken; true in *pBad for a malformed head.
        uint32_t Feed(const uint8_t* pbData, uint32_t dwLen, bool* pReply, uint8_t* reply, bool* pBad);

    private:
        uint8_t m_packet[10] = {};
        uint32_t m_dwHave = 0;
        uint32_t m_dwSize = 0;
    };

    void HandleMessage(const WBASE_MSG& msg, const ServerAddrItem& item, IWBuffer* pRequest, uint32_t dwSock,
                       uint32_t dwUdpListenSock, DialResult& result, ReplyStream& stream);
    // True when the event is to be freed by the caller.
    bool ProcessNetEvent(const ServerAddrItem& item, WNET_EVENT* pEvent, IWBuffer* pRequest, DialResult& result,
                         ReplyStream& stream);

    IDialerClock* m_pClock;
    // Local ports of UDP attempts: a generator of its own, so no other user of rand() is
    // disturbed and two dialers do not walk the same ports.
    std::mt19937 m_random;
    // While set the thread takes forwarded replies; cleared before its last drain, so that no
    // event is queued where nobody frees it.
    std::mutex m_replyMutex;
    bool m_bTakingReplies = false;
};
