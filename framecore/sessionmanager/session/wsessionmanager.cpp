#include "sessionmanager/session/wsessionmanager.h"

#include "sessionmanager/sessionlog.h"
#include "sessionmanager/security/securitysettings.h"
#include "sessionmanager/timers/timermanager.h"
#include "sessionmanager/session/wsession.h"

#include "wbase/WClock.h"
#include "wbase/WSysUtil.h"

#include <algorithm>
#include <new>
#include <vector>

using sessionlayer::kLogTrace;

namespace {

constexpr uint32_t kUdpAcceptCheckMs = 15000;
constexpr uint32_t kListenRestoreMs = 10000;
constexpr uint32_t kKcpTurnMs = 10;
// A closed session stays allocated this long, so that late network events and timers that
// still name it find nothing instead of a reused object.
constexpr uint32_t kClosedSessionGraceMs = 15000;

// The session timer thread is process-wide; it ends when the last started component stops, so
// one component's Stop never takes the timers of another that still runs.
std::atomic<int> g_nStartedManagers{0};

// Milliseconds until `interval` has passed since `since` (0 once it has).
uint32_t Until(uint32_t now, uint32_t since, uint32_t interval)
{
    const uint32_t passed = now - since;
    return passed >= interval ? 0 : interval - passed;
}

} // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CWSessionManager::CreateInstance(IUnknown* outer, IUnknown* framework,
                                                                      HRESULT* hr)
{
    if (!hr)
        return nullptr;
    auto* object = new (std::nothrow) CWSessionManager(outer, framework, hr);
    if (!object)
    {
        *hr = E_OUTOFMEMORY;
        return nullptr;
    }
    if (FAILED(*hr))
    {
        delete object;
        return nullptr;
    }
    return static_cast<FRAMEWORKSDK::CFrameUnknown*>(object);
}

CWSessionManager::CWSessionManager(IUnknown* outer, IUnknown* framework, HRESULT* hr)
    : CFrameUnknown("SessionManager", outer, framework)
{
    if (!framework || !hr)
    {
        if (hr)
            *hr = E_POINTER;
        return;
    }
    *hr = S_OK;
    // Sockets, threads and pooled events of this component must be gone before the framework
    // releases the network and the pools, also when the application never stops it.
    JoinFrameExit();
    SESSION_LOG(kLogTrace, "SessionManager Construction,this = %p.\n", static_cast<void*>(this));
}

void CWSessionManager::OnFrameExit() { Stop(); }

CWSessionManager::~CWSessionManager()
{
    Stop();
    SESSION_LOG(kLogTrace, "SessionManager Destruction,this = %p.\n", static_cast<void*>(this));
}

