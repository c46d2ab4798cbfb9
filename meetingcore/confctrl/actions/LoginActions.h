// The front-server actions: the user login (state 2), the room list on the open front session
// (state 3), and both in one action (state 4). The front session stays open after a
// successful login: the room list and the room login travel on it.
#pragma once

#include "meetingcore/records/RoomInfo.h"
#include "meetingcore/confctrl/states/ConfStateCallbacks.h"
#include "meetingcore/confctrl/actions/IAction.h"
#include "meetingcore/confctrl/states/IConfEventCallback.h"

#include <list>

class CConfDataContainer;
class SessionEventProcessor;

// What the two login actions share: the front session and the user login on it.
class FrontLoginActionBase : public IConfEventCallback, public IAction
{
public:
    FrontLoginActionBase(CConfDataContainer* container, SessionEventProcessor* record, const char* name)
        : m_container(container), m_record(record), m_name(name)
    {
    }
    ~FrontLoginActionBase() override = default;

    void SetNotify(LoginConfStateCallback* notify) { m_notify = notify; }

    int Excute() override;
    void Cancel() override;
    void Done() override;

    void OnSessionCreated(uint16_t sessionID) override;
    void OnSessionCreateFailed(uint16_t sessionID) override;
    void OnFrontUserLoginRep(int32_t result, const FrontUserLoginInfo& info) override;

protected:
    CConfDataContainer* m_container;
    SessionEventProcessor* m_record;
    LoginConfStateCallback* m_notify = nullptr;
    const char* m_name;
};

class CLoginServerAction : public FrontLoginActionBase
{
public:
    CLoginServerAction(CConfDataContainer* container, SessionEventProcessor* record)
        : FrontLoginActionBase(container, record, "OnFront Login Response")
    {
    }
    // Only the action's own session closing is told.
    void OnSessionClosed(uint16_t sessionID) override;
};

class LoginFrontServerAction : public FrontLoginActionBase
{
public:
    LoginFrontServerAction(CConfDataContainer* container, SessionEventProcessor* record)
        : FrontLoginActionBase(container, record, "LoginFrontServerAction::OnFrontUserLoginRep")
    {
    }
    void OnSessionClosed(uint16_t sessionID) override;
    // The room list on the open front session; 0 when none is open.
    int RequestRoomList();
    void OnFrontRoomListRep(int32_t result, const std::list<RoomInfo>& rooms, bool isTopNode) override;
};

class CSelectRoomAction : public IConfEventCallback, public IAction
{
public:
    CSelectRoomAction(CConfDataContainer* container, SessionEventProcessor* record)
        : m_container(container), m_record(record)
    {
    }
    ~CSelectRoomAction() override = default;

    void SetNotify(SelectRoomConfStateCallback* notify) { m_notify = notify; }

    // Asks for the room list on the open front session; 0 when none is open.
    int Excute() override;
    // Logs the user out at the front server and closes the front session.
    void Cancel() override;
    // A room was chosen: the front session stays open for the room entry.
    void Done() override;

    void OnSessionClosed(uint16_t sessionID) override;
    void OnFrontRoomListRep(int32_t result, const std::list<RoomInfo>& rooms, bool isTopNode) override;

private:
    CConfDataContainer* m_container;
    SessionEventProcessor* m_record;
    SelectRoomConfStateCallback* m_notify = nullptr;
};
