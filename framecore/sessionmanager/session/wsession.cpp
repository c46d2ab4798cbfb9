/*
 * Carries a session through its life: set-up, connecting or accepting, loss of the connection,
 * reconnecting, closing and the return to a blank object. Control usually enters from the manager,
 * a socket event or a dialer callback, passes through SetState, which also switches the timers,
 * and ends in PostSessionEvent, which queues a record and then wakes the application. Init has to
 * come first, because the config it stores supplies the network, the event records and the writer
 * of byes. Callers run on several threads, so single values are atomics, while small locks guard
 * the notify target, the dialer pointers and the ack buffer.
 */
#include "sessionmanager/session/wsession.h"

#include "sessionmanager/sessionlog.h"
#include "sessionmanager/session/wsessionutil.h"

#include "wbase/WClock.h"

#include <algorithm>

using sessionlayer::CCallOutScope;
using sessionlayer::DottedIP;
using sessionlayer::kLogTrace;

namespace {

// The highest protocol version this side speaks. A peer's version is capped by it: a peer with 5
// gives a session of version 3, a peer with 2 keeps it at 2.
constexpr uint8_t kMaxVersion = 3;

// The network component's option behind a session option; 0 when it is the session's own.
uint32_t SockOption(uint32_t dwOption)
{
    switch (dwOption)
    {
    case SESSION_OPT_SNDBUF:
        return WNET_SOCKOPT_SNDBUF;
    case SESSION_OPT_SEND_QUEUE:
        return WNET_SOCKOPT_SENDQUEUE_LIMIT;
    case SESSION_OPT_RCVBUF:
        return WNET_SOCKOPT_RCVBUF;
    case SESSION_OPT_RECV_QUEUE:
        return WNET_SOCKOPT_RECV_BUFSIZE;
    // SESSION_OPT_ACK_LIMIT and SESSION_OPT_TIMEOUT end here too. The 0 makes the callers skip the
    // socket, and the session answers these two from its own fields.
    default:
        return 0;
    }
}

} // namespace

// The three timer ids belong to the object, not to one conversation: they are taken once here,
// survive Reset and go back in the destructor. Arming them is left to SetState and the heartbeat
// code.
CWSession::CWSession()
{
    const uint32_t now = WBASELIB::GetMilliseconds();
    m_dwLastAckSentTime.store(now);
    m_dwStatStart.store(now);
    TimerManager* timers = TimerManager::GetInstance();
    m_nCheckTimer = timers->AllocTimer();
    m_nHeartbeatTimer = timers->AllocTimer();
    m_nHeartbeatAckTimer = timers->AllocTimer();
    // Called rather than relying on the field's default, because it also derives the reconnect
    // period: with session type 0 the default 60000 ms gives 180000 ms.
    SetSessionTimeout(kDefaultTimeoutMs);
}

CWSession::~CWSession()
{
    // Has to precede the freeing of the ids: it joins the dialers, whose callbacks point at this
    // object, and brings the state to CLOSED, which kills the check timer while its id is still
    // the session's own.
    Reset();
    TimerManager* timers = TimerManager::GetInstance();
    for (int32_t id : {m_nCheckTimer, m_nHeartbeatTimer, m_nHeartbeatAckTimer})
        if (id != -1)
            timers->FreeTimer(id);
}

// Only the config and the queue are required. A null notify leaves the stored one as it was, and
// the structures are copied, so the caller need not keep them.
bool CWSession::Init(CGlobalConfig* pConfig, CSessionEventQueue* pQueue, const WBASE_NOTIFY* pUdpSockNotify,
                     const WBASE_NOTIFY* pTcpSockNotify, const WBASE_NOTIFY* pTimerNotify)
{
    if (!pConfig || !pQueue)
        return false;
    m_pConfig.store(pConfig);
    m_pQueue.store(pQueue);
    if (pUdpSockNotify)
        m_udpSockNotify = *pUdpSockNotify;
    if (pTcpSockNotify)
        m_tcpSockNotify = *pTcpSockNotify;
    if (pTimerNotify)
        m_timerNotify.notify = *pTimerNotify;
    // The timer target carries the session ID as it is now, so SetLocalSessionID has to be called
    // before Init; a later change of ID would not reach the copy.
    m_timerNotify.extra = m_wLocalSessionID.load();
    // Reads kept for packets queued in place count, each with its whole buffer, against the same
    // bound as the data that may wait behind the queue's ring.
    m_reader.Init(pConfig->GetMemoryAllocator(), this, CSessionEventQueue::kOverflowMaxBytes);
    return true;
}

void CWSession::SetKcpFlushNotify(const WBASE_NOTIFY* pNotify)
{
    if (pNotify)
        m_kcpFlushNotify = *pNotify;
}

IWNetwork* CWSession::Network()
{
    // Null before Init and after Reset, so callers have to test the result. The pointer is loaded
    // once, as another thread may clear it between a test and a use.
    CGlobalConfig* config = m_pConfig.load();
    return config ? config->GetNetwork() : nullptr;
}

WBASE_NOTIFY CWSession::GetAppNotify()
{
    // Hands out a copy, so the lock is already free again when the caller delivers to the target.
    WBASELIB::WAutoLock guard(&m_notifyLock);
    return m_appNotify;
}

