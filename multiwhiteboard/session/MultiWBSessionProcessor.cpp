/*
 * Opens one session through the session manager, drains its events whenever its id is announced,
 * and routes them: outcomes to the notify interface, data to the message handler, send readiness
 * to the processor. Init has to come first, since CreateSession returns false without a manager
 * and an allocator. The atomic session id links the two sides: CreateSession publishes it, Close
 * swaps it for zero, and OnSessionMsg drains only when the announced id equals it.
 */
#include "multiwhiteboard/session/MultiWBSessionProcessor.h"

#include "multiwhiteboard/WBLog.h"
#include "sessionmanager/sessiondefine.h"

namespace multiwhiteboard {

MultiWBSessionProcessor::~MultiWBSessionProcessor()
{
    Close();
}

void MultiWBSessionProcessor::Init(ISessionManager2* sessionManager, IMemoryAllocator* allocator,
                                   IMultiWBContainer* container, ISessionEventNotify* notify)
{
    if (!sessionManager || !allocator || !container || !notify)
        return;
    m_session_manager = sessionManager;
    m_allocator = allocator;
    m_container = container;
    m_notify = notify;
}

bool MultiWBSessionProcessor::CreateSession(ISessionMsgDispatcher* dispatcher, uint16_t appId, const char* serverAddr)
{
    if (!dispatcher || !m_session_manager || !m_allocator)
        return false;
    WBASE_NOTIFY notify{};
    dispatcher->GetNotify(&notify);
    {
        std::lock_guard<std::mutex> guard(m_create_lock);
        // Raised before the manager is called, because the worker can hear of the new session
        // before the call has returned its id. From here on OnSessionMsg records ids it cannot
        // match.
        m_creating = true;
        m_early.clear();
    }
    const uint16_t id = m_session_manager->CreateSession(serverAddr, 0, appId, &notify);
    if (id != 0)
    {
        // The handler and processor are ready before the session id is published, so the
        // first event the worker takes for it finds them set up.
        m_handler.Init(m_container, m_session_manager, m_allocator, id);
        m_processor.Init(m_session_manager, m_allocator, id);
    }
    bool replay = false;
    {
        // Publishing the id and lowering the flag under one lock leaves no gap: an announcement
        // handled before this block is in m_early, and one handled after it finds the id.
        std::lock_guard<std::mutex> guard(m_create_lock);
        if (id != 0)
            m_session_id.store(id, std::memory_order_release);
        m_creating = false;
        // If id 7 was announced while m_session_id was still 0, OnSessionMsg put 7 into m_early
        // and returned; count(7) is now 1, so the notification is sent again.
        replay = id != 0 && m_early.count(id) != 0;
        m_early.clear();
    }
    // The worker already took this session's announcement and let it go: it hears it again.
    if (replay && notify.pfnNotify)
        notify.pfnNotify(notify.nMsgID, nullptr, id, 0, notify.pUserData);
    return id != 0;
}

void MultiWBSessionProcessor::Close()
{
    // The exchange lets one caller take the id, so the destructor's Close after an explicit one
    // gets 0 and closes no session twice.
    const uint32_t id = m_session_id.exchange(0, std::memory_order_acq_rel);
    if (id != 0 && m_session_manager)
        m_session_manager->CloseSession(static_cast<uint16_t>(id));
    m_processor.SetLogin(false);
}

void MultiWBSessionProcessor::OnSessionMsg(uint32_t sessionId)
{
    uint32_t held = 0;
    {
        std::lock_guard<std::mutex> guard(m_create_lock);
        held = m_session_id.load(std::memory_order_acquire);
        if (sessionId != held && m_creating)
            m_early.insert(sessionId);
    }
    if (!m_session_manager || sessionId != held)
        return;
    // The cast loses nothing: sessionId equals held here, and m_session_id is only ever given
    // 16-bit ids or 0.
    const auto id = static_cast<uint16_t>(sessionId);
    while (SESSION_EVENT2* event = m_session_manager->GetSessionEvent(id))
    {
        ProcessEvent(*event, held);
        // The event goes back to the manager here, so nothing may keep a reference to it beyond
        // ProcessEvent.
        m_session_manager->FreeSessionEvent(id, event);
    }
}

void MultiWBSessionProcessor::ProcessEvent(const SESSION_EVENT2& event, uint32_t held)
{
    const bool ours = event.wSessionID == held;
    switch (event.dwEvent)
    {
    case SESSION_EVENT_CREATED:
        WBLog("Session Created,SessionID = %d.\n", event.wSessionID);
        if (!ours)
            m_session_manager->CloseSession(event.wSessionID);
        else if (m_notify)
            m_notify->OnSessionCreated();
        break;
    case SESSION_EVENT_CREATE_FAILED:
        WBLog("Session Create Failed,SessionID = %d.\n", event.wSessionID);
        if (!ours)
            m_session_manager->CloseSession(event.wSessionID);
        else if (m_notify)
            m_notify->OnSessionCreateFailed();
        break;
    case SESSION_EVENT_CLOSED:
        WBLog("Session Closed,SessionID = %d.\n", event.wSessionID);
        if (!ours)
            m_session_manager->CloseSession(event.wSessionID);
        else if (m_notify)
            m_notify->OnSessionClosed();
        break;
    case SESSION_EVENT_DATA:
        // Data of another session is no business of this board's room.
        if (ours)
            m_handler.ProcessMsg(event.pData, event.dwDataLen);
        break;
    case SESSION_EVENT_SEND_READY:
        if (!ours)
            m_session_manager->CloseSession(event.wSessionID);
        else
            m_processor.OnSendReady();
        break;
    case SESSION_EVENT_RECONNECTING:
    case SESSION_EVENT_RECONNECTED:
        if (!ours)
            m_session_manager->CloseSession(event.wSessionID);
        break;
    default: break;
    }
}

} // namespace multiwhiteboard
