/*
 * Splits the phases of a conference, from login to the meeting itself, into operations that the
 * application calls and numbered steps that follow them. An operation typically marks its state as
 * current, prepares the action and posts a sub-code. The step arrives in handleMsg, which passes
 * the sub-code to the state's OnStep, and that runs the action or calls the application's
 * callback. Sub-codes are read per state: 6 leads to OnCancelSelectRoom in one state and to
 * OnCancelStartup in another, so the current state id must be right before a step is posted.
 */
#include "meetingcore/confctrl/states/ConfStates.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/states/ConfStateController.h"

// Returns false for a null message, for another id and for a sub-code that the state rejects, so
// false means "not handled here" and not that an action failed.
bool ConfState::handleMsg(HandlerMsg* msg)
{
    if (!msg || msg->id != CONF_MSG_STATE_STEP)
        return false;
    // The sub-code travels in wparam; for example, a wparam of 2 reaches LoginConfState::OnStep as
    // 2 and starts its action.
    return OnStep(static_cast<int>(msg->wparam));
}

// Called before the step is posted by operations that begin a phase. Operations that continue a
// phase, such as SelectedRoom or StartupSuccess, leave the id alone and count on the state being
// current already.
void ConfState::MakeCurrent()
{
    m_controller->SetCurStateID(m_id);
}

// ---------------------------------------------------------------------------------------------

void NoneConfState::StartLoginServer()
{
    MakeCurrent();
    PostConfStateStep(0);
}

bool NoneConfState::OnStep(int subCode)
{
    // Both steps of this state do nothing but call the callback, so without one there is nothing
    // to handle.
    if (!m_callback)
        return false;
    if (subCode == 0)
        m_callback->enterIntoLoginView();
    else if (subCode == 1)
        m_callback->OnNoneStep1();
    else
        return false;
    return true;
}

// ---------------------------------------------------------------------------------------------

LoginConfState::LoginConfState(ConfStateController* controller, SessionEventProcessor* record)
    : ConfState(2, controller), m_action(ConfActionFactory::CreateLoginServerAction(controller->GetOwner(), record))
{
}

// The callback is held twice: OnStep uses the state's copy and the action gets its own through
// SetNotify. Changing one without the other would split the reports between two objects.
void LoginConfState::SetUICallback(LoginConfStateCallback* callback)
{
    if (!m_action)
        return;
    m_callback = callback;
    m_action->SetNotify(callback);
}

void LoginConfState::LoginServer()
{
    if (!m_action)
        return;
    // The action does not run here. It starts when sub-code 2 reaches OnStep, so the caller gets
    // control back with only the state id changed and the step posted.
    MakeCurrent();
    PostConfStateStep(2);
}

void LoginConfState::CancelLogin()
{
    if (!m_action)
        return;
    MakeCurrent();
    // The action is cancelled before 22 is posted, so OnCancelLogin is told of a login that has
    // already been asked to stop.
    m_action->Cancel();
    PostConfStateStep(22);
}