void CWSession::SetAppNotify(const WBASE_NOTIFY* pNotify)
{
    WBASELIB::WAutoLock guard(&m_notifyLock);
    // Null clears the target instead of being refused; PreClose, DetachAppNotify and Reset rely on
    // this.
    m_appNotify = pNotify ? *pNotify : WBASE_NOTIFY{};
}

const ServerAddrItem CWSession::GetCurrentAddr()
{
    WBASELIB::WAutoLock guard(&m_notifyLock);
    return m_currentAddr;
}

// ---------------------------------------------------------------------------------------------
// Events

bool CWSession::PostSessionEvent(uint32_t dwEvent)
{
    // Reports success although nothing is posted: the application has already closed the session,
    // and a false would make OnSessionClosed treat its CLOSED as still owed.
    if (m_bAppClosed.load())
        return true;
    CGlobalConfig* config = m_pConfig.load();
    SESSION_EVENT2* event = config ? config->AllocSessionEvent() : nullptr;
    // For a CLOSED event this false ends up in m_bCloseReported, so a later OnSessionClosed raises
    // the event again.
    if (!event)
        return false;
    event->dwEvent = dwEvent;
    event->wSessionID = m_wLocalSessionID.load();
    event->pUserData1 = m_qwUserData1.load();
    event->pUserData2 = m_qwUserData2.load();
    // A change of state is reported even when data fills the queue: the application must see
    // it, and a session makes only a few. SEND_READY repeats and a later one stands in for it.
    uint32_t count = 0;
    return PushEventCounted(event, true, &count, dwEvent != SESSION_EVENT_SEND_READY);
}

bool CWSession::PushEvent(SESSION_EVENT2* pEvent)
{
    uint32_t count = 0;
    return PushEventCounted(pEvent, true, &count);
}

// Takes over the event whatever the outcome: a successful push gives it to the queue, and a
// refused one is returned to the config here. Callers must not touch it afterwards.
bool CWSession::PushEventCounted(SESSION_EVENT2* pEvent, bool bLogRefusal, uint32_t* pCount, bool bPastCapacity)
{
    *pCount = 0;
    CGlobalConfig* config = m_pConfig.load();
    CSessionEventQueue* queue = m_pQueue.load();
    // Read before the push, because afterwards the consumer may already have taken and freed the
    // event.
    const uint32_t code = pEvent->dwEvent;
    // PreClose detaches the queue while the session may still be draining, so events can arrive
    // here with nowhere to go.
    if (!queue)
    {
        SESSION_LOG(kLogTrace, "Failed to push event to null queue,sessionid = %d,event = %d.\n",
                    m_wLocalSessionID.load(), code);
        if (config)
            config->FreeSessionEvent(pEvent);
        return false;
    }
    if (!queue->Push(pEvent, pCount, bPastCapacity))
    {
        if (bLogRefusal)
            SESSION_LOG(kLogTrace, "Failed to push event to queue,sessionid = %d,event = %d,queue msg count = %d.\n",
                        m_wLocalSessionID.load(), code, queue->GetCount());
        *pCount = 0;
        if (config)
            config->FreeSessionEvent(pEvent);
        return false;
    }
    // With notify-once the application hears of the queue only when it stops being empty, and
    // of the data of one read once, when the read has been worked through.
    if (!config || !config->IsNotifyOnce())
        return NotifyAppEvent(code);
    // A count of 1 after the push means the queue was empty before it, so the consumer needs
    // waking. With a count of 2 or more an earlier wake-up already covers this event, and the push
    // succeeds without a new one.
    if (*pCount == 1 && !DeferWakeUpToReadEnd(code))
        return NotifyAppEvent(code);
    return true;
}

template <typename Deliver>
bool CWSession::CallOut(uint32_t dwEvent, Deliver deliver)
{
    // Captured by value with the event code, so a deferred notification carries the ID the session
    // had when it was raised.
    const uint16_t id = m_wLocalSessionID.load();
    // Under a lock the notification waits for the lock's release; its result is then known
    // only later, so an undelivered CLOSED is marked for the check timer to raise again. The
    // session outlives the call: only the manager thread frees it, after a grace period.
    const bool deferred = CCallOutScope::Defer([this, deliver, dwEvent, id] {
        if (!deliver(dwEvent, id) && dwEvent == SESSION_EVENT_CLOSED)
            m_bCloseReported.store(false);
    });
    // True means delivered or merely put off, so a caller under an open call-out scope cannot take
    // it as proof of delivery.
    return deferred || deliver(dwEvent, id);
}

bool CWSession::NotifySessionEvent(const WBASE_NOTIFY& notify, uint32_t dwEvent)
{
    // The target is copied into the callable here, unlike in NotifyAppEvent, which captures the
    // session and looks its target up at delivery.
    return CallOut(dwEvent, [notify](uint32_t code, uint16_t id) { return DeliverSessionNotify(notify, code, id); });
}

bool CWSession::NotifyAppEvent(uint32_t dwEvent)
{
    return CallOut(dwEvent, [this](uint32_t code, uint16_t id) { return DeliverAppNotify(code, id); });
}

bool CWSession::DeliverAppNotify(uint32_t dwEvent, uint16_t wSessionID)
{
    // The target is read and used under one hold of this mutex. After SetAppNotify and then
    // WaitAppNotify, a delivery has therefore either finished with the old target or will read the
    // new one; reading the target before locking would break that.
    std::lock_guard<std::recursive_mutex> delivering(m_appDeliverMutex);
    return DeliverSessionNotify(GetAppNotify(), dwEvent, wSessionID);
}