HRESULT CWSessionManager::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_ISessionManager)
        return GetInterface(static_cast<ISessionManager*>(this), out);
    if (iid == IID_ISessionManager2)
        return GetInterface(static_cast<ISessionManager2*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CWSessionManager::Start(bool bNotifyOnce)
{
    WBASELIB::WAutoLock guard(&m_startLock);
    if (IsStarted())
        return S_OK;
    const HRESULT hr = m_config.Init(GetFramework(), bNotifyOnce);
    if (FAILED(hr))
        return hr;
    ApplySessionSecuritySettings(GetFramework());
    SetSourceLimits(ReadSessionSourceLimits(GetFramework()));
    m_reconnectRate.Clear();
    m_thread.UsePool(&m_config.GetMsgPool());
    WBASE_NOTIFY recheck{};
    m_thread.GetTimerNotify(&recheck, WM_SESSION_RECHECK);
    m_config.GetKcpStates().SetWake(recheck);
    // The flush thread and its notify come first, so that every session the workers may
    // accept finds them in place.
    if (!m_kcpFlush.Start())
    {
        m_config.Release();
        return E_FAIL;
    }
    m_kcpFlushNotify = m_kcpFlush.MakeFlushNotify();
    if (!m_workers.Start(m_config.GetNetwork(), this, &m_config.GetMsgPool()))
    {
        m_kcpFlush.Stop();
        m_config.Release();
        return E_FAIL;
    }
    m_appManager.Init();
    m_rawApps.Init(m_config.GetNetwork(), &m_config.GetMsgPool());
    m_listenManager.Init(m_config.GetNetwork(), GetFramework());
    if (!m_thread.Start())
    {
        m_appManager.Clear();
        m_rawApps.Clear();
        m_workers.Stop();
        m_kcpFlush.Stop();
        m_config.Release();
        return E_FAIL;
    }
    g_nStartedManagers.fetch_add(1, std::memory_order_acq_rel);
    m_bStarted.store(true, std::memory_order_release);
    m_stopGate.Open();
    SESSION_LOG(kLogTrace, "SessionManager Started.\n");
    return S_OK;
}

void CWSessionManager::SetSourceLimits(const SessionSourceLimits& limits)
{
    m_dwUdpPendingPerSource.store(limits.dwUdpPendingPerSource);
    m_dwUdpPending.store(limits.dwUdpPending);
    m_dwReconnectPerSource.store(limits.dwReconnectPerSource);
}

HRESULT CWSessionManager::Stop()
{
    WBASELIB::WAutoLock guard(&m_startLock);
    const bool wasStarted = m_bStarted.exchange(false, std::memory_order_acq_rel);
    // A user's close (or notify change, or creation) still on its way holds a session outside
    // the table lock: it ends before anything is freed, and none is let in afterwards. Closed
    // again by the second Stop of a component that the framework's exit stopped already.
    m_stopGate.Close();
    // No flush request may be serviced while the sessions below are reset and pooled.
    m_kcpFlush.Stop();
    // The manager thread and the workers end before any session is freed: they run a
    // session's notifications and dialer joins after releasing the table lock, so a session
    // they took from the table must outlive their call. Stopped, they accept nothing more.
    m_thread.Stop();
    m_workers.Stop();
    FreeAllSessions();
    // A worker's notification may have closed a session after the manager thread freed the
    // closed ones on its way out; the pool below must not destroy one still in use.
    FreeClosedSessions();
    // Connections with a request still incomplete are among the accepted ones closed here.
    m_tcpFirstData.Clear();
    CloseAcceptedSocks();
    m_listenManager.RemoveAllListen();
    m_appManager.Clear();
    m_rawApps.Clear();
    m_queues.Clear();
    m_ids.Reset();
    m_config.Release();
    m_sessionPool.Clear();
    m_queues.ClearPool();
    if (wasStarted && g_nStartedManagers.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TimerManager::ReleaseInstance();
    SESSION_LOG(kLogTrace, "SessionManager Stoped.\n");
    return S_OK;
}

void CWSessionManager::FreeAllSessions()
{
    // Taken out under the lock, freed after it: freeing joins the sessions' dialer threads,
    // whose notifications may call back into this component and take the lock themselves.
    std::vector<CWSession*> sessions;
    m_tableLock.WriteLock();
    sessions.reserve(m_sessions.size());
    for (auto& [id, session] : m_sessions)
        sessions.push_back(session);
    m_sessions.clear();
    m_tableLock.WriteUnlock();
    for (CWSession* session : sessions)
        FreeSession(session);
    WBASELIB::WAutoLock accepts(&m_udpAcceptLock);
    m_udpAccepts.clear();
}

uint32_t CWSessionManager::ManagerThreadProc(CManagerThread& thread)
{
    uint32_t t15 = WBASELIB::GetMilliseconds();
    uint32_t t10 = t15;
    uint32_t tk = t15;
    while (!thread.IsQuitting())
    {
        WBASE_MSG msg{};
        // Asleep until a round is due or a message comes: a timer, or a recheck when a closed
        // session or a reliable-UDP state appears.
        const int got = thread.GetMessage(ManagerWaitMs(t15, t10, tk), &msg);
        if (got == WBASELIB::WThread::MSG_QUIT)
            break;
        if (got == WBASELIB::WThread::MSG_OK)
        {
            do
            {
                if (msg.nMsgID == WM_SESSION_TIMER)
                    OnSessionTimer(static_cast<uint16_t>(msg.nParam),
                                   static_cast<uint32_t>(reinterpret_cast<uintptr_t>(msg.pParam)));
            } while (thread.PeekMessage(&msg));
        }
        const uint32_t now = WBASELIB::GetMilliseconds();
        if (now - t15 >= kUdpAcceptCheckMs)
        {
            CheckUdpAcceptItems();
            CloseSilentTcpFirstData();
            t15 = now;
        }
        if (now - t10 >= kListenRestoreMs)
        {
            RestoreListens();
            t10 = now;
        }
        // A turn with no reliable-UDP state would find nothing to do.
        if (now - tk > kKcpTurnMs && m_config.GetKcpStates().Any())
        {
            UpdateKcpSessions();
            tk = now;
        }
        FreeExpiredClosedSessions(thread);
    }
    FreeClosedSessions();
    return 0;
}

uint32_t CWSessionManager::ManagerWaitMs(uint32_t t15, uint32_t t10, uint32_t tk)
{
    const uint32_t now = WBASELIB::GetMilliseconds();
    uint32_t wait = std::min(Until(now, t15, kUdpAcceptCheckMs), Until(now, t10, kListenRestoreMs));
    // The turn comes once more than kKcpTurnMs have passed.
    if (m_config.GetKcpStates().Any())
        wait = std::min(wait, Until(now, tk, kKcpTurnMs + 1));
    WBASELIB::WAutoLock guard(&m_closedLock);
    if (!m_closedSessions.empty())
        wait = std::min(wait, Until(now, m_closedSessions.front()->GetReleaseTime(), kClosedSessionGraceMs + 1));
    return wait;
}

void CWSessionManager::OnSessionTimer(uint16_t wSessionID, uint32_t dwTimerID)
{
    // A timer may end the session or start its reconnection: the notifications and the
    // dialer joins that raises run once the write lock is released.
    sessionlayer::CCallOutScope callOuts;
    m_tableLock.WriteLock();
    auto it = m_sessions.find(wSessionID);
    const bool found = it != m_sessions.end();
    if (found)
    {
        CWSession* session = it->second;
        // A finished session leaves the table only once its user has closed it; until then
        // the user may still read its state.
        if (!session->OnTimer(dwTimerID) && session->IsAppClosed())
        {
            m_sessions.erase(it);
            AppendClosedSession(session);
        }
    }
    m_tableLock.WriteUnlock();
    if (!found)
        SESSION_LOG(kLogTrace, "Can't find session %d when timer %d triggered.\n", wSessionID, dwTimerID);
}

// Read lock only: the sessions' KCP state has its own lock, and the network workers, which
// feed the same state, hold the read lock too.
void CWSessionManager::UpdateKcpSessions()
{
    sessionlayer::CCallOutScope callOuts;
    m_tableLock.ReadLock();
    for (auto& [id, session] : m_sessions)
        session->UpdateKcp();
    m_tableLock.ReadUnlock();
}

void CWSessionManager::FlushKcpSession(uint16_t wSessionID)
{
    WithSession(wSessionID, false, [](CWSession& session) {
        session.UpdateKcp();
        return S_OK;
    });
}

void CWSessionManager::RestoreListens() { m_listenManager.RestoreListen(); }

void CWSessionManager::AppendClosedSession(CWSession* pSession)
{
    bool first;
    {
        WBASELIB::WAutoLock guard(&m_closedLock);
        pSession->SetReleaseTime(WBASELIB::GetMilliseconds());
        first = m_closedSessions.empty();
        m_closedSessions.push_back(pSession);
    }
    // The manager thread may be asleep until a round that comes later than this one's freeing.
    if (first)
        m_thread.PostMessage(WM_SESSION_RECHECK, nullptr, 0);
}

void CWSessionManager::FreeExpiredClosedSessions(CManagerThread& thread)
{
    while (!thread.IsQuitting())
    {
        CWSession* expired = nullptr;
        {
            WBASELIB::WAutoLock guard(&m_closedLock);
            if (!m_closedSessions.empty() &&
                WBASELIB::GetMilliseconds() - m_closedSessions.front()->GetReleaseTime() > kClosedSessionGraceMs)
            {
                expired = m_closedSessions.front();
                m_closedSessions.pop_front();
            }
        }
        if (!expired)
            return;
        FreeSession(expired);
    }
}

void CWSessionManager::FreeClosedSessions()
{
    // Each one is freed outside the lock: freeing joins its dialers, whose last callbacks may
    // close other sessions and so append to the list.
    for (;;)
    {
        CWSession* session = nullptr;
        {
            WBASELIB::WAutoLock guard(&m_closedLock);
            if (m_closedSessions.empty())
                return;
            session = m_closedSessions.front();
            m_closedSessions.pop_front();
        }
        FreeSession(session);
    }
}

CWSession* CWSessionManager::AllocSession()
{
    const uint16_t id = m_ids.Alloc();
    if (id == 0)
        return nullptr;
    CWSession* session = m_sessionPool.Alloc();
    if (!session)
    {
        m_ids.Free(id);
        return nullptr;
    }
    session->SetLocalSessionID(id);
    session->SetKcpFlushNotify(&m_kcpFlushNotify);
    return session;
}

void CWSessionManager::BindSession(CWSession* pSession, CSessionEventQueue* pQueue)
{
    WBASE_NOTIFY tcpNotify{};
    WBASE_NOTIFY udpNotify{};
    WBASE_NOTIFY timerNotify{};
    m_workers.GetDirectTcpNotify(&tcpNotify);
    m_workers.GetDirectUdpNotify(&udpNotify);
    m_thread.GetTimerNotify(&timerNotify, WM_SESSION_TIMER);
    pSession->Init(&m_config, pQueue, &udpNotify, &tcpNotify, &timerNotify);
    pSession->SetDialerFactory(&m_dialerFactory);
}

void CWSessionManager::FreeSession(CWSession* pSession)
{
    if (!pSession)
        return;
    pSession->Reset();
    m_ids.Free(pSession->GetLocalSessionID());
    pSession->SetLocalSessionID(0);
    m_sessionPool.Free(pSession);
}

uint32_t CWSessionManager::AddUdpListen(uint32_t dwIP, uint16_t wPort) { return AddUdpListen(dwIP, wPort, true); }

// Before Start no listen can be opened: the id is 0, as for every failed creation.
uint32_t CWSessionManager::AddUdpListen(uint32_t dwIP, uint16_t wPort, bool bPersistent)
{
    if (!IsStarted())
        return 0;
    WBASE_NOTIFY notify{};
    // A listen carries the datagrams of every session accepted on it: they are taken on the
    // reading thread as a session's own socket's are.
    m_workers.GetDirectUdpNotify(&notify);
    return m_listenManager.AddUdpListen(dwIP, wPort, &notify, bPersistent ? 1 : 0);
}

HRESULT CWSessionManager::RemoveUdpListen(uint32_t dwListenID)
{
    if (!IsStarted())
        return E_POINTER;
    uint8_t persistent = 1;
    const uint32_t sock = m_listenManager.GetUdpListenSock(dwListenID, &persistent);
    // Sessions that borrowed a transient listen's socket lose it with the listen; a persistent
    // listen's sessions keep going until the socket itself reports its end.
    if (sock && !persistent)
    {
        sessionlayer::CCallOutScope callOuts;
        m_tableLock.WriteLock();
        for (auto& [id, session] : m_sessions)
            session->OnUdpSockClosed(sock);
        m_tableLock.WriteUnlock();
    }
    return m_listenManager.RemoveUdpListen(dwListenID);
}

uint32_t CWSessionManager::AddTcpListen(uint32_t dwIP, uint16_t wPort) { return AddTcpListen(dwIP, wPort, true); }

uint32_t CWSessionManager::AddTcpListen(uint32_t dwIP, uint16_t wPort, bool bPersistent)
{
    if (!IsStarted())
        return 0;
    WBASE_NOTIFY notify{};
    m_workers.GetFirstTimerNotify(&notify);
    return m_listenManager.AddTcpListen(dwIP, wPort, &notify, bPersistent ? 1 : 0);
}

HRESULT CWSessionManager::RemoveTcpListen(uint32_t dwListenID)
{
    if (!IsStarted())
        return E_POINTER;
    return m_listenManager.RemoveTcpListen(dwListenID);
}

HRESULT CWSessionManager::GetListenAddrList(char* szText, int32_t* pnLength, bool bTcp, bool bUdp)
{
    return m_listenManager.GetListenAddrList(szText, pnLength, bTcp, bUdp);
}

HRESULT CWSessionManager::RegisterApplication(uint16_t wApplicationID, const WBASE_NOTIFY* pNotify,
                                              uint8_t bSecurityType)
{
    return m_appManager.RegisterApplication(wApplicationID, pNotify, bSecurityType);
}

HRESULT CWSessionManager::UnregisterApplication(uint16_t wApplicationID)
{
    return m_appManager.UnregisterApplication(wApplicationID);
}

uint32_t CWSessionManager::RegisterRawApplication(const RAW_APP_INFO* pInfo, const WBASE_NOTIFY* pNotify)
{
    return m_rawApps.Register(pInfo, pNotify);
}

HRESULT CWSessionManager::UnregisterRawApplication(uint32_t dwRawAppID) { return m_rawApps.Unregister(dwRawAppID); }

WNET_EVENT* CWSessionManager::GetRawEvent(uint32_t dwRawAppID) { return m_rawApps.GetEvent(dwRawAppID); }

HRESULT CWSessionManager::FreeRawEvent(uint32_t dwRawAppID, WNET_EVENT* pEvent)
{
    m_rawApps.FreeEvent(dwRawAppID, pEvent);
    return S_OK;
}

uint16_t CWSessionManager::CreateSession(const char* szAddrLink, int32_t nSessionType, uint16_t wDstApplicationID,
                                         const WBASE_NOTIFY* pNotify)
{
    return CreateSession2(szAddrLink, nSessionType, wDstApplicationID, pNotify, 0, false);
}

uint16_t CWSessionManager::CreateSessionEx(const char* szAddrLink, int32_t nSessionType,
                                           uint16_t wDstApplicationID, const WBASE_NOTIFY* pNotify,
                                           int32_t nUdpListen)
{
    return CreateSession2(szAddrLink, nSessionType, wDstApplicationID, pNotify, nUdpListen, false);
}

uint16_t CWSessionManager::CreateSession2(const char* szAddrLink, int32_t nSessionType, uint16_t wDstApplicationID,
                                          const WBASE_NOTIFY* pNotify, int32_t nUdpListen, bool bShareTcp)
{
    if (nSessionType < 0 || nSessionType > 2)
    {
        SESSION_LOG(kLogTrace, "Type is invalid!\n");
        return 0;
    }
    // Only sessions without sequence numbers may share a socket with other sessions.
    uint32_t udpListenSock = 0;
    if (nSessionType == 1 && nUdpListen != 0)
    {
        uint8_t persistent = 0;
        udpListenSock = m_listenManager.GetUdpListenSock(static_cast<uint32_t>(nUdpListen), &persistent);
    }
    if (!szAddrLink || !pNotify)
        return 0;

    // Stop must not free the table while the new session goes into it and its dialers start.
    sessionlayer::CStopGate::Pass pass(m_stopGate);
    uint16_t id = 0;
    CWSession* session = pass ? AllocSession() : nullptr;
    CSessionEventQueue* queue = session ? m_queues.AllocQueue(session) : nullptr;
    if (queue)
    {
        BindSession(session, queue);
        const uint16_t local = session->GetLocalSessionID();
        // The queue is in the map before the dialers start: a connection quick enough to report
        // its creation before Connect returns must find it, or the owner, told of the event,
        // finds nothing and the event waits there unseen. The table comes after the queue, so
        // a session the table shows always has its queue.
        const bool inserted = m_queues.Insert(local, queue);
        // The table too: the owner, told of the creation, sends at once, and a session the
        // table does not show yet refuses that first send.
        size_t count = 0;
        if (inserted)
        {
            m_tableLock.WriteLock();
            m_sessions[local] = session;
            count = m_sessions.size();
            m_tableLock.WriteUnlock();
        }
        if (inserted && session->Connect(szAddrLink, static_cast<uint8_t>(nSessionType), wDstApplicationID,
                                         pNotify, udpListenSock, bShareTcp))
        {
            id = local;
            SESSION_LOG(kLogTrace, "Current Session Count = %d.\n", static_cast<int>(count));
            if (m_connectStarted)
                m_connectStarted(id);
        }
        else if (inserted)
        {
            m_tableLock.WriteLock();
            m_sessions.erase(local);
            m_tableLock.WriteUnlock();
            m_queues.Remove(local); // frees the queue with its entry
            queue = nullptr;
        }
    }
    SESSION_LOG(kLogTrace,
                "Creating Session,sessionid = %d,sessiontype = %d,addrlink = %s,dst appid = %d,udplisten = %d,"
                "sharetcp = %d.\n",
                id, nSessionType, szAddrLink, wDstApplicationID, nUdpListen, bShareTcp ? 1 : 0);
    if (id == 0)
    {
        if (queue)
            m_queues.FreeQueue(queue);
        FreeSession(session);
        SESSION_LOG(kLogTrace,
                    "Failed to creating session,sessionid = %d,sessiontype = %d,addrlink = %s,dst appid = %d,"
                    "udplisten = %d,sharetcp = %d.\n",
                    id, nSessionType, szAddrLink, wDstApplicationID, nUdpListen, bShareTcp ? 1 : 0);
    }
    return id;
}

HRESULT CWSessionManager::SendData(uint16_t wSessionID, const uint8_t* pbData, int32_t nLen)
{
    if (nLen < 0)
        return E_INVALIDARG;
    return WithSession(wSessionID, false,
                       [&](CWSession& session) { return session.SendData(pbData, static_cast<uint32_t>(nLen)); });
}

HRESULT CWSessionManager::SendDataPieces(uint16_t wSessionID, const WNET_PIECE* pPieces, int32_t nCount)
{
    if (!pPieces || nCount <= 0)
        return E_INVALIDARG;
    return WithSession(wSessionID, false, [&](CWSession& session) {
        return session.SendData(pPieces, static_cast<uint32_t>(nCount));
    });
}

HRESULT CWSessionManager::GetSessionInfo(uint16_t wSessionID, SESSION_INFO* pInfo)
{
    return WithSession(wSessionID, false, [&](CWSession& session) { return session.GetSessionInfo(pInfo); });
}

HRESULT CWSessionManager::SetSessionNotify(uint16_t wSessionID, const WBASE_NOTIFY* pNotify)
{
    sessionlayer::CStopGate::Pass pass(m_stopGate);
    if (!pass)
        return E_FAIL;
    CWSession* changed = nullptr;
    const HRESULT hr = WithSession(wSessionID, true, [&](CWSession& session) {
        changed = &session;
        return session.SetSessionNotify(pNotify);
    });
    // The caller may free the old target once this returns; waited for with the table lock
    // released, as the callback may need it. The session outlives the call (grace period).
    if (SUCCEEDED(hr) && changed)
        changed->WaitAppNotify();
    return hr;
}

HRESULT CWSessionManager::SetSessionUserData(uint16_t wSessionID, uint64_t pUserData1, uint64_t pUserData2)
{
    return WithSession(wSessionID, true,
                       [&](CWSession& session) { return session.SetSessionUserData(pUserData1, pUserData2); });
}

SESSION_EVENT2* CWSessionManager::GetSessionEvent(uint16_t wSessionID) { return m_queues.GetSessionEvent(wSessionID); }

HRESULT CWSessionManager::FreeSessionEvent(uint16_t, SESSION_EVENT2* pEvent)
{
    m_config.FreeSessionEvent(pEvent);
    return S_OK;
}

HRESULT CWSessionManager::SetSessionTimeout(uint16_t wSessionID, uint32_t dwTimeoutMs)
{
    return WithSession(wSessionID, true, [&](CWSession& session) { return session.SetSessionTimeout(dwTimeoutMs); });
}

HRESULT CWSessionManager::SetSessionOption(uint16_t wSessionID, int32_t nOption, const void* pValue, int32_t nLen)
{
    return WithSession(wSessionID, true, [&](CWSession& session) {
        return session.SetSessionOption(static_cast<uint32_t>(nOption), static_cast<const uint32_t*>(pValue),
                                        nLen < 0 ? 0 : static_cast<uint32_t>(nLen));
    });
}

HRESULT CWSessionManager::GetSessionOption(uint16_t wSessionID, int32_t nOption, void* pValue, int32_t* pnLen)
{
    return WithSession(wSessionID, false, [&](CWSession& session) {
        uint32_t size = pnLen && *pnLen > 0 ? static_cast<uint32_t>(*pnLen) : 0;
        const HRESULT hr = session.GetSessionOption(static_cast<uint32_t>(nOption), static_cast<uint32_t*>(pValue),
                                                    pnLen ? &size : nullptr);
        if (pnLen)
            *pnLen = static_cast<int32_t>(size);
        return hr;
    });
}

HRESULT CWSessionManager::CloseSession(uint16_t wSessionID)
{
    SESSION_LOG(kLogTrace, "Start to closing session %d.\n", wSessionID);
    // Past the table lock the session is held until it is in the closed list; a stopped
    // manager has freed its sessions and takes no close any more.
    sessionlayer::CStopGate::Pass pass(m_stopGate);
    if (!pass)
    {
        SESSION_LOG(kLogTrace, "Session %d not closed: the manager is stopped.\n", wSessionID);
        return E_FAIL;
    }
    CWSession* closed = nullptr;
    CWSession* removed = nullptr;
    m_tableLock.WriteLock();
    auto it = m_sessions.find(wSessionID);
    if (it != m_sessions.end())
        closed = it->second;
    // A reliable session with unsent data stays in the table to drain; its timer takes it
    // out once it is finished.
    if (closed && closed->PreClose())
    {
        removed = closed;
        m_sessions.erase(it);
    }
    const size_t count = m_sessions.size();
    m_tableLock.WriteUnlock();
    // The application may free its target once this returns: a notification already under way
    // on another thread ends first, and none starts after. Waited for with the table lock
    // released, as the callback may need it; the session outlives the call (grace period).
    if (closed)
        closed->DetachAppNotify();
    SESSION_LOG(kLogTrace, "Current Session Count = %d.\n", static_cast<int>(count));
    if (removed)
        AppendClosedSession(removed);
    m_queues.Remove(wSessionID);
    SESSION_LOG(kLogTrace, "Session %d is closed.\n", wSessionID);
    return S_OK;
}

HRESULT CWSessionManager::SetPreferAddr(uint32_t dwIP)
{
    m_config.GetServerSelector().SetPreferAddr(dwIP);
    return S_OK;
}

int32_t CWSessionManager::ParseServerAddr(const char* szAddrLink, uint32_t dwMask, int32_t, void*,
                                          ServerAddrItem** ppItems)
{
    if (!szAddrLink || !ppItems)
        return 0;
    std::vector<ServerAddrItem> list;
    if (!m_config.GetServerSelector().GetServerAddr(szAddrLink, list, dwMask, true))
        return 0;
    auto* items = new (std::nothrow) ServerAddrItem[list.size()];
    if (!items)
        return 0;
    std::copy(list.begin(), list.end(), items);
    *ppItems = items;
    return static_cast<int32_t>(list.size());
}

HRESULT CWSessionManager::FreeServerAddr(ServerAddrItem* pItems)
{
    delete[] pItems;
    return S_OK;
}

HRESULT CWSessionManager::InitPacedCtr(bool bPacedCtr, int32_t nBitrate)
{
    SESSION_LOG(kLogTrace, "InitPacedCtr,bPacedCtr = %d,bitrate = %d.\n", bPacedCtr, nBitrate);
    IWNetwork* network = m_config.GetNetwork();
    if (!network)
        return E_POINTER;
    // The network answers small result codes; a code other than 0 must not read as success.
    return network->InitPacedCtr(bPacedCtr, static_cast<uint32_t>(nBitrate)) == WNET_OK ? S_OK : E_FAIL;
}

HRESULT CWSessionManager::OnTimer(uint32_t) { return E_FAIL; }
