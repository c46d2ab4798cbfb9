/*
 * Runs a session manager component: its lifetime, its manager thread and the calls clients make on
 * it. Start brings up the configuration, the workers, the application table and the thread, in
 * that order; Stop ends the thread and the workers before it releases the configuration whose
 * message pool they were given. The thread passes timer messages to OnSessionTimer and runs
 * periodic checks between messages. Calls that read or change a session's settings share one
 * locked table lookup, and application registration goes to m_appManager.
 */
#include "wsessionmanager.h"

#include "sessionlog.h"
#include "timermanager.h"

#include "wbase/WClock.h"

#include <new>

using sessionlayer::kLogTrace;

namespace {

constexpr uint32_t kManagerWaitMs = 10;
constexpr uint32_t kUdpAcceptCheckMs = 15000;
constexpr uint32_t kListenRestoreMs = 10000;
constexpr uint32_t kKcpTurnMs = 10;

// The session timer thread is process-wide; it ends when the last started component stops, so
// one component's Stop never takes the timers of another that still runs.
std::atomic<int> g_nStartedManagers{0};

// The remainder is 0 to 65533, so the seed lies in 1 to 65534 and is never 0, the value
// CreateSession2 answers for no session. A tick of 65534 gives 1, and 131067 gives 65534.
uint32_t SeedFromClock() { return WBASELIB::GetMilliseconds() % 65534 + 1; }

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
    // The constructor can report failure only through hr, so the object exists even then and has
    // to be deleted here. Its destructor calls Stop, which must therefore cope with a manager that
    // never started.
    if (FAILED(*hr))
    {
        delete object;
        return nullptr;
    }
    return static_cast<FRAMEWORKSDK::CFrameUnknown*>(object);
}

CWSessionManager::CWSessionManager(IUnknown* outer, IUnknown* framework, HRESULT* hr)
    : CFrameUnknown("SessionManager", outer, framework), m_ids(SeedFromClock())
{
    // The base and m_ids are already built at this point; a missing framework only changes the
    // result that CreateInstance acts on.
    if (!framework || !hr)
    {
        if (hr)
            *hr = E_POINTER;
        return;
    }
    *hr = S_OK;
    SESSION_LOG(kLogTrace, "SessionManager Construction,this = %p.\n", static_cast<void*>(this));
}

CWSessionManager::~CWSessionManager()
{
    // The manager thread works on this object's members, so it has to end before they are
    // destroyed.
    Stop();
    SESSION_LOG(kLogTrace, "SessionManager Destruction,this = %p.\n", static_cast<void*>(this));
}

