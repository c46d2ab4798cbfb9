/*
 * Binds a UI object to a conference state and forwards the UI's commands to that state. Binding
 * finds the state by its id, creates one notify object, gives the notify its UI and then gives the
 * state the notify, so events flow from state to notify to UI. Commands go the other way through
 * m_pAction, and each is silently dropped while that pointer is null. The template bodies live
 * here, so the instantiations below are what other code links against.
 */
#include "bridge/states/EntryStateAdaptors.h"

#include "meetingcore/confctrl/states/ConfStates.h"

template <class State, int kStateId, class Notify, class Delegate>
ConfStateAdaptor<State, kStateId, Notify, Delegate>::ConfStateAdaptor(Delegate* ui)
{
    // Construction and later rebinding share one path, so an adaptor can be built with a null UI
    // and be given its real one afterwards.
    setUICallback(ui);
}

template <class State, int kStateId, class Notify, class Delegate>
void ConfStateAdaptor<State, kStateId, Notify, Delegate>::setUICallback(Delegate* ui)
{
    // The lookup is repeated as long as it has found nothing, so a call made before the state
    // exists can be followed by one that succeeds. A state of another type under this id also
    // leaves the pointer null.
    if (!m_pAction)
        m_pAction = dynamic_cast<State*>(FindConfState(kStateId));
    // One notify serves every rebinding; only the UI inside it changes.
    if (!m_pNotify)
        m_pNotify = std::make_unique<Notify>();
    // The UI goes in before the state learns of the notify, so an event raised during
    // SetUICallback already finds its receiver.
    notify()->setUICallback(ui);
    if (m_pAction)
        m_pAction->SetUICallback(notify());
}

// Each adaptor needs its line here, with the same arguments as in the header; a new state without
// one compiles but fails to link.
template class ConfStateAdaptor<NoneConfState, 0, NoneStateNotify, NoneStateDelegate>;
template class ConfStateAdaptor<LoginConfState, 2, CLoginServerNotify, LoginStateDelegate>;
template class ConfStateAdaptor<SelectRoomConfState, 3, CSelectRoomNotify, SelectRoomStateDelegate>;
template class ConfStateAdaptor<StartupRoomConfState, 5, CStartupRoomNotify, StartupRoomStateDelegate>;
template class ConfStateAdaptor<SwitchGroupConfState, 8, SwitchGroupRoomNotify, StartupRoomStateDelegate>;
template class ConfStateAdaptor<SwitchMainConfState, 9, SwitchMainRoomNotify, StartupRoomStateDelegate>;

template <class State, int kStateId, class Notify>
void SwitchRoomStateAdaptor<State, kStateId, Notify>::Switch()
{
    // The base depends on the template parameters, so its members are found only through this->.
    if (this->m_pAction)
        this->m_pAction->Switch();
}

template <class State, int kStateId, class Notify>
void SwitchRoomStateAdaptor<State, kStateId, Notify>::CancelSwitch()
{
    if (this->m_pAction)
        this->m_pAction->CancelSwitch();
}

template <class State, int kStateId, class Notify>
void SwitchRoomStateAdaptor<State, kStateId, Notify>::SwitchSuccess()
{
    if (this->m_pAction)
        this->m_pAction->SwitchSuccess();
}

// Instantiated separately from the base above, since instantiating a base class does not generate
// the derived members.
template class SwitchRoomStateAdaptor<SwitchGroupConfState, 8, SwitchGroupRoomNotify>;
template class SwitchRoomStateAdaptor<SwitchMainConfState, 9, SwitchMainRoomNotify>;

void NoneStateAdaptor::StartLoginServer()
{
    if (m_pAction)
        m_pAction->StartLoginServer();
}

void LoginStateAdaptor::loginServer()
{
    if (m_pAction)
        m_pAction->LoginServer();
}

void LoginStateAdaptor::checkNeedUpdate()
{
    loginServer();
}

void LoginStateAdaptor::cancelLogin()
{
    if (m_pAction)
        m_pAction->CancelLogin();
}

void SelectRoomStateAdaptor::StartSelectRoom()
{
    if (m_pAction)
        m_pAction->StartSelectRoom();
}

void SelectRoomStateAdaptor::SelectedRoom()
{
    if (m_pAction)
        m_pAction->SelectedRoom();
}

void SelectRoomStateAdaptor::CancelSelectRoom()
{
    if (m_pAction)
        m_pAction->CancelSelectRoom();
}

void StartUpRoomStateAdaptor::StartupMeetingRoom()
{
    if (m_pAction)
        m_pAction->StartupMeetingRoom();
}

void StartUpRoomStateAdaptor::StartupMeetingRoomWhenUserSelectedRoom()
{
    if (m_pAction)
        m_pAction->StartupMeetingRoomWhenUserSelectedRoom();
}

void StartUpRoomStateAdaptor::StartupMeetingRoomWhenUpdateLater()
{
    if (m_pAction)
        m_pAction->StartupMeetingRoomWhenUpdateLater();
}

void StartUpRoomStateAdaptor::StartupMeetingRoomWhenInputRoomPassWord()
{
    if (m_pAction)
        m_pAction->StartupMeetingRoomWhenInputRoomPassWord();
}

void StartUpRoomStateAdaptor::CancelStartup()
{
    if (m_pAction)
        m_pAction->CancelStartup();
}

void StartUpRoomStateAdaptor::ExitStartupMeetingRoom()
{
    if (m_pAction)
        m_pAction->ExitStartupMeetingRoom();
}

void StartUpRoomStateAdaptor::StartupSuccess()
{
    if (m_pAction)
        m_pAction->StartupSuccess();
}
