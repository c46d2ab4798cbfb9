/*
 * Runs the life of one session on a thread of its own. Start launches the thread and then asks the
 * session manager for a session, whose events are announced to that thread as messages. ThreadProc
 * fetches the announced events, checks their session id against the one held and calls the
 * matching virtual handler; other messages go to ProcessMessage, and quiet spells to OnIdle. The
 * held id and the last closed id are atomics shared between the thread and its callers, and
 * together they decide whether an event is handled, adopted or dropped.
 */
#include "wmultiavmp/session/BaseSession.h"

#include "wmultiavmp/session/AddrLinkFilter.h"
#include "wmultiavmp/GlobalInterface.h"
#include "wmultiavmp/MediaLog.h"

#include "framework/IConfigCenter.h"
#include "sessionmanager/isessionmanager.h"

namespace wmultiavmp {

CBaseSession::CBaseSession(uint32_t sessionType) : m_nSessionType(sessionType) {}

CBaseSession::~CBaseSession()
{
    // The owner stops the session first; this only catches one that forgot, before the members
    // the thread uses are gone.
    CloseCurrentSession();
    if (IsRunning())
        WThread::Stop();
    if (m_pConfigCenter)
        m_pConfigCenter->Release();
}

void CBaseSession::SetGlobalInterface(CGlobalInterface* global, IConfigCenter* configCenter)
{
    m_pGlobal = global;
    IConfigCenter* centre = configCenter ? configCenter : (global ? global->ConfigCenter() : nullptr);
    // The new reference is taken before the old one is given up: if both are the same object,
    // releasing first could destroy it.
    if (centre)
        centre->AddRef();
    if (m_pConfigCenter)
        m_pConfigCenter->Release();
    m_pConfigCenter = centre;
}

bool CBaseSession::Start(uint16_t appId, const char* serverAddr, uint32_t udpListen)
{
    if (IsRunning())
        Stop();
    AVMP_LOG("INF:CBaseSession::Start enter.");
    // The writer and the fields below are set before the thread starts, so its handlers find them
    // filled in.
    m_writer.SetSessionManager(m_pGlobal ? m_pGlobal->SessionManager() : nullptr);
    m_strServerAddr = serverAddr ? serverAddr : "";
    m_nAppId = appId;
    m_nUdpListen = udpListen;
    WThread::Start();
    return CreateSession(m_nAppId, m_strServerAddr, m_nUdpListen);
}

bool CBaseSession::CreateSession(uint16_t appId, const std::string& serverAddr, uint32_t udpListen)
{
    CloseCurrentSession();
    AVMP_LOG("INF:CBaseSession::CreateSession enter.");
    ISessionManager2* manager = m_pGlobal ? m_pGlobal->SessionManager() : nullptr;
    if (!manager)
        return false;
    WBASE_NOTIFY notify{};
    GetTimerNotify(&notify, kSessionEventMsg);

    uint32_t type = m_nSessionType.load();
    // TCP links are kept for each type, KCP links for all but the TCP type, and UDP links only for
    // the UDP type. For a TCP session "TCP:a:1;UDP:b:2;" becomes "TCP:a:1;".
    const std::string filtered = CAddrLinkFilter::Filter(serverAddr.c_str(), true, type != MEDIA_SESSION_TYPE_TCP,
                                                         type == MEDIA_SESSION_TYPE_UDP);
    uint16_t id = 0;
    if (!filtered.empty())
    {
        id = manager->CreateSessionEx(filtered.c_str(), static_cast<int32_t>(type), appId, &notify,
                                      static_cast<int32_t>(udpListen));
    }
    else
    {
        // None of the links suits the configured type, so the type follows the text instead, KCP
        // before UDP. A TCP session given "UDP:b:2;" becomes a UDP session and gets the whole
        // text. The new type is stored and so also governs the next CreateSession.
        if (serverAddr.find("KCP") != std::string::npos)
            type = MEDIA_SESSION_TYPE_KCP;
        else if (serverAddr.find("UDP") != std::string::npos)
            type = MEDIA_SESSION_TYPE_UDP;
        else
        {
            AVMP_LOG("ERR:CBaseSession::CreateSession Faile to create session,srvaddr[%s] is invalid.\n",
                     serverAddr.c_str());
            return false;
        }
        m_nSessionType.store(type);
        id = manager->CreateSessionEx(serverAddr.c_str(), static_cast<int32_t>(type), appId, &notify,
                                      static_cast<int32_t>(udpListen));
    }
    // The session layer may give the new session the id of the one closed before it.
    uint16_t closed = id;
    // If 7 was closed and the new id is 7 again, the record is cleared; if the new id is 8, the 7
    // stays. A failed exchange overwrites its first argument, hence the copy of id. This comes
    // before the id is stored, because the thread may already be handling an event of the new
    // session, which would otherwise be dropped as one of the closed session.
    if (id != 0)
        m_nClosedSessionId.compare_exchange_strong(closed, 0);
    m_nSessionId.store(id);
    if (id == 0)
    {
        AVMP_LOG("ERR:CBaseSession::CreateSession Faile to create session,\t\t\t\tsessiontype = %d,udp port = %d.\n",
                 static_cast<int>(type), static_cast<int>(udpListen));
        return false;
    }
    if (m_bStreamServer.load())
        manager->SetSessionTimeout(id, kStreamServerTimeoutMs);
    return true;
}

void CBaseSession::Stop()
{
    CloseCurrentSession();
    if (IsRunning())
    {
        WThread::Stop();
        // Until the join, the thread may still take an event the closed session left queued,
        // and with no id held it adopts that id: a stopped session must not keep it.
        m_nSessionId.store(0);
    }
}

void CBaseSession::CloseCurrentSession()
{
    // The exchange lets just one of several concurrent callers take the id, so a session is not
    // closed twice from here.
    const uint16_t id = m_nSessionId.exchange(0);
    if (id == 0)
        return;
    // Recorded before CloseSession, so that events queued during the close are already recognised
    // as belonging to a closed session.
    m_nClosedSessionId.store(id);
    if (ISessionManager2* manager = m_pGlobal ? m_pGlobal->SessionManager() : nullptr)
        manager->CloseSession(id);
}

bool CBaseSession::PostMessageIfRunning(uint32_t id, void* p, uint64_t v)
{
    return !IsQuitting() && PostMessage(id, p, v);
}

uint32_t CBaseSession::ThreadProc()
{
    while (!IsQuitting())
    {
        WBASE_MSG msg{};
        const int result = GetMessage(NextWait(), &msg);
        // Awake again, whatever ended the wait: until the next sleep, WakeForIdleWork has no need
        // to post.
        m_bIdleWaiting.store(false);
        if (result == MSG_QUIT)
            break;
        if (result == MSG_TIMEOUT)
        {
            OnIdle();
            continue;
        }
        // Takes what is queued without waiting, so OnIdle runs only after a full wait in which no
        // message came.
        do
        {
            if (msg.nMsgID == WBASELIB::WM_THREAD_QUIT)
                return 0;
            // An idle-work message needs no handling: it has ended the endless wait, and the next
            // NextWait sees the work and picks the timed one. With the default of 50 ms, OnIdle
            // follows about that long after the wake if nothing else arrives.
            if (msg.nMsgID == kSessionEventMsg)
                DrainSessionEvents(static_cast<uint16_t>(msg.nParam));
            else if (msg.nMsgID != kIdleWorkMsg)
                ProcessMessage(msg.nMsgID, msg.pParam, msg.nParam);
        } while (!IsQuitting() && PeekMessage(&msg));
    }
    return 0;
}

uint32_t CBaseSession::NextWait()
{
    if (HasIdleWork())
        return m_nMsgWait.load();
    // Marked before the second look, so that work given meanwhile either shows there or finds
    // the mark and wakes the thread.
    m_bIdleWaiting.store(true);
    if (!HasIdleWork())
        return kInfinite;
    m_bIdleWaiting.store(false);
    return m_nMsgWait.load();
}

void CBaseSession::WakeForIdleWork()
{
    // The work must be in place before this call, or the thread may look, find none and go back to
    // sleep. Clearing the mark here means several calls during one sleep post a single message.
    if (m_bIdleWaiting.exchange(false))
        PostMessageIfRunning(kIdleWorkMsg, nullptr, 0);
}

void CBaseSession::DrainSessionEvents(uint16_t sessionId)
{
    ISessionManager2* manager = m_pGlobal ? m_pGlobal->SessionManager() : nullptr;
    if (!manager || sessionId == 0)
        return;
    // One message may stand for several queued events, and a later message may find none left. An
    // event is given back right after its handler returns, so overrides must not keep the pointer.
    while (SESSION_EVENT2* event = manager->GetSessionEvent(sessionId))
    {
        ProcessSessionEvent(event);
        manager->FreeSessionEvent(sessionId, event);
    }
}

void CBaseSession::ProcessMessage(uint32_t, void*, uint64_t) {}

void CBaseSession::ProcessSessionEvent(const SESSION_EVENT2* event)
{
    if (!event)
        return;
    const uint16_t held = m_nSessionId.load();
    // With 5 held, an event of 6 is dropped. With none held, an event of the last closed id is
    // dropped and one of another id is adopted.
    if (event->wSessionID != held)
    {
        if (held != 0)
        {
            AVMP_LOG("ERR:CBaseSession::ProcessSessionEvent the session id[%d] \t\t\t\t   is not fit %d.\n",
                     event->wSessionID, held);
            return;
        }
        if (event->wSessionID == m_nClosedSessionId.load())
        {
            AVMP_LOG("INF:CBaseSession::ProcessSessionEvent event %d of the closed session %d dropped.\n",
                     static_cast<int>(event->dwEvent), event->wSessionID);
            return;
        }
        AVMP_LOG("ERR:CBaseSession::ProcessSessionEvent Invalid session event,event sessionid = %d,current "
                 "sessionid = %d.\n",
                 event->wSessionID, held);
        // This can happen in normal running: the thread may see the first event before
        // CreateSession has stored the id it was given.
        m_nSessionId.store(event->wSessionID);
    }
    const uint16_t id = event->wSessionID;
    if (event->dwEvent != SESSION_EVENT_DATA)
        AVMP_LOG("INF:CBaseSession::ProcessSessionEvent Session EventType = %d,Session ID = %d.\n",
                 static_cast<int>(event->dwEvent), id);
    switch (event->dwEvent)
    {
    case SESSION_EVENT_CREATED:
        OnSessionCreated(id);
        break;
    case SESSION_EVENT_CREATE_FAILED:
        OnSessionCreatFailed(id);
        break;
    case SESSION_EVENT_CLOSED:
        OnSessionClosed(id);
        break;
    case SESSION_EVENT_DATA:
        // A missing buffer is passed on with length 0, whatever the event says. The handler's
        // return value is not used.
        OnSessionData(event->pData, event->pData ? event->dwDataLen : 0, id);
        break;
    case SESSION_EVENT_RECONNECTING:
        OnSessionReconnecting(id);
        break;
    case SESSION_EVENT_RECONNECTED:
        OnSessionReconnected(id);
        break;
    default:
        break;
    }
}

void CBaseSession::OnSessionCreated(uint16_t sessionId)
{
    const uint16_t held = m_nSessionId.load();
    if (sessionId == held)
        AVMP_LOG("INF:CBaseSession::OnSessionCreated Session Created,sessionid = %d.\n", sessionId);
    else
        AVMP_LOG("ERR:CBaseSession::OnSessionCreated:the session id[%d] is not fit %d.\n", sessionId, held);
}

void CBaseSession::OnSessionCreatFailed(uint16_t sessionId)
{
    if (sessionId != m_nSessionId.load())
        return;
    // This gives up the id but leaves the thread running, so a new session can still be created on
    // it.
    CloseCurrentSession();
    AVMP_LOG("INF:CBaseSession::OnSessionCreatFailed sessionid = %d.\n", sessionId);
}

void CBaseSession::OnSessionClosed(uint16_t sessionId)
{
    if (sessionId != m_nSessionId.load())
        return;
    CloseCurrentSession();
    AVMP_LOG("INF:CBaseSession::OnSessionClosed sessionid = %d.\n", sessionId);
}

void CBaseSession::OnSessionReconnecting(uint16_t sessionId)
{
    AVMP_LOG("INF:CBaseSession::OnSessionReconnecting sessionid = %d.\n", sessionId);
}

void CBaseSession::OnSessionReconnected(uint16_t sessionId)
{
    AVMP_LOG("INF:CBaseSession::OnSessionReconnected sessionid = %d.\n", sessionId);
}

int CBaseSession::OnSessionData(const uint8_t*, uint32_t, uint16_t)
{
    return 0;
}

// Not reached by time-out unless a derived class also overrides HasIdleWork, since without idle
// work the wait has no time-out.
void CBaseSession::OnIdle() {}

} // namespace wmultiavmp