// Only the action is required here. Sub-code 2 runs the login even when no callback is set, while
// 4 and 22 then count as handled without telling anyone.
bool LoginConfState::OnStep(int subCode)
{
    if (!m_action)
        return false;
    switch (subCode)
    {
    case 2:
        m_action->Excute();
        return true;
    case 4:
        if (m_callback)
            m_callback->OnLoginStep();
        return true;
    case 22:
        if (m_callback)
            m_callback->OnCancelLogin();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------

SelectRoomConfState::SelectRoomConfState(ConfStateController* controller, SessionEventProcessor* record)
    : ConfState(3, controller), m_action(ConfActionFactory::CreateSelectRoomAction(controller->GetOwner(), record))
{
}

void SelectRoomConfState::SetUICallback(SelectRoomConfStateCallback* callback)
{
    if (!m_action)
        return;
    m_callback = callback;
    m_action->SetNotify(callback);
}

// Has no check for an action, unlike the two operations below, because step 5 checks for it and
// calls OnStartSelectRoom either way.
void SelectRoomConfState::StartSelectRoom()
{
    MakeCurrent();
    PostConfStateStep(5);
}

void SelectRoomConfState::SelectedRoom()
{
    if (!m_action)
        return;
    // A made choice ends the action with Done and an abandoned one with Cancel; the posted codes,
    // 8 and 6, keep the two outcomes apart for the callback as well.
    m_action->Done();
    PostConfStateStep(8);
}

void SelectRoomConfState::CancelSelectRoom()
{
    if (!m_action)
        return;
    m_action->Cancel();
    PostConfStateStep(6);
}

bool SelectRoomConfState::OnStep(int subCode)
{
    // Without a callback even step 5 is refused, so the action is not started either.
    if (!m_callback)
        return false;
    switch (subCode)
    {
    case 5:
        // The action starts first and the callback is told second; StartupRoomConfState::OnStep
        // uses the opposite order.
        if (m_action)
            m_action->Excute();
        m_callback->OnStartSelectRoom();
        return true;
    case 6:
        m_callback->OnCancelSelectRoom();
        return true;
    case 8:
        m_callback->OnSelectedRoom();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------

LoginFrontServerConfState::LoginFrontServerConfState(ConfStateController* controller, SessionEventProcessor* record)
    : ConfState(4, controller), m_action(ConfActionFactory::CreateLoginFrontServerAction(controller->GetOwner(), record))
{
}

bool LoginFrontServerConfState::OnStep(int subCode)
{
    if (!m_action)
        return false;
    switch (subCode)
    {
    // LoginConfState also uses 2 to run its action; the state that receives the step decides which
    // login takes place.
    case 2:
        m_action->Excute();
        return true;
    case 3:
        m_action->RequestRoomList();
        return true;
    default:
        // 8 and 22 would tell a callback that nothing ever sets.
        return false;
    }
}

// ---------------------------------------------------------------------------------------------

StartupRoomConfState::StartupRoomConfState(ConfStateController* controller, SessionEventProcessor* record)
    : ConfState(5, controller), m_action(ConfActionFactory::CreateStartupRoomAction(controller->GetOwner(), record))
{
}

void StartupRoomConfState::SetUICallback(StartuptRoomConfStateCallback* callback)
{
    if (!m_action)
        return;
    m_callback = callback;
    m_action->SetNotify(callback);
}

void StartupRoomConfState::StartupMeetingRoom()
{
    if (!m_action)
        return;
    MakeCurrent();
    // The mode must be set before step 9 is posted, because that step runs Excute. Both operations
    // that post 9 set it anew, so a mode of 1 from an earlier start does not linger.
    m_action->SetMode(0);
    PostConfStateStep(9);
}

void StartupRoomConfState::StartupMeetingRoomWhenUserSelectedRoom()
{
    if (!m_action)
        return;
    MakeCurrent();
    m_action->SetMode(1);
    PostConfStateStep(9);
}

void StartupRoomConfState::StartupMeetingRoomWhenUpdateLater()
{
    if (!m_action)
        return;
    MakeCurrent();
    // Shares mode 0 with StartupMeetingRoom but posts 11, which makes OnStep call
    // CreateLoginSession in place of Excute.
    m_action->SetMode(0);
    PostConfStateStep(11);
}

// Continues a startup that is already under way: neither the current id nor the mode is touched,
// and step 10 goes on with CreateMainSession.
void StartupRoomConfState::StartupMeetingRoomWhenInputRoomPassWord()
{
    if (!m_action)
        return;
    PostConfStateStep(10);
}

void StartupRoomConfState::CancelStartup()
{
    if (!m_action)
        return;
    m_action->Cancel();
    PostConfStateStep(6);
}

void StartupRoomConfState::ExitStartupMeetingRoom()
{
    if (!m_action)
        return;
    m_action->Cancel();
    m_controller->SetCurStateID(CONF_STATE_NONE);
    PostConfStateStep(22);
}

void StartupRoomConfState::StartupSuccess()
{
    if (!m_action)
        return;
    m_action->Done();
    PostConfStateStep(12);
}

bool StartupRoomConfState::OnStep(int subCode)
{
    // Both are needed because steps 9, 10 and 11 use the callback and the action together. With no
    // callback set, a posted 9 starts nothing.
    if (!m_callback || !m_action)
        return false;
    switch (subCode)
    {
    case 6:
        m_callback->OnCancelStartup();
        return true;
    case 9:
        // In steps 9 to 11 the callback comes before the action, so the application hears of the
        // step before anything the action reports while it runs.
        m_callback->OnStartupMeetingRoom();
        m_action->Excute();
        return true;
    case 10:
        m_callback->OnRoomPasswordEntered();
        m_action->CreateMainSession();
        return true;
    case 11:
        m_callback->OnUpdateLater();
        m_action->CreateLoginSession();
        return true;
    case 12:
        m_callback->OnStartupSuccess();
        return true;
    case 22:
        m_callback->OnExitStartup();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------

void MainRoomConfState::StartMeetingRoom()
{
    MakeCurrent();
    if (m_action)
    {
        // An earlier meeting action still runs: it stops listening and goes, without the
        // Cancel that would leave the room the new one is about to serve.
        ConfLog("MainRoomConfState::StartMeetingRoom ends the running action.\n");
        m_action->Done();
        m_action.reset();
    }
    // A new action is made for each meeting, whereas the login, selection and startup states keep
    // the one from their constructor.
    m_action = ConfActionFactory::CreateConfMainAction(m_controller->GetOwner());
    if (!m_action)
        return;
    // The callback and the record have to be in place before Excute, since the new action has
    // neither until these calls.
    m_action->SetNotify(m_callback);
    m_action->SetRecord(m_record);
    m_action->Excute();
    PostConfStateStep(13);
}

void MainRoomConfState::ExitMeetingRoom()
{
    if (!m_action)
        return;
    m_action->Cancel();
    m_action.reset();
    PostConfStateStep(22);
}

bool MainRoomConfState::OnStep(int subCode)
{
    if (!m_action || !m_callback)
        return false;
    switch (subCode)
    {
    case 13:
        m_callback->OnRoomStarted();
        return true;
    case 14:
        m_callback->OnRoomEvent2();
        return true;
    case 15:
        m_callback->OnRoomEvent3();
        return true;
    case 22:
        m_callback->OnRoomExit();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------

bool GroupRoomConfState::OnStep(int subCode)
{
    if (!m_callback)
        return false;
    switch (subCode)
    {
    case 18:
        m_callback->OnRoomStarted();
        return true;
    case 19:
        m_callback->OnRoomEvent2();
        return true;
    case 22:
        m_callback->OnRoomEvent3();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------

template <typename Action, typename Callback>
void SwitchRoomConfState<Action, Callback>::Switch()
{
    // Runs the action directly and not from a step as the login state does; the started code then
    // only tells the callback. The state becomes current and the code is posted even when there is
    // no action.
    MakeCurrent();
    if (m_action)
        m_action->Excute();
    PostConfStateStep(m_codes.started);
}

template <typename Action, typename Callback>
void SwitchRoomConfState<Action, Callback>::CancelSwitch()
{
    if (!m_action)
        return;
    m_action->Cancel();
    PostConfStateStep(m_codes.cancelled);
}

template <typename Action, typename Callback>
void SwitchRoomConfState<Action, Callback>::SwitchSuccess()
{
    if (!m_action)
        return;
    // Closes the action before the finished code is posted, so OnSwitchSuccess follows a switch
    // that is already done.
    m_action->Done();
    PostConfStateStep(m_codes.finished);
}

template <typename Action, typename Callback>
bool SwitchRoomConfState<Action, Callback>::OnStep(int subCode)
{
    if (!m_callback)
        return false;
    // The codes are compared at run time because each instance brings its own. They must differ
    // from one another: if cancelled equalled finished, OnSwitchSuccess could not be reached.
    if (subCode == m_codes.started)
        m_callback->OnSwitch();
    else if (subCode == m_codes.cancelled)
        m_callback->OnCancelSwitch();
    else if (subCode == m_codes.finished)
        m_callback->OnSwitchSuccess();
    else
        return false;
    return true;
}

// The member bodies above are in this source file, so other files can link only against the pairs
// instantiated here. A further action and callback pair needs its own line.
template class SwitchRoomConfState<CSwitchGroupRoomAction, SwitchGroupConfStateCallback>;
template class SwitchRoomConfState<CSwitchMainRoomAction, SwitchMainConfStateCallback>;