HRESULT CWSessionManager::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // Each cast selects the base whose layout the caller expects for that iid.
    if (iid == IID_ISessionManager)
        return GetInterface(static_cast<ISessionManager*>(this), out);
    if (iid == IID_ISessionManager2)
        return GetInterface(static_cast<ISessionManager2*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CWSessionManager::Start(bool bNotifyOnce)
{
    // Held for the whole start, so a concurrent Start or Stop waits for a settled state. A
    // repeated Start answers S_OK and ignores its bNotifyOnce.
    WBASELIB::WAutoLock guard(&m_startLock);
    if (IsStarted())
        return S_OK;
    const HRESULT hr = m_config.Init(GetFramework(), bNotifyOnce);
    if (FAILED(hr))
        return hr;
    // The pool lives in m_config, so from here on the configuration may be released only after its
    // users have stopped.
    m_thread.UsePool(&m_config.GetMsgPool());
    if (!m_workers.Start(m_config.GetNetwork(), this, &m_config.GetMsgPool()))
    {
        m_config.Release();
        return E_FAIL;
    }
    m_appManager.Init();
    if (!m_thread.Start())
    {
        // Undoes the steps above in reverse; the workers stop before the configuration that holds
        // their network and pool goes.
        m_appManager.Clear();
        m_workers.Stop();
        m_config.Release();
        return E_FAIL;
    }
    // Counted only once nothing can fail any more, so the error paths above have no count to give
    // back.
    g_nStartedManagers.fetch_add(1, std::memory_order_acq_rel);
    m_bStarted.store(true, std::memory_order_release);
    SESSION_LOG(kLogTrace, "SessionManager Started.\n");
    return S_OK;
}

HRESULT CWSessionManager::Stop()
{
    WBASELIB::WAutoLock guard(&m_startLock);
    // The old value tells whether this call ends a successful Start. The teardown runs either way,
    // but only such a call lowers the process-wide count, so a repeated Stop cannot lower it
    // twice.
    const bool wasStarted = m_bStarted.exchange(false, std::memory_order_acq_rel);
    // The write lock keeps FindSessionResult from searching the table while it is emptied.
    m_tableLock.WriteLock();
    m_sessions.clear();
    m_tableLock.WriteUnlock();
    m_queues.Clear();
    m_appManager.Clear();

    m_thread.Stop();
    m_workers.Stop();
    m_ids.Reset();
    m_config.Release();
    m_queues.ClearPool();
    // fetch_sub returns the count before the subtraction, so 1 means the last one. With two
    // managers started, the first Stop sees 2 and leaves the timers alone; the second sees 1 and
    // releases them.
    if (wasStarted && g_nStartedManagers.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TimerManager::ReleaseInstance();
    SESSION_LOG(kLogTrace, "SessionManager Stoped.\n");
    return S_OK;
}

uint32_t CWSessionManager::ManagerThreadProc(CManagerThread& thread)
{
    // All three stamps start at the present tick, so the first accept check comes no sooner than
    // 15000 ms after the thread begins, not at once.
    uint32_t t15 = WBASELIB::GetMilliseconds();
    uint32_t t10 = t15;
    uint32_t tk = t15;
    while (!thread.IsQuitting())
    {
        WBASE_MSG msg{};
        const int got = thread.GetMessage(kManagerWaitMs, &msg);
        // Quitting skips the rest of the round, but the FreeClosedSessions after the loop still
        // runs.
        if (got == WBASELIB::WThread::MSG_QUIT)
            break;
        if (got == WBASELIB::WThread::MSG_OK)
        {
            // Drains the queue before any periodic work, so the checks below wait until
            // PeekMessage finds nothing more.
            do
            {
                // Here pParam carries a number, not an address: it is cut to 32 bits, and nParam
                // to 16. Messages with another id are dropped.
                if (msg.nMsgID == WM_SESSION_TIMER)
                    OnSessionTimer(static_cast<uint16_t>(msg.nParam),
                                   static_cast<uint32_t>(reinterpret_cast<uintptr_t>(msg.pParam)));
            } while (thread.PeekMessage(&msg));
        }
        // One reading serves all three checks. The unsigned differences survive the wrap of the
        // tick: from 4294967290 to 4 is 10 ms.
        const uint32_t now = WBASELIB::GetMilliseconds();
        if (now - t15 >= kUdpAcceptCheckMs)
        {
            CheckUdpAcceptItems();
            // Taking now, rather than adding the interval, drops missed turns instead of catching
            // up: a check made 15007 ms after the start is followed by one at 30007 at the
            // earliest.
            t15 = now;
        }
        if (now - t10 >= kListenRestoreMs)
        {
            RestoreListens();
            t10 = now;
        }
        // Strictly greater, unlike the two checks above: a difference of 10 does not run a turn,
        // 11 does.
        if (now - tk > kKcpTurnMs)
        {
            UpdateKcpSessions();
            tk = now;
        }
        FreeClosedSessions();
    }
    FreeClosedSessions();
    return 0;
}

// Sessions, their timers, accepting and listening arrive with the session object and the
// listen manager; until then the manager thread has no session to serve.
void CWSessionManager::OnSessionTimer(uint16_t, uint32_t) {}
void CWSessionManager::CheckUdpAcceptItems() {}
void CWSessionManager::RestoreListens() {}
void CWSessionManager::UpdateKcpSessions() {}
void CWSessionManager::FreeClosedSessions() {}

// Looks the id up under the read or write lock and answers E_NOTIMPL for a known session, E_FAIL
// for an unknown one; both are failure codes. The lock is gone on return, so the answer may
// already be out of date.
HRESULT CWSessionManager::FindSessionResult(uint16_t wSessionID, bool bWrite)
{
    if (bWrite)
        m_tableLock.WriteLock();
    else
        m_tableLock.ReadLock();
    const bool found = m_sessions.count(wSessionID) != 0;
    if (bWrite)
        m_tableLock.WriteUnlock();
    else
        m_tableLock.ReadUnlock();
    return found ? E_NOTIMPL : E_FAIL;
}

uint32_t CWSessionManager::AddUdpListen(uint32_t dwIP, uint16_t wPort) { return AddUdpListen(dwIP, wPort, true); }

// Listening needs the listen manager: no listen id can be handed out yet.
uint32_t CWSessionManager::AddUdpListen(uint32_t, uint16_t, bool) { return 0; }

// Before Start the answer is E_POINTER. Afterwards any id is invalid, since AddUdpListen hands
// none out.
HRESULT CWSessionManager::RemoveUdpListen(uint32_t) { return IsStarted() ? E_INVALIDARG : E_POINTER; }

uint32_t CWSessionManager::AddTcpListen(uint32_t dwIP, uint16_t wPort) { return AddTcpListen(dwIP, wPort, true); }

uint32_t CWSessionManager::AddTcpListen(uint32_t, uint16_t, bool) { return 0; }

HRESULT CWSessionManager::RemoveTcpListen(uint32_t) { return IsStarted() ? E_INVALIDARG : E_POINTER; }

HRESULT CWSessionManager::GetListenAddrList(char* szText, int32_t* pnLength, bool, bool)
{
    if (!szText || !pnLength)
        return E_POINTER;
    return E_NOTIMPL;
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

uint32_t CWSessionManager::RegisterRawApplication(const RAW_APP_INFO*, const WBASE_NOTIFY*) { return 0; }

HRESULT CWSessionManager::UnregisterRawApplication(uint32_t) { return E_FAIL; }

WNET_EVENT* CWSessionManager::GetRawEvent(uint32_t) { return nullptr; }

HRESULT CWSessionManager::FreeRawEvent(uint32_t, WNET_EVENT*) { return S_OK; }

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

// Opening sessions needs the session object and its connector: no session id yet.
uint16_t CWSessionManager::CreateSession2(const char*, int32_t, uint16_t, const WBASE_NOTIFY*, int32_t, bool)
{
    return 0;
}

HRESULT CWSessionManager::SendData(uint16_t wSessionID, const uint8_t*, int32_t)
{
    return FindSessionResult(wSessionID, false);
}

HRESULT CWSessionManager::GetSessionInfo(uint16_t wSessionID, SESSION_INFO*)
{
    return FindSessionResult(wSessionID, false);
}

HRESULT CWSessionManager::SetSessionNotify(uint16_t wSessionID, const WBASE_NOTIFY*)
{
    // Calls that set something on a session ask for the write lock; SendData and the getters ask
    // for the read lock.
    return FindSessionResult(wSessionID, true);
}

HRESULT CWSessionManager::SetSessionUserData(uint16_t wSessionID, uint64_t, uint64_t)
{
    return FindSessionResult(wSessionID, true);
}

SESSION_EVENT2* CWSessionManager::GetSessionEvent(uint16_t wSessionID) { return m_queues.GetSessionEvent(wSessionID); }

HRESULT CWSessionManager::FreeSessionEvent(uint16_t, SESSION_EVENT2* pEvent)
{
    // The event goes back to the configuration, not to the session's queue, so the session id
    // plays no part.
    m_config.FreeSessionEvent(pEvent);
    return S_OK;
}

HRESULT CWSessionManager::SetSessionTimeout(uint16_t wSessionID, uint32_t)
{
    return FindSessionResult(wSessionID, true);
}

HRESULT CWSessionManager::SetSessionOption(uint16_t wSessionID, int32_t, const void*, int32_t)
{
    return FindSessionResult(wSessionID, true);
}

HRESULT CWSessionManager::GetSessionOption(uint16_t wSessionID, int32_t, void*, int32_t*)
{
    return FindSessionResult(wSessionID, false);
}

HRESULT CWSessionManager::CloseSession(uint16_t) { return S_OK; }

// The preferred address belongs to the server selector.
HRESULT CWSessionManager::SetPreferAddr(uint32_t) { return E_NOTIMPL; }

int32_t CWSessionManager::ParseServerAddr(const char*, uint32_t, int32_t, void*, ServerAddrItem**) { return 0; }

HRESULT CWSessionManager::FreeServerAddr(ServerAddrItem* pItems)
{
    // The items must come from new[] as one array; null is accepted and does nothing.
    delete[] pItems;
    return S_OK;
}

HRESULT CWSessionManager::InitPacedCtr(bool bPacedCtr, int32_t nBitrate)
{
    SESSION_LOG(kLogTrace, "InitPacedCtr,bPacedCtr = %d,bitrate = %d.\n", bPacedCtr, nBitrate);
    // The setting goes straight to the network and is not kept here; while the configuration has
    // no network, the call answers E_POINTER.
    IWNetwork* network = m_config.GetNetwork();
    if (!network)
        return E_POINTER;
    // The network answers small result codes; a code other than 0 must not read as success.
    return network->InitPacedCtr(bPacedCtr, static_cast<uint32_t>(nBitrate)) == WNET_OK ? S_OK : E_FAIL;
}

HRESULT CWSessionManager::OnTimer(uint32_t) { return E_FAIL; }

// Events of sockets that no session owns yet: the worker gives them back to the network.
bool CWSessionManager::OnUdpRecvComplete(int, WNET_EVENT*, bool* release)
{
    if (release)
        *release = true;
    // No pointer to the event is kept here, so the worker may give it back as soon as this
    // returns.
    return false;
}

bool CWSessionManager::OnTcpRecvComplete(int, WNET_EVENT*, bool* release)
{
    if (release)
        *release = true;
    return false;
}
