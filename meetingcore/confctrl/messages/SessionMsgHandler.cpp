/*
 * Drains a session's event queue on the main thread when message 200 arrives. For each event the
 * conference writer is told first if it is a send-ready or closed event, then the record of the
 * current state processes it, and last the event is given back to the session manager. The
 * controller, writer and stage timer are set after construction; without a controller the state
 * counts as none.
 */
#include "meetingcore/confctrl/messages/SessionMsgHandler.h"

#include "meetingcore/protocol/ConfMsgProcessor.h"
#include "meetingcore/confctrl/states/ConfStateController.h"
#include "meetingcore/confctrl/messages/MsgMgr.h"
#include "sessionmanager/isessionmanager.h"

SessionMsgHandler::SessionMsgHandler(ISessionManager2* sessions, SessionProcessorMap* records,
                                     std::function<uint16_t()> mainRoomSession)
    : m_sessions(sessions), m_records(records), m_mainRoomSession(std::move(mainRoomSession))
{
    MsgMgr::GetInstance()->AddHandler(this);
}

SessionMsgHandler::~SessionMsgHandler()
{
    MsgMgr::GetInstance()->RemoveHandler(this);
}

void SessionMsgHandler::MakeSessionNotify(WBASE_NOTIFY* out)
{
    MakeConfNotify(out, CONF_MSG_SESSION_EVENT, this);
}

bool SessionMsgHandler::handleMsg(HandlerMsg* msg)
{
    if (!msg || msg->id != CONF_MSG_SESSION_EVENT)
        return false;
    if (!m_sessions)
        return true;
    const auto sessionID = static_cast<uint16_t>(msg->lparam);
    // The loop takes whatever is waiting, not one event per message. If three events were posted
    // as three messages, the first may handle all three and the others then find the queue empty.
    while (SESSION_EVENT2* event = m_sessions->GetSessionEvent(sessionID))
    {
        if (m_writer && event->dwEvent == SESSION_EVENT_SEND_READY)
            m_writer->OnSendReady(sessionID);
        else if (m_writer && event->dwEvent == SESSION_EVENT_CLOSED)
            m_writer->OnSessionClosed(sessionID);
        // Fetched per event: handling one event may make another state current.
        const int state = m_controller ? m_controller->GetCurStateID() : CONF_STATE_NONE;
        SessionEventProcessor* record = GetSessionEventProcessor(m_records, state);
        // The main-room session is asked for again with each event, since handling the previous
        // one may have changed it. The event is freed after this call because the processing still
        // reads it.
        ProcessSessionEvent(record, event, m_mainRoomSession ? m_mainRoomSession() : 0, m_stageTimer);
        m_sessions->FreeSessionEvent(sessionID, event);
    }
    return true;
}
