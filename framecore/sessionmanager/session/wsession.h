// A session of the session layer: one framed conversation with a peer session over a TCP
// connection or a UDP association. It keeps its state, reports to its application through
// queued SESSION_EVENT2 records and a WBASE_NOTIFY, makes type-0 sessions over TCP reliable
// (sequence numbers, an ack buffer, cumulative acks, resending and resumption after a lost
// connection) and decides by itself, on its timers, when the connection is lost or finished.
//
// The manager owns the object, takes it from its pool, and holds the session table's lock
// around its calls (the write lock for timers, settings and closing; the read lock for data,
// information and network events). Connector and reconnector callbacks arrive without it.
// Notifications and dialer joins raised under that lock or a session lock wait for the
// caller's call-out scope to end (calloutscope.h).
#pragma once

#include "sessionmanager/calloutscope.h"
#include "sessionmanager/sessionglobalconfig.h"
#include "sessionmanager/isessionmanager.h"
#include "sessionmanager/dialers/sessiondialer.h"
#include "sessionmanager/session/sessioneventqueue.h"
#include "sessionmanager/security/sessionsecurity.h"
#include "sessionmanager/packets/tcppacketreader.h"
#include "sessionmanager/timers/timermanager.h"

#include "wbase/WLock.h"
#include "wbase/WNotify.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace sessionlayer {
class CKcp;
}

