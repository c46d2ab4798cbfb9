// The nine conference states. Each owns the action of its step and holds the application's
// notify object for it; the operations are what the application's adaptors call.
#pragma once

#include "meetingcore/confctrl/actions/ConfActionFactory.h"
#include "meetingcore/confctrl/states/ConfStateCallbacks.h"
#include "meetingcore/confctrl/messages/HandlerMsg.h"

#include <memory>

class ConfStateController;

// Base of the states: it filters the message and leaves the sub-codes to OnStep. A derived class
// supplies a fixed id and its own reactions.
class ConfState : public MsgHandler
{
public:
    ConfState(int id, ConfStateController* controller) : m_id(id), m_controller(controller) {}
    // Reaction to message 1125; other ids are ignored.
    bool handleMsg(HandlerMsg* msg) override;
    int GetStateID() const { return m_id; }

protected:
    // Reaction to one sub-code of 1125; false when the state does not list it.
    virtual bool OnStep(int subCode) = 0;
    // Makes this state's id the controller's current one; it does not post a step.
    void MakeCurrent();

    int m_id;
    // Used without a null check by MakeCurrent and by several constructors, so a state needs a
    // valid controller from the start and for as long as its operations are called.
    ConfStateController* m_controller;
};

// The state with id 0. It has no action, so its steps only inform the callback.
class NoneConfState : public ConfState
{
public:
    explicit NoneConfState(ConfStateController* controller) : ConfState(0, controller) {}
    void SetUICallback(NoneConfStateCallBack* callback) { m_callback = callback; }
    void StartLoginServer();

protected:
    bool OnStep(int subCode) override;

private:
    NoneConfStateCallBack* m_callback = nullptr;
};

// Handles sub-codes 2, 4 and 22. Its own operations post 2 and 22; a 4 has to come from elsewhere.
class LoginConfState : public ConfState
{
public:
    LoginConfState(ConfStateController* controller, SessionEventProcessor* record);
    // Has no effect when the factory returned no action; the callback is then not even stored.
    void SetUICallback(LoginConfStateCallback* callback);
    void LoginServer();
    void CancelLogin();
    // Lends the action without giving up ownership; the pointer can be null and ends with the
    // state.
    CLoginServerAction* GetAction() const { return m_action.get(); }

protected:
    bool OnStep(int subCode) override;

private:
    std::unique_ptr<CLoginServerAction> m_action;
    LoginConfStateCallback* m_callback = nullptr;
};

// Handles sub-codes 5, 6 and 8. Call StartSelectRoom first: it is the operation here that makes
// the state current, and the other two rely on that.
class SelectRoomConfState : public ConfState
{
public:
    SelectRoomConfState(ConfStateController* controller, SessionEventProcessor* record);
    void SetUICallback(SelectRoomConfStateCallback* callback);
    void StartSelectRoom();
    void SelectedRoom();
    void CancelSelectRoom();
    CSelectRoomAction* GetAction() const { return m_action.get(); }

protected:
    bool OnStep(int subCode) override;

private:
    std::unique_ptr<CSelectRoomAction> m_action;
    SelectRoomConfStateCallback* m_callback = nullptr;
};

// No operation makes this state current; it only runs its action while its id is current.
class LoginFrontServerConfState : public ConfState
{
public:
    LoginFrontServerConfState(ConfStateController* controller, SessionEventProcessor* record);
    LoginFrontServerAction* GetAction() const { return m_action.get(); }

protected:
    bool OnStep(int subCode) override;

private:
    std::unique_ptr<LoginFrontServerAction> m_action;
};

// Handles 6, 9, 10, 11, 12 and 22. There are three ways to start (9 with mode 0 or 1, and 11),
// while 10 resumes a startup after a password was entered.
class StartupRoomConfState : public ConfState
{
public:
    StartupRoomConfState(ConfStateController* controller, SessionEventProcessor* record);
    void SetUICallback(StartuptRoomConfStateCallback* callback);
    void StartupMeetingRoom();
    void StartupMeetingRoomWhenUserSelectedRoom();
    void StartupMeetingRoomWhenUpdateLater();
    void StartupMeetingRoomWhenInputRoomPassWord();
    void CancelStartup();
    void ExitStartupMeetingRoom();
    void StartupSuccess();
    CStartupRoomAction* GetAction() const { return m_action.get(); }

protected:
    bool OnStep(int subCode) override;

private:
    std::unique_ptr<CStartupRoomAction> m_action;
    StartuptRoomConfStateCallback* m_callback = nullptr;
};

// Unlike the other states with an action, it has none until StartMeetingRoom, and none again after
// ExitMeetingRoom.
class MainRoomConfState : public ConfState
{
public:
    MainRoomConfState(ConfStateController* controller, SessionEventProcessor* record)
        : ConfState(6, controller), m_record(record)
    {
    }
    // Stores the callback without passing it to a running action; the action receives it in the
    // next StartMeetingRoom. Set it before starting the meeting.
    void SetUICallback(MainRoomConfStateCallback* callback) { m_callback = callback; }
    // Do not keep this pointer: StartMeetingRoom replaces the action and ExitMeetingRoom destroys
    // it. It is null while no meeting runs.
    IConfMainAction* GetMainAction() const { return m_action.get(); }
    void StartMeetingRoom();
    void ExitMeetingRoom();

protected:
    bool OnStep(int subCode) override;

private:
    // Kept because the action is made later; each new action gets the same record.
    SessionEventProcessor* m_record;
    std::unique_ptr<CConfMainAction> m_action;
    MainRoomConfStateCallback* m_callback = nullptr;
};

// No operation makes this state current and nothing sets its callback.
class GroupRoomConfState : public ConfState
{
public:
    explicit GroupRoomConfState(ConfStateController* controller) : ConfState(7, controller) {}

protected:
    bool OnStep(int subCode) override;

private:
    MainRoomConfStateCallback* m_callback = nullptr;
};

// The two room switches: the same operations with their own sub-codes.
template <typename Action, typename Callback>
class SwitchRoomConfState : public ConfState
{
public:
    // Filled by position, so the order of these fields matters: an initialiser of three numbers is
    // read as started, cancelled, finished.
    struct Codes
    {
        int started, cancelled, finished;
    };
    // Takes over the action. It may be null, in which case Switch still posts its code but the
    // other operations do nothing.
    SwitchRoomConfState(int id, ConfStateController* controller, std::unique_ptr<Action> action, Codes codes)
        : ConfState(id, controller), m_action(std::move(action)), m_codes(codes)
    {
    }
    void SetUICallback(Callback* callback)
    {
        if (!m_action)
            return;
        // Kept in step with the action's own copy, so that the steps and the action report to the
        // same object.
        m_callback = callback;
        m_action->SetNotify(callback);
    }
    void Switch();
    void CancelSwitch();
    void SwitchSuccess();
    Action* GetAction() const { return m_action.get(); }

protected:
    bool OnStep(int subCode) override;

private:
    std::unique_ptr<Action> m_action;
    Codes m_codes;
    Callback* m_callback = nullptr;
};

using SwitchGroupConfState = SwitchRoomConfState<CSwitchGroupRoomAction, SwitchGroupConfStateCallback>;
using SwitchMainConfState = SwitchRoomConfState<CSwitchMainRoomAction, SwitchMainConfStateCallback>;