void CWSession::WaitAppNotify()
{
    // The thread delivering already owns the mutex and passes at once.
    std::lock_guard<std::recursive_mutex> wait(m_appDeliverMutex);
}

void CWSession::DetachAppNotify()
{
    // Cleared before the wait. The other way round, a delivery could start between the two steps
    // and still pick up the old target.
    SetAppNotify(nullptr);
    WaitAppNotify();
}

bool CWSession::DeliverSessionNotify(const WBASE_NOTIFY& notify, uint32_t dwEvent, uint16_t wSessionID)
{
    // The event code travels as a pointer-sized value. It is unsigned, so going through 64 bits
    // widens it without sign extension.
    void* code = reinterpret_cast<void*>(static_cast<intptr_t>(static_cast<int64_t>(dwEvent)));
    const bool ok = WBASELIB::DeliverNotify(notify, code, wSessionID);
    if (!ok)
        SESSION_LOG(kLogTrace, "Failed to notify session event,sessionid = %d,event = %d,\n", wSessionID, dwEvent);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// States

void CWSession::SetState(uint32_t dwState)
{
    // Keeps the timers in step with the state: the heartbeat belongs to CONNECTED, and the check
    // timer to every state but CLOSED. Setting the current state again does nothing, so a running
    // heartbeat is not restarted. The new state is stored last, after the timers have been
    // switched.
    const uint32_t old = m_dwState.load();
    if (old == dwState)
        return;
    if (old == SESSION_STATE_CONNECTED)
        StopHeartbeat();
    if (dwState == SESSION_STATE_CONNECTED)
        StartHeartbeat();
    // The check timer is left alone when it already runs, so a move such as CONNECTED to
    // RECONNECTING does not push its next tick back.
    if (dwState == SESSION_STATE_CLOSED)
        KillTimer(m_nCheckTimer);
    else if (!IsTimerSet(m_nCheckTimer))
        ArmTimer(m_nCheckTimer, TimerManager::MODE_PERIODIC, kCheckIntervalMs);
    m_dwState.store(dwState);
}

HRESULT CWSession::SetSessionTimeout(uint32_t dwTimeoutMs)
{
    // Values below the minimum are raised, not refused: 5000 becomes 15000.
    const uint32_t timeout = std::max(dwTimeoutMs, kMinTimeoutMs);
    m_dwSessionTimeout.store(timeout);
    // Unreliable version-3 sessions give up sooner: their peer resumes nothing.
    uint32_t period = (m_bSessionType.load() != 0 && m_bVersion.load() >= 3) ? timeout / 3 : timeout * 3;
    // For an unreliable version-3 session 60000 ms gives 20000 ms, while 15000 ms gives 5000 ms,
    // which is raised to 10000. Other sessions get three times the timeout, so 15000 ms gives
    // 45000 ms.
    m_dwReconnectPeriod.store(std::max(period, kMinReconnectPeriodMs));
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Connecting and accepting

bool CWSession::Connect(const char* szAddrLink, uint8_t bSessionType, uint16_t wDstApplicationID,
                        const WBASE_NOTIFY* pNotify, uint32_t dwUdpListenSock, bool bShareTcp)
{
    // Only a closed session may connect. False means that nothing was started or changed; after
    // true the outcome comes as an event, CREATED or CREATE_FAILED, even when the connector could
    // not be started.
    if (!szAddrLink || !pNotify || m_dwState.load() != SESSION_STATE_CLOSED)
        return false;
    // Holds until the peer's reply; TakeConnection then lowers it to the version both sides speak.
    m_bVersion.store(kMaxVersion);
    m_bSessionType.store(bSessionType);
    m_wApplicationID.store(wDstApplicationID);
    SetAppNotify(pNotify);
    m_dwUdpListenSock.store(dwUdpListenSock);
    m_bShareTcp.store(bShareTcp);
    m_bAccepted.store(false);
    // Has to come before the connector starts. Its callback can arrive at once on another thread,
    // and AdoptConnection turns a connection away when it finds the state CLOSED.
    SetState(SESSION_STATE_CONNECTING);

    ISessionDialerFactory* factory = m_pDialerFactory.load();
    SessionConnectRequest request{szAddrLink, &m_addrList, bSessionType, wDstApplicationID,
                                  m_wLocalSessionID.load(), dwUdpListenSock};
    ISessionDialer* connector = factory ? factory->StartConnector(m_pConfig.load(), this, request) : nullptr;
    if (!connector)
    {
        // Without a running connector no answer would ever come: report the failure now.
        SESSION_LOG(kLogTrace, "Start session connector failed,sessionid = %d.\n", m_wLocalSessionID.load());
        OnConnectFailed();
        return true;
    }
    WBASELIB::WAutoLock guard(&m_dialerLock);
    m_pConnector = connector;
    return true;
}

void CWSession::OnConnected(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bVersion,
                            uint8_t bSecurityType, uint16_t wPeerSessionID, uint32_t dwSock, uint32_t dwLocalIP,
                            uint16_t wLocalPort)
{
    TakeConnection(pItem, pSecurity, bVersion, bSecurityType, wPeerSessionID, dwSock, dwLocalIP, wLocalPort, nullptr);
}

void CWSession::OnConnectedWithStream(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bVersion,
                                      uint8_t bSecurityType, uint16_t wPeerSessionID, uint32_t dwSock,
                                      uint32_t dwLocalIP, uint16_t wLocalPort, WNET_EVENT* pRest, bool* pRelease)
{
    // The bytes are copied as they are read: the connector gives the event back.
    if (pRelease)
        *pRelease = true;
    TakeConnection(pItem, pSecurity, bVersion, bSecurityType, wPeerSessionID, dwSock, dwLocalIP, wLocalPort, pRest);
}

void CWSession::TakeConnection(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bVersion,
                               uint8_t bSecurityType, uint16_t wPeerSessionID, uint32_t dwSock, uint32_t dwLocalIP,
                               uint16_t wLocalPort, WNET_EVENT* pRest)
{
    if (!pItem || !AdoptConnection(pItem, pSecurity, bSecurityType, dwSock, dwLocalIP, wLocalPort))
        return;
    const bool tcp = pItem->wAddrType == SERVER_ADDR_TCP;
    // Stored before OnSessionEstablished, which hands the version to the packet reader and derives
    // the reconnect period from it.
    m_bVersion.store(std::min(bVersion, kMaxVersion));
    m_wPeerSessionID.store(wPeerSessionID);
    OnSessionEstablished();
    SESSION_LOG(kLogTrace,
                "Session Created,local sessionid = %d,peer sessionid = %d,sessiontype = %d,tcp = %d,bkcp = %d,\t\t "
                "sock = %d,LocalIP = %s,LocalPort = %d,RemoteIP = %s,RemotePort = %d.\n",
                m_wLocalSessionID.load(), wPeerSessionID, m_bSessionType.load(), tcp ? 1 : 0, HasKcp() ? 1 : 0, dwSock,
                DottedIP(dwLocalIP).text, wLocalPort, DottedIP(pItem->dwIP).text, pItem->wPort);
    // Posted after the state became CONNECTED, so an application that reacts at once finds the
    // session established.
    PostSessionEvent(SESSION_EVENT_CREATED);
    // The socket's events reach the session only from here on: the bytes that came with the
    // reply go first, and the application hears of the session before of its data.
    TakeStreamRest(dwSock, tcp, pRest);
    RegisterSockNotify(dwSock, tcp);
}

bool CWSession::AdoptConnection(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bSecurityType,
                                uint32_t dwSock, uint32_t dwLocalIP, uint16_t wLocalPort)
{
    // Transport and socket are stored even before the check for a closed session, because
    // CloseSessionSocket reads both to find what to close and how.
    m_dwTcp.store(pItem->wAddrType == SERVER_ADDR_TCP ? 1 : 0);
    m_dwSock.store(dwSock);
    if (m_dwState.load() == SESSION_STATE_CLOSED)
    {
        // The security object is this method's from the call on: it is either freed here or
        // becomes the session's.
        FreeSessionSecurity(pSecurity);
        CloseSessionSocket();
        return false;
    }
    // The exchange puts the new object in place before the old one is freed, so the member never
    // points at a freed object.
    FreeSessionSecurity(m_pSecurity.exchange(pSecurity));
    m_bSecurityType.store(bSecurityType);
    SetRemote(pItem->dwIP, pItem->wPort);
    SetLocal(dwLocalIP, wLocalPort);
    WBASELIB::WAutoLock guard(&m_notifyLock);
    m_currentAddr = *pItem;
    return true;
}

void CWSession::OnConnectFailed()
{
    // The state changes before the event goes out, so the application sees CLOSED when it handles
    // CREATE_FAILED and may call Connect again.
    SetState(SESSION_STATE_CLOSED);
    PostSessionEvent(SESSION_EVENT_CREATE_FAILED);
}

bool CWSession::Accept(uint16_t wPeerSessionID, uint8_t bPeerVersion, uint8_t bSessionType, uint8_t bSecurityType,
                       const WBASE_NOTIFY* pNotify, bool bTcp, uint32_t dwSock, uint32_t dwLocalIP,
                       uint16_t wLocalPort, uint32_t dwRemoteIP, uint16_t wRemotePort, uint16_t wApplicationID)
{
    if (!pNotify || !m_pConfig.load() || m_dwState.load() != SESSION_STATE_CLOSED)
        return false;
    // Obtained before any field is changed, so a security type without an object leaves the
    // session closed and untouched.
    ISessionSecurity* security = GetSessionSecurity(bSecurityType);
    if (!security)
        return false;
    m_bVersion.store(std::min(bPeerVersion, kMaxVersion));
    m_wPeerSessionID.store(wPeerSessionID);
    m_bSessionType.store(bSessionType);
    m_bSecurityType.store(bSecurityType);
    FreeSessionSecurity(m_pSecurity.exchange(security));
    SetAppNotify(pNotify);
    m_wApplicationID.store(wApplicationID);
    m_bAccepted.store(true);
    m_dwSock.store(dwSock);
    m_dwTcp.store(bTcp ? 1 : 0);
    SetRemote(dwRemoteIP, wRemotePort);
    SetLocal(dwLocalIP, wLocalPort);
    {
        WBASELIB::WAutoLock guard(&m_notifyLock);
        // TCP wins over the session type. Over UDP, type 1 is a plain datagram session and any
        // other type is recorded as KCP. The address kept for an accepted session is the local end
        // the peer reached, not the peer's own.
        const uint16_t type = bTcp ? SERVER_ADDR_TCP : (bSessionType == 1 ? SERVER_ADDR_UDP : SERVER_ADDR_KCP);
        m_currentAddr = ServerAddrItem{dwLocalIP, wLocalPort, type};
    }
    // A UDP socket is not registered here, since an accepted one belongs to the listen manager, as
    // CloseSessionSocket also assumes.
    if (bTcp)
    {
        SetSockUserValue(dwSock);
        // The accepted socket reported to the manager's worker until now; from here its data
        // takes the session's own path.
        RegisterSockNotify(dwSock, true);
    }
    // Unlike TakeConnection, accepting posts no CREATED event; the caller learns of success from
    // the return value.
    OnSessionEstablished();
    const WBASE_NOTIFY notify = GetAppNotify();
    SESSION_LOG(kLogTrace,
                "Accept Session,sessiontype = %d,local sessionid = %d,peer sessionid = %d,tcp = %d,\t\t bkcp = %d,"
                "sock = %d,LocalIP = %s,LocalPort = %d,dwRemoteIP = %s,dwRemotePort = %d\t\t ,AppID = %d,"
                "Notify ThreadID = %d,ThreadMsg = %d.\n",
                bSessionType, m_wLocalSessionID.load(), wPeerSessionID, bTcp ? 1 : 0, HasKcp() ? 1 : 0, dwSock,
                DottedIP(dwLocalIP).text, wLocalPort, DottedIP(dwRemoteIP).text, wRemotePort, wApplicationID,
                notify.nThreadID, notify.nThreadMsg);
    return true;
}

void CWSession::OnSessionEstablished()
{
    const uint32_t now = WBASELIB::GetMilliseconds();
    // Arms the reporting of the next close. While this flag is true and the state is CLOSED,
    // OnSessionClosed stays silent.
    m_bCloseReported.store(false);
    m_dwLastRecvTime.store(now);
    m_dwEstablishedTime.store(now);
    m_bStreamBroken.store(false);
    m_reader.SetVersion(m_bVersion.load());
    // The period follows the session type and version now known.
    SetSessionTimeout(m_dwSessionTimeout.load());
    // Done before the state becomes CONNECTED, so a thread that sees the new state does not find
    // the KCP set-up still to come.
    SetupKcp();
    SetState(SESSION_STATE_CONNECTED);
}

void CWSession::RegisterSockNotify(uint32_t dwSock, bool bTcp)
{
    IWNetwork* network = Network();
    if (!network || !dwSock)
        return;
    // The network is given the address of a member, so the structures that Init filled have to be
    // in place before a socket is registered.
    if (bTcp)
        network->SetSockNotify(dwSock, &m_tcpSockNotify);
    else
        network->SetUdpSockNotify(dwSock, &m_udpSockNotify);
}

void CWSession::SetSockUserValue(uint32_t dwSock)
{
    if (IWNetwork* network = Network())
        network->SetSockUserData(dwSock, reinterpret_cast<void*>(static_cast<uintptr_t>(m_wLocalSessionID.load())));
}

// ---------------------------------------------------------------------------------------------
// Losing the connection

void CWSession::OnUdpSockClosed(uint32_t dwSock)
{
    // Forgetting the shared socket keeps a later reconnect request from naming one that is gone.
    if (dwSock != 0 && dwSock == m_dwUdpListenSock.load())
        m_dwUdpListenSock.store(0);
    if (dwSock != 0 && dwSock == m_dwSock.load() && !IsTcp())
    {
        // Cleared first, as the socket is already closed: CloseSessionSocket, called by
        // OnDisconnect, then finds 0 and does not close it a second time.
        m_dwSock.store(0);
        SESSION_LOG(kLogTrace, "Udp sock closed,so session disconnect,sessionid = %d,sock = %d,\n",
                    m_wLocalSessionID.load(), dwSock);
        OnDisconnect();
    }
}

void CWSession::OnTcpSockClosed(uint32_t dwSock)
{
    if (dwSock != 0)
    {
        uint32_t pending = dwSock;
        // Clears the pending reconnect socket only if it is the one that closed. With 7 pending,
        // the close of 5 fails the comparison and 7 stays.
        m_dwRereqSock.compare_exchange_strong(pending, 0);
    }
    // A late close of a connection that has since been replaced does not match the current socket
    // and leaves the session alone.
    if (dwSock != 0 && dwSock == m_dwSock.load() && IsTcp())
    {
        m_dwSock.store(0);
        SESSION_LOG(kLogTrace, "tcp sock closed,so session disconnect,sessionid = %d,sock = %d,\n",
                    m_wLocalSessionID.load(), dwSock);
        OnDisconnect();
    }
}

void CWSession::OnDisconnect()
{
    const uint32_t state = m_dwState.load();
    // Recovery is already under way: a second report of the same loss must not start another
    // reconnector or post RECONNECTING twice.
    if (state == SESSION_STATE_WAIT_RECONNECT || state == SESSION_STATE_RECONNECTING)
        return;
    CloseSessionSocket();
    if (state == SESSION_STATE_CLOSED)
        return;
    const uint16_t id = m_wLocalSessionID.load();
    SESSION_LOG(kLogTrace, "Session Disconnect,so reconnect session,sessionid = %d.\n", id);
    // Drops a half-read packet; its rest will not come on the new connection, whose first bytes
    // would otherwise be taken for it.
    m_reader.Reset();
    m_bStreamBroken.store(false);
    if (m_bSessionType.load() == 0 && IsTcp())
    {
        // Nothing unacknowledged is known to have arrived: every buffered packet goes out again
        // on the next connection, and new data queues behind it instead of overtaking it.
        WBASELIB::WAutoLock sendGuard(&m_sendLock);
        WBASELIB::WAutoLock guard(&m_ackLock);
        // The count covers the whole buffer: with four packets still unacknowledged it becomes 4.
        // Both locks are taken in the fixed order, send lock before ack lock.
        m_nSendFailed = static_cast<int32_t>(m_ackBuffer.size());
    }
    m_dwDisconnectTime.store(WBASELIB::GetMilliseconds());
    // Only the connecting side dials again. The accepting side keeps the session and waits for its
    // peer to come back.
    if (m_bAccepted.load())
    {
        SetState(SESSION_STATE_WAIT_RECONNECT);
        PostSessionEvent(SESSION_EVENT_RECONNECTING);
        return;
    }
    // Takes earlier helpers out, so the pointer set at the end does not overwrite a reconnector
    // that still has to be joined.
    StopDialers();
    SetState(SESSION_STATE_RECONNECTING);
    // Posted before the reconnector starts, so that its success can never be reported first.
    PostSessionEvent(SESSION_EVENT_RECONNECTING);
    SessionReconnectRequest request{};
    request.addr = GetCurrentAddr();
    request.bSessionType = m_bSessionType.load();
    request.wApplicationID = m_wApplicationID.load();
    request.wLocalSessionID = id;
    request.wPeerSessionID = m_wPeerSessionID.load();
    request.bVersion = m_bVersion.load();
    request.bSecurityType = m_bSecurityType.load();
    // Tells the peer how far this side has received, so that it can resume behind that packet.
    request.wLastRecvSeq = m_wLastRecvSeq.load();
    request.dwReconnectPeriodMs = m_dwReconnectPeriod.load();
    request.dwUdpListenSock = m_dwUdpListenSock.load();
    ISessionDialerFactory* factory = m_pDialerFactory.load();
    ISessionDialer* reconnector = factory ? factory->StartReconnector(m_pConfig.load(), this, request) : nullptr;
    // No callback would ever end the RECONNECTING state without a running helper, so the session
    // is closed now.
    if (!reconnector)
    {
        SESSION_LOG(kLogTrace, "Start session reconnector failed,sessionid = %d.\n", id);
        OnSessionClosed();
        return;
    }
    WBASELIB::WAutoLock guard(&m_dialerLock);
    m_pReconnector = reconnector;
}

void CWSession::OnReconnectFailed() { OnSessionClosed(); }

void CWSession::OnSessionClosed()
{
    // Opened before the lock: the CLOSED notification goes out once the lock is released.
    CCallOutScope callOuts;
    // One CLOSED per closing even when a bye and a time-out race.
    WBASELIB::WAutoLock guard(&m_notifyLock);
    // Both parts are needed. A session that is CLOSED but whose event did not get through passes
    // this test, so a further call skips the state change and posts CLOSED again.
    if (m_dwState.load() == SESSION_STATE_CLOSED && m_bCloseReported.load())
        return;
    SetState(SESSION_STATE_CLOSED);
    // False when the event could not be allocated, queued or announced. A put-off notification
    // counts as reported for now, and CallOut withdraws the mark if it fails later.
    m_bCloseReported.store(PostSessionEvent(SESSION_EVENT_CLOSED));
}

// ---------------------------------------------------------------------------------------------
// Closing

void CWSession::CloseSessionSocket()
{
    // Exchanging with 0 gives the socket to exactly one of several racing callers; the others read
    // 0 and leave.
    const uint32_t sock = m_dwSock.exchange(0);
    if (!sock)
        return;
    IWNetwork* network = Network();
    const bool tcp = IsTcp();
    if (network)
    {
        if (tcp)
            network->CloseTcpSock(sock);
        else if (!m_bAccepted.load() && sock != m_dwUdpListenSock.load())
            network->CloseUdpSock(sock); // an accepted or shared socket is the listen manager's
    }
    SESSION_LOG(kLogTrace, "Close Session Socket,sessionid = %d,sock = %d,tcp = %d.\n", m_wLocalSessionID.load(),
                sock, tcp ? 1 : 0);
}

void CWSession::ClosePendingReconnectSocket()
{
    const uint32_t sock = m_dwRereqSock.exchange(0);
    if (!sock)
        return;
    if (IWNetwork* network = Network())
        network->CloseTcpSock(sock);
    SESSION_LOG(kLogTrace, "Close pending reconnect socket,sessionid = %d,sock = %d.\n", m_wLocalSessionID.load(),
                sock);
}

void CWSession::SendBye()
{
    const uint32_t sock = m_dwSock.load();
    CGlobalConfig* config = m_pConfig.load();
    if (m_dwState.load() != SESSION_STATE_CLOSED && sock && config)
    {
        const bool tcp = IsTcp();
        // Datagrams get lost: three byes give the peer a fair chance to hear one.
        const int times = tcp ? 1 : 3;
        for (int i = 0; i < times; ++i)
            config->GetMsgWriter().WriteSessionBye(m_wPeerSessionID.load(), m_bVersion.load(), sock, tcp, RemoteIP(),
                                                   RemotePort());
        SESSION_LOG(kLogTrace, "Send Session Bye,sessionid = %d,dstsessionid = %d.\n", m_wLocalSessionID.load(),
                    m_wPeerSessionID.load());
    }
    // Set before the state changes: a racing OnSessionClosed that finds CLOSED also finds it
    // reported, so a close from this side brings no CLOSED event.
    m_bCloseReported.store(true);
    SetState(SESSION_STATE_CLOSED);
    // Closed only after the byes were written, as they need the socket.
    CloseSessionSocket();
}

void CWSession::QuitDialers()
{
    // Only asks the helpers to finish, without waiting. The pointers stay in place, so that
    // StopDialers can still join and delete them.
    WBASELIB::WAutoLock guard(&m_dialerLock);
    if (m_pReconnector)
        m_pReconnector->PostQuit();
    if (m_pConnector)
        m_pConnector->PostQuit();
}

void CWSession::StopDialers(bool bJoinNow)
{
    ISessionDialer* reconnector = nullptr;
    ISessionDialer* connector = nullptr;
    {
        // Swapped out under the lock, so two concurrent callers cannot both join and delete the
        // same helper.
        WBASELIB::WAutoLock guard(&m_dialerLock);
        std::swap(reconnector, m_pReconnector);
        std::swap(connector, m_pConnector);
    }
    for (ISessionDialer* dialer : {reconnector, connector})
    {
        if (!dialer)
            continue;
        // Joined outside every lock: a helper's last callback may still be running and may
        // wait for the lock its joiner holds. Taken out of the session, it no longer gets
        // the session's replies; its callbacks still find the session, which is freed only
        // after a grace period (or, by Reset, once the join is done).
        dialer->PostQuit();
        auto join = [dialer] {
            dialer->Stop();
            delete dialer;
        };
        if (bJoinNow || !CCallOutScope::Defer(join))
            join();
    }
}

bool CWSession::PreClose()
{
    QuitDialers();
    // From here PushEventCounted finds no queue and returns events to the config, even while the
    // session still drains.
    m_pQueue.store(nullptr);
    int32_t unsent = 0;
    {
        WBASELIB::WAutoLock guard(&m_ackLock);
        unsent = m_nSendFailed;
    }
    // Only packets still to be written hold the close up; those already written and merely
    // unacknowledged do not. With three unsent packets on a live reliable TCP session the answer
    // is false, with none the bye goes out at once.
    if (IsTcp() && m_bSessionType.load() == 0 && m_dwState.load() != SESSION_STATE_CLOSED && unsent > 0)
    {
        // The first call records the start of the draining and cuts the application off. Further
        // calls leave that time alone and just answer again, so the close can be retried until it
        // returns true.
        if (!m_bAppClosed.load())
        {
            m_dwPreCloseTime.store(WBASELIB::GetMilliseconds());
            m_bCloseReported.store(true);
            SetAppNotify(nullptr);
            m_bAppClosed.store(true);
            SESSION_LOG(kLogTrace, "Pre close reliable session, sessionid = %d, sock = %d, ackbuffer size = %d.\n",
                        m_wLocalSessionID.load(), m_dwSock.load(), GetAckBufferBytes());
        }
        return false;
    }
    SendBye();
    return true;
}

void CWSession::Reset()
{
    // Joined here whatever the caller holds: the object goes back to the pool next.
    StopDialers(true);
    // Runs while config, transport, peer address and the accepted flag are still set: the bye
    // needs the first three, and closing the socket needs the flag to tell whether a UDP socket is
    // the session's own.
    SendBye();
    ClosePendingReconnectSocket();
    ReleaseAckBuffer();
    m_addrList.clear();
    m_reader.Reset();
    FreeSessionSecurity(m_pSecurity.exchange(nullptr));
    // Cleared only after the steps above that reach the network through it; from here Network
    // returns null.
    m_pConfig.store(nullptr);
    m_pQueue.store(nullptr);
    m_bSendWouldBlock.store(false);
    m_bSendBlocked.store(false);
    m_dwLastBlockedLog.store(0);
    m_dwBlockedCount.store(0);
    m_wPeerSessionID.store(0);
    m_bAccepted.store(false);
    m_dwUdpListenSock.store(0);
    m_bShareTcp.store(false);
    m_bSessionType.store(0);
    m_dwTcp.store(0);
    m_wApplicationID.store(0);
    m_bSecurityType.store(0);
    m_qwRemote.store(0);
    m_qwRereqSource.store(0);
    m_qwLocal.store(0);
    m_qwUserData1.store(0);
    m_qwUserData2.store(0);
    m_bFirstDataReceived.store(false);
    m_bAppClosed.store(false);
    m_dwPreCloseTime.store(0);
    m_nUnackedRecv.store(0);
    m_wPeerLastRecvSeq.store(0);
    // In 16 bits 0xFFFF is the number just before 0, so it stands for nothing received yet,
    // whereas 0 would say that packet 0 had arrived.
    m_wLastRecvSeq.store(0xFFFF);
    m_bStreamBroken.store(false);
    m_qwRecvBytes.store(0);
    m_dwRecvPackets.store(0);
    m_qwSentBytes.store(0);
    m_dwSentPackets.store(0);
    // Stored directly, so the reconnect period keeps its old value until OnSessionEstablished
    // derives it anew for the next conversation.
    m_dwSessionTimeout.store(kDefaultTimeoutMs);
    m_dwAckLimit.store(kDefaultAckLimit);
    ReleaseKcp();
    SetAppNotify(nullptr);
    m_udpSockNotify = WBASE_NOTIFY{};
    m_tcpSockNotify = WBASE_NOTIFY{};
    WBASELIB::WAutoLock guard(&m_notifyLock);
    m_currentAddr = ServerAddrItem{};
}

// ---------------------------------------------------------------------------------------------
// Settings

HRESULT CWSession::GetSessionInfo(SESSION_INFO* pInfo)
{
    // While a reliable session drains after PreClose the object still lives, but to the
    // application it is gone; the other settings calls refuse in the same way.
    if (m_bAppClosed.load())
        return E_FAIL;
    if (!pInfo)
        return E_POINTER;
    pInfo->dwSessionType = m_bSessionType.load();
    pInfo->dwTcp = m_dwTcp.load();
    pInfo->dwLocalIP = LocalIP();
    pInfo->wLocalPort = LocalPort();
    pInfo->dwRemoteIP = RemoteIP();
    pInfo->wRemotePort = RemotePort();
    pInfo->dwState = m_dwState.load();
    return S_OK;
}

HRESULT CWSession::SetSessionNotify(const WBASE_NOTIFY* pNotify)
{
    if (m_bAppClosed.load())
        return E_FAIL;
    if (!pNotify)
        return E_POINTER;
    // Does not wait for a delivery to the old target that is already under way; WaitAppNotify
    // exists for an owner that wants to free it.
    SetAppNotify(pNotify);
    SESSION_LOG(kLogTrace, "Set Session Notify,sessionid = %d,ThreadID = %d,ThreadMsg = %d.\n",
                m_wLocalSessionID.load(), pNotify->nThreadID, pNotify->nThreadMsg);
    return S_OK;
}

HRESULT CWSession::SetSessionUserData(uint64_t qwUserData1, uint64_t qwUserData2)
{
    if (m_bAppClosed.load())
        return E_FAIL;
    // PostSessionEvent copies both values into each event, so records already queued keep the
    // earlier ones.
    m_qwUserData1.store(qwUserData1);
    m_qwUserData2.store(qwUserData2);
    return S_OK;
}

bool CWSession::GetSessionUserData(uint64_t* pUserData1, uint64_t* pUserData2)
{
    // The outputs are left untouched on false. On success either pointer may be null when that
    // value is not wanted.
    if (m_bAppClosed.load())
        return false;
    if (pUserData1)
        *pUserData1 = m_qwUserData1.load();
    if (pUserData2)
        *pUserData2 = m_qwUserData2.load();
    return true;
}

// Past the first two checks the answer is S_OK even when nothing was applied: an unknown option, a
// size other than 4 or a missing socket is passed over. Socket options go to the current socket
// and are not remembered here for the next connection.
HRESULT CWSession::SetSessionOption(uint32_t dwOption, const uint32_t* pValue, uint32_t dwSize)
{
    if (m_bAppClosed.load())
        return E_FAIL;
    if (!pValue)
        return E_INVALIDARG;
    if (dwOption == SESSION_OPT_ACK_LIMIT)
    {
        if (dwSize == 4)
            m_dwAckLimit.store(*pValue);
        return S_OK;
    }
    if (dwOption == SESSION_OPT_TIMEOUT)
    {
        // Goes through the setter, so the minimum applies and the reconnect period follows the new
        // timeout.
        if (dwSize == 4)
            SetSessionTimeout(*pValue);
        return S_OK;
    }
    const uint32_t option = SockOption(dwOption);
    const uint32_t sock = m_dwSock.load();
    IWNetwork* network = Network();
    // Every option is a 32-bit value: a shorter one is not read past its end.
    if (option && sock && network && dwSize == 4)
    {
        // The network call takes a writable pointer, so it gets a copy and the caller's value
        // stays const.
        uint32_t value = *pValue;
        int length = 4;
        if (IsTcp())
            network->SetSockOpt(sock, option, &value, &length);
        else
            network->SetUdpSockOpt(sock, option, &value, &length);
    }
    return S_OK;
}

HRESULT CWSession::GetSessionOption(uint32_t dwOption, uint32_t* pValue, uint32_t* pSize)
{
    if (m_bAppClosed.load())
        return E_FAIL;
    if (!pValue || !pSize)
    {
        // A call without a value buffer still learns the size it needs, although the result is
        // E_INVALIDARG.
        if (pSize)
            *pSize = 4;
        return E_INVALIDARG;
    }
    const uint32_t option = SockOption(dwOption);
    const uint32_t sock = m_dwSock.load();
    IWNetwork* network = Network();
    // A larger buffer is accepted for socket options, and the size is then cut to the 4 bytes in
    // use.
    if (option && sock && network && *pSize >= 4)
    {
        int length = 4;
        if (IsTcp())
            network->GetSockOpt(sock, option, pValue, &length);
        else
            network->GetUdpSockOpt(sock, option, pValue, &length);
        *pSize = 4;
    }
    // The session's own options need a size of exactly 4. They map to no socket option, so the
    // branch above has not adjusted the size for them.
    if (*pSize == 4 && dwOption == SESSION_OPT_ACK_LIMIT)
        *pValue = m_dwAckLimit.load();
    if (*pSize == 4 && dwOption == SESSION_OPT_TIMEOUT)
        *pValue = m_dwSessionTimeout.load();
    return S_OK;
}