class CWSession : public IConnectorNotify,
                  public IConnectorStreamSink,
                  public IReconnectorNotify,
                  public IReconnectorStreamSink,
                  public ITcpPacketCallback,
                  public ISessionEventOwner
{
public:
    static constexpr uint32_t kDefaultTimeoutMs = 60000;
    static constexpr uint32_t kMinTimeoutMs = 15000;
    static constexpr uint32_t kMinReconnectPeriodMs = 10000;
    static constexpr uint32_t kDefaultAckLimit = 0x80000;
    static constexpr uint32_t kHeartbeatAckTimeoutMs = 15000;
    static constexpr uint32_t kCheckIntervalMs = 5000;
    static constexpr uint32_t kHeartbeatMs = 5000;
    static constexpr uint32_t kFastHeartbeatMs = 1000;
    static constexpr uint32_t kHeartbeatAckWaitMs = 2000;
    static constexpr uint32_t kAckEveryPackets = 3;
    static constexpr uint32_t kAckDelayMs = 2000;
    static constexpr uint32_t kGateMinEntries = 6;
    static constexpr uint32_t kGateMaxEntries = 50000;
    // Unsent packets written with one call of the network at most.
    static constexpr uint32_t kResendPieces = WNET_MAX_PIECES;
    // Pieces of one message at most.
    static constexpr uint32_t kMaxMessagePieces = 16;
    // Acks this far behind the ack buffer's head are repeats, not faults.
    static constexpr uint16_t kRepeatWindow = 50000;

    CWSession();
    virtual ~CWSession();
    CWSession(const CWSession&) = delete;
    CWSession& operator=(const CWSession&) = delete;

    // --- Set-up (manager) ---------------------------------------------------------------
    bool Init(CGlobalConfig* pConfig, CSessionEventQueue* pQueue, const WBASE_NOTIFY* pUdpSockNotify,
              const WBASE_NOTIFY* pTcpSockNotify, const WBASE_NOTIFY* pTimerNotify);
    void SetKcpFlushNotify(const WBASE_NOTIFY* pNotify);
    void SetDialerFactory(ISessionDialerFactory* pFactory) { m_pDialerFactory.store(pFactory); }
    void SetLocalSessionID(uint16_t wID) { m_wLocalSessionID.store(wID); }
    uint16_t GetLocalSessionID() const { return m_wLocalSessionID.load(); }
    void SetReleaseTime(uint32_t dwTick) { m_dwReleaseTime.store(dwTick); }
    uint32_t GetReleaseTime() const { return m_dwReleaseTime.load(); }

    bool Connect(const char* szAddrLink, uint8_t bSessionType, uint16_t wDstApplicationID,
                 const WBASE_NOTIFY* pNotify, uint32_t dwUdpListenSock, bool bShareTcp);
    bool Accept(uint16_t wPeerSessionID, uint8_t bPeerVersion, uint8_t bSessionType, uint8_t bSecurityType,
                const WBASE_NOTIFY* pNotify, bool bTcp, uint32_t dwSock, uint32_t dwLocalIP, uint16_t wLocalPort,
                uint32_t dwRemoteIP, uint16_t wRemotePort, uint16_t wApplicationID);
    // The application's close: true when closed now, false while a reliable session drains.
    bool PreClose();
    // Back to the state of a new object, ready for the pool.
    void Reset();

    // --- The application's operations --------------------------------------------------
    HRESULT SendData(const uint8_t* pbData, uint32_t dwLen);
    // One message whose payload is the pieces in order, framed without joining them first.
    HRESULT SendData(const WNET_PIECE* pPieces, uint32_t dwCount);
    HRESULT GetSessionInfo(SESSION_INFO* pInfo);
    HRESULT SetSessionNotify(const WBASE_NOTIFY* pNotify);
    // The application is told nothing more: its target is forgotten, then as WaitAppNotify.
    void DetachAppNotify();
    // Returns once no notification to a target replaced before the call is under way on
    // another thread, so that its owner may free it; at once on a thread inside one. Called
    // with no lock of the component held, as the notified callback may need any of them.
    void WaitAppNotify();
    HRESULT SetSessionUserData(uint64_t qwUserData1, uint64_t qwUserData2);
    HRESULT SetSessionTimeout(uint32_t dwTimeoutMs);
    HRESULT SetSessionOption(uint32_t dwOption, const uint32_t* pValue, uint32_t dwSize);
    HRESULT GetSessionOption(uint32_t dwOption, uint32_t* pValue, uint32_t* pSize);

    // ISessionEventOwner
    bool GetSessionUserData(uint64_t* pUserData1, uint64_t* pUserData2) override;
    uint32_t GetSessionSock() override { return m_dwSock.load(); }

    // --- Events -------------------------------------------------------------------------
    bool PostSessionEvent(uint32_t dwEvent);

    // --- Network events (manager's dispatch) ------------------------------------------
    void OnUdpSockClosed(uint32_t dwSock);
    void OnTcpSockClosed(uint32_t dwSock);
    void OnTcpSendComplete();
    bool OnUdpRecvComplete(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease);
    // bPooled: the event is one the network handed out (its pooled form, whose buffer holds the
    // bytes), so packets lying whole in it may be passed on without a copy.
    bool OnTcpRecvComplete(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease, bool bPooled = false);

    // --- Reliable UDP (manager thread and flush thread, table read lock) ------------------
    // Services the session's KCP state when it is due; nothing for a session without one.
    void UpdateKcp();
    bool HasKcp() const { return m_pKcp.load() != nullptr; }
    uint32_t GetKcpPendingBytes() const { return m_dwKcpPendingBytes.load(); }

    // --- Timers (manager thread, table write lock) ---------------------------------------
    // False only when the session is finished.
    bool OnTimer(uint32_t dwTimerID);
    bool CheckSessionTimeout();

    // IConnectorNotify
    void OnConnected(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bVersion,
                     uint8_t bSecurityType, uint16_t wPeerSessionID, uint32_t dwSock, uint32_t dwLocalIP,
                     uint16_t wLocalPort) override;
    void OnConnectFailed() override;
    // IConnectorStreamSink: the bytes behind the reply are the session's first received data,
    // taken before the socket's later events.
    void OnConnectedWithStream(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bVersion,
                               uint8_t bSecurityType, uint16_t wPeerSessionID, uint32_t dwSock, uint32_t dwLocalIP,
                               uint16_t wLocalPort, WNET_EVENT* pRest, bool* pRelease) override;
    // IReconnectorNotify
    void OnReconnected(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bSecurityType,
                       uint16_t wPeerLastRecvSeq, uint32_t dwSock, uint32_t dwLocalIP, uint16_t wLocalPort) override;
    void OnReconnectFailed() override;
    // IReconnectorStreamSink: the bytes behind the reply go through the TCP receive path
    // before the session takes the socket's later events.
    void OnReconnectedWithStream(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bSecurityType,
                                 uint16_t wPeerLastRecvSeq, uint32_t dwSock, uint32_t dwLocalIP, uint16_t wLocalPort,
                                 WNET_EVENT* pRest, bool* pRelease) override;
    // ITcpPacketCallback
    bool OnTcpPacket(uint16_t wDstSessionID, WNET_EVENT* pEvent, IWBuffer* pBuffer, uint16_t wUserSessionID) override;

    // --- What the manager (and tests) read ----------------------------------------------
    uint32_t GetState() const { return m_dwState.load(); }
    bool IsAppClosed() const { return m_bAppClosed.load(); }
    bool IsAccepted() const { return m_bAccepted.load(); }
    bool IsTcp() const { return m_dwTcp.load() != 0; }
    uint8_t GetSessionType() const { return m_bSessionType.load(); }
    uint16_t GetPeerSessionID() const { return m_wPeerSessionID.load(); }
    uint8_t GetVersion() const { return m_bVersion.load(); }
    uint32_t GetSessionTimeout() const { return m_dwSessionTimeout.load(); }
    uint32_t GetReconnectPeriod() const { return m_dwReconnectPeriod.load(); }
    uint32_t GetAckLimit() const { return m_dwAckLimit.load(); }
    uint16_t GetLastRecvSeq() const { return m_wLastRecvSeq.load(); }
    uint16_t GetSendSeq();
    uint32_t GetAckBufferCount();
    int32_t GetAckBufferBytes();
    int32_t GetSendFailedCount();
    bool IsFastHeartbeat() const { return m_bFastHeartbeat.load(); }
    int32_t GetCheckTimerID() const { return m_nCheckTimer; }
    int32_t GetHeartbeatTimerID() const { return m_nHeartbeatTimer; }
    int32_t GetHeartbeatAckTimerID() const { return m_nHeartbeatAckTimer; }
    const ServerAddrItem GetCurrentAddr();

private:
    bool PushEvent(SESSION_EVENT2* pEvent);
    // Pushes and announces; a refused event is given back. pCount: the queue's count after the
    // push, 0 when refused. bPastCapacity: see CSessionEventQueue::Push.
    bool PushEventCounted(SESSION_EVENT2* pEvent, bool bLogRefusal, uint32_t* pCount, bool bPastCapacity = false);
    // Delivers at once, or once the caller's locks are released when a call-out scope is open.
    bool NotifySessionEvent(const WBASE_NOTIFY& notify, uint32_t dwEvent);
    // The same to the application, whose target is read when the notification is made, so that
    // one raised before a change of target never reaches the old one after WaitAppNotify.
    bool NotifyAppEvent(uint32_t dwEvent);
    template <typename Deliver>
    bool CallOut(uint32_t dwEvent, Deliver deliver);
    bool DeliverAppNotify(uint32_t dwEvent, uint16_t wSessionID);
    static bool DeliverSessionNotify(const WBASE_NOTIFY& notify, uint32_t dwEvent, uint16_t wSessionID);
    WBASE_NOTIFY GetAppNotify();
    void SetAppNotify(const WBASE_NOTIFY* pNotify);
    void SetState(uint32_t dwState);
    void OnSessionEstablished();
    // The connection a dialer made becomes the session's: socket, addresses and the security
    // the peer chose. False when the session was closed meanwhile; the socket is then closed
    // and the security freed.
    bool AdoptConnection(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bSecurityType,
                         uint32_t dwSock, uint32_t dwLocalIP, uint16_t wLocalPort);
    void TakeConnection(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bVersion,
                        uint8_t bSecurityType, uint16_t wPeerSessionID, uint32_t dwSock, uint32_t dwLocalIP,
                        uint16_t wLocalPort, WNET_EVENT* pRest);
    // The first bytes of a new connection that came with the dialer's reply; false when the
    // stream cannot go on (the next read of the socket then drops the connection, since the
    // dialer's own thread, which runs this, cannot be stopped from here).
    bool TakeStreamRest(uint32_t dwSock, bool bTcp, WNET_EVENT* pRest);
    void OnDisconnect();
    void OnSessionClosed();
    void CloseSessionSocket();
    // Closes the connection of an accepted reconnect request that the peer has not yet come
    // back on. Nobody else holds it: left open, it would outlive the session and its manager.
    void ClosePendingReconnectSocket();
    void SendBye();
    void RegisterSockNotify(uint32_t dwSock, bool bTcp);
    void SetSockUserValue(uint32_t dwSock);
    // Takes the connector and the reconnector out; PostQuit only, or Stop and delete.
    void QuitDialers();
    // Takes both helpers out and joins them: at once when bJoinNow or no call-out scope is
    // open, else when the scope ends.
    void StopDialers(bool bJoinNow = false);

    // Data path.
    // Lock-free: the ack buffer's published counts (or the KCP bytes in flight).
    bool IsSendGateClosed();
    // True, marking the session as blocked, when the gate refuses the next send.
    bool RefusedByGate();
    HRESULT WriteSessionData(const WNET_PIECE* pPieces, uint32_t dwCount, uint32_t dwLen);
    HRESULT WriteReliableData(const WNET_PIECE* pPieces, uint32_t dwCount, uint32_t dwLen);
    void ResendFailedData();
    void CheckSendAck();
    // One more received reliable packet is owed an ack: sent now, or at the end of the read
    // this thread works through (one cumulative ack for all of its packets).
    void OweAck();
    void CheckSendReady();
    void ProcessAck(uint16_t wSeq);
    bool ProcessTcpDataPacket(WNET_EVENT* pEvent, IWBuffer* pBuffer);
    // A datagram from elsewhere than the peer (bFromPeer false) is taken only when it passes
    // the session's checks (deciphering, the KCP window), and then moves the peer address
    // first. False when the datagram was not taken.
    bool ProcessUdpData(uint32_t dwSock, WNET_EVENT* pEvent, bool* pRelease, uint32_t dwHead, bool bFromPeer);
    // The datagram's source is the peer address the session talks to.
    bool IsFromPeer(const WNET_EVENT* pEvent) const;
    // Takes the addresses of a datagram that passed the checks: an accepting session follows
    // its peer to a new address, a connecting one keeps the server it chose.
    void TakeUdpSource(const WNET_EVENT* pEvent);
    // An accepting session waiting for its peer resumes only with a datagram from the peer's
    // address or from where an accepted reconnect request came.
    bool MayResumeFrom(const WNET_EVENT* pEvent) const;
    void ApplyReadFlowControl(uint32_t dwSock);
    void OnReconnectRequest(uint32_t dwSock, WNET_EVENT* pEvent, bool bTcp);
    void OnPeerReconnected(WNET_EVENT* pEvent, bool bTcp);
    void TakeReconnection(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bSecurityType,
                          uint16_t wPeerLastRecvSeq, uint32_t dwSock, uint32_t dwLocalIP, uint16_t wLocalPort,
                          WNET_EVENT* pRest);
    // Feeds one read of the session's TCP connection to the packet reader; false when the
    // stream cannot go on. The read's packets are one batch: their acks and the application's
    // wake-up wait for its end.
    bool ReadTcpStream(uint32_t dwSock, WNET_EVENT* pEvent, bool bPooled = false);
    class ReadBatch;
    // True when this thread works through a read of this session and the wake-up for a data
    // event that found the queue empty is left to the read's end.
    bool DeferWakeUpToReadEnd(uint32_t dwEvent);
    // Both sides: the connection is back; resend what the peer lacks, then report.
    void ResumeSession();
    void ReleaseAckBuffer();
    void CountReceived(uint32_t dwBytes);

    // Reliable UDP.
    void SetupKcp();
    void ReleaseKcp();
    void CheckKcp();
    HRESULT SendKcpData(const WNET_PIECE* pPieces, uint32_t dwCount, uint32_t dwLen);
    // pNewSource: the datagram came from elsewhere than the peer; it is fed only when it lies
    // in the KCP window, and the session takes its source first. False when not fed.
    bool ProcessKcpData(uint32_t dwSock, const uint8_t* pbData, uint32_t dwLen, uint32_t dwDatagramLen,
                        const WNET_EVENT* pNewSource);
    void SyncKcpPendingBytes();
    static int KcpOutput(const char* pbData, int nLen, sessionlayer::CKcp* pKcp, void* pUser);

    // Liveness.
    void StartHeartbeat();
    void StopHeartbeat();
    void WriteSessionHeartbeat();
    void WriteSessionHeartbeatAck();
    void OnHeartbeatAck();
    void OnHeartbeatAckTimer();
    void AdjustRecvBuffer(uint32_t dwNow);
    void ArmTimer(int32_t nTimer, int32_t nMode, uint32_t dwIntervalMs);
    void KillTimer(int32_t nTimer);
    bool IsTimerSet(int32_t nTimer);

    IWNetwork* Network();
    uint32_t RemoteIP() const { return static_cast<uint32_t>(m_qwRemote.load() >> 16); }
    uint16_t RemotePort() const { return static_cast<uint16_t>(m_qwRemote.load()); }
    static uint64_t PackAddr(uint32_t dwIP, uint16_t wPort) { return (uint64_t{dwIP} << 16) | wPort; }
    void SetRemote(uint32_t dwIP, uint16_t wPort) { m_qwRemote.store(PackAddr(dwIP, wPort)); }
    uint32_t LocalIP() const { return static_cast<uint32_t>(m_qwLocal.load() >> 16); }
    uint16_t LocalPort() const { return static_cast<uint16_t>(m_qwLocal.load()); }
    void SetLocal(uint32_t dwIP, uint16_t wPort) { m_qwLocal.store((uint64_t{dwIP} << 16) | wPort); }

    std::atomic<uint32_t> m_dwReleaseTime{0};

    WBASELIB::WLock m_notifyLock; // the application notify and the current address
    WBASE_NOTIFY m_appNotify{};
    // Held while a notification to the application reads its target and makes it; recursive,
    // as a callback may cause another notification of the same session on its own thread.
    std::recursive_mutex m_appDeliverMutex;
    WBASE_NOTIFY m_udpSockNotify{};
    WBASE_NOTIFY m_tcpSockNotify{};
    WBASE_NOTIFY m_kcpFlushNotify{};
    TobTimerNotify m_timerNotify{};
    std::atomic<bool> m_bShareTcp{false};

    WBASELIB::WLock m_dialerLock; // the two helper pointers, never held while joining one
    ISessionDialer* m_pConnector = nullptr;
    ISessionDialer* m_pReconnector = nullptr;
    std::atomic<ISessionDialerFactory*> m_pDialerFactory{nullptr};

    CTcpPacketReader m_reader;
    std::atomic<ISessionSecurity*> m_pSecurity{nullptr};
    std::atomic<CGlobalConfig*> m_pConfig{nullptr};
    std::atomic<CSessionEventQueue*> m_pQueue{nullptr};
    std::vector<ServerAddrItem> m_addrList;
    ServerAddrItem m_currentAddr{};
    std::atomic<uint8_t> m_bVersion{3};

    // Send lock (taken before the ack lock): orders the senders and resends of a reliable TCP
    // session, from numbering a packet to writing it to the socket.
    WBASELIB::WLock m_sendLock;
    // Ack lock: the ack buffer, ack bytes, the send sequence and the send-failed count. The
    // buffer's entry count and bytes are also published as atomics, changed only under the lock,
    // so that the send gate can be read without it.
    WBASELIB::WLock m_ackLock;
    std::deque<IWBuffer*> m_ackBuffer;
    std::atomic<int32_t> m_nAckBytes{0};
    std::atomic<uint32_t> m_dwAckEntries{0};
    uint16_t m_wSendSeq = 0;
    int32_t m_nSendFailed = 0;
    std::atomic<bool> m_bSendWouldBlock{false};
    std::atomic<bool> m_bSendBlocked{false};
    std::atomic<uint32_t> m_dwLastBlockedLog{0};
    std::atomic<uint32_t> m_dwBlockedCount{0};
    std::atomic<uint32_t> m_dwAckLimit{kDefaultAckLimit};

    std::atomic<uint16_t> m_wLocalSessionID{0};
    std::atomic<uint16_t> m_wPeerSessionID{0};
    std::atomic<bool> m_bAccepted{false};
    std::atomic<uint32_t> m_dwState{SESSION_STATE_CLOSED};
    std::atomic<bool> m_bCloseReported{true};
    std::atomic<uint8_t> m_bSessionType{0};
    std::atomic<uint32_t> m_dwTcp{0};
    std::atomic<uint16_t> m_wApplicationID{0};
    std::atomic<uint8_t> m_bSecurityType{0};
    std::atomic<uint32_t> m_dwUdpListenSock{0};
    std::atomic<uint32_t> m_dwSock{0};
    std::atomic<uint64_t> m_qwRemote{0}; // IPv4 << 16 | port, so both change together
    std::atomic<uint64_t> m_qwRereqSource{0}; // where the last accepted UDP reconnect request came from
    std::atomic<uint32_t> m_dwRereqSock{0}; // the TCP connection of the last accepted reconnect request
    std::atomic<uint64_t> m_qwLocal{0};
    std::atomic<uint64_t> m_qwUserData1{0};
    std::atomic<uint64_t> m_qwUserData2{0};

    std::atomic<uint32_t> m_dwDisconnectTime{0};
    std::atomic<uint32_t> m_dwLastSendTime{0};
    std::atomic<uint32_t> m_dwLastRecvTime{0};
    std::atomic<uint32_t> m_dwEstablishedTime{0};
    std::atomic<bool> m_bFirstDataReceived{false};
    std::atomic<bool> m_bAppClosed{false};
    std::atomic<uint32_t> m_dwPreCloseTime{0};
    std::atomic<int32_t> m_nUnackedRecv{0};
    std::atomic<uint32_t> m_dwLastAckSentTime{0};
    std::atomic<uint16_t> m_wLastRecvSeq{0xFFFF};
    std::atomic<uint16_t> m_wPeerLastRecvSeq{0};
    // A gap was seen on this connection: nothing more is taken from it until it is replaced.
    std::atomic<bool> m_bStreamBroken{false};

    std::atomic<uint32_t> m_dwSessionTimeout{kDefaultTimeoutMs};
    std::atomic<uint32_t> m_dwReconnectPeriod{0};
    std::atomic<uint32_t> m_dwLastHeartbeatAck{0};
    std::atomic<bool> m_bFastHeartbeat{false};
    int32_t m_nCheckTimer = -1;
    int32_t m_nHeartbeatTimer = -1;
    int32_t m_nHeartbeatAckTimer = -1;

    // KCP lock (recursive): the KCP state, its receive buffer and its update times. The state
    // pointer and the pending bytes are also readable without it (the send gate, HasKcp).
    WBASELIB::WLock m_kcpLock;
    std::atomic<sessionlayer::CKcp*> m_pKcp{nullptr};
    // Where the state is counted while it lives (the context may be gone when it is released).
    CKcpStateTally* m_pKcpTally = nullptr; // under m_kcpLock
    std::atomic<uint32_t> m_dwKcpPendingBytes{0};
    std::atomic<bool> m_bKcpQueueFull{false}; // the state's send queue refuses messages
    std::atomic<uint32_t> m_dwKcpLastUpdate{0};
    uint32_t m_dwKcpNextUpdate = 0;
    static constexpr size_t kKcpRecvBufferSize = 65536;
    std::unique_ptr<char[]> m_kcpRecvBuffer; // under m_kcpLock; made with the first KCP state

    std::atomic<uint32_t> m_dwStatStart{0};
    std::atomic<uint64_t> m_qwRecvBytes{0};
    std::atomic<uint32_t> m_dwRecvPackets{0};
    std::atomic<uint64_t> m_qwSentBytes{0};
    std::atomic<uint32_t> m_dwSentPackets{0};
};
