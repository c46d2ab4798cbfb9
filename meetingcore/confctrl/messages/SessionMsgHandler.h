// The receiver of message 200: drains the waiting events of a session and hands each to the
// session-event record of the state that is current at that moment.
#pragma once

#include "meetingcore/confctrl/messages/HandlerMsg.h"
#include "meetingcore/confctrl/states/SessionEventProcessor.h"

#include <functional>

class CConfMsgProcessor;
class ConfStateController;
class ISessionManager2;
class LoginStageTimer;
struct WBASE_NOTIFY;

class SessionMsgHandler : public MsgHandler
{
public:
    // `mainRoomSession` tells the saved main-room session (0 when none).
    SessionMsgHandler(ISessionManager2* sessions, SessionProcessorMap* records, std::function<uint16_t()> mainRoomSession);
    ~SessionMsgHandler() override;
    SessionMsgHandler(const SessionMsgHandler&) = delete;
    SessionMsgHandler& operator=(const SessionMsgHandler&) = delete;

    void SetStateController(ConfStateController* controller) { m_controller = controller; }
    // The conference writer hears every session's send-ready and closed events, so that the
    // requests waiting in its backlog go out, or are dropped, with their session.
    void SetConfWriter(CConfMsgProcessor* writer) { m_writer = writer; }
    void SetLoginStageTimer(LoginStageTimer* timer) { m_stageTimer = timer; }
    // The target every conference session is created with: it posts message 200.
    void MakeSessionNotify(WBASE_NOTIFY* out);

    bool handleMsg(HandlerMsg* msg) override;

private:
    ConfStateController* m_controller = nullptr;
    CConfMsgProcessor* m_writer = nullptr;
    LoginStageTimer* m_stageTimer = nullptr;
    ISessionManager2* m_sessions;
    SessionProcessorMap* m_records;
    std::function<uint16_t()> m_mainRoomSession;
};
