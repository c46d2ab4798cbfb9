// The adaptors of the conference states before the meeting room: each method is the state
// operation of the same name, which does nothing while the state has no action. Main thread only.
#pragma once

#include "bridge/states/BaseStateAdaptor.h"

class NoneConfState;
class LoginConfState;
class SelectRoomConfState;
class StartupRoomConfState;
template <typename Action, typename Callback>
class SwitchRoomConfState;
class CSwitchGroupRoomAction;
class CSwitchMainRoomAction;
using SwitchGroupConfState = SwitchRoomConfState<CSwitchGroupRoomAction, SwitchGroupConfStateCallback>;
using SwitchMainConfState = SwitchRoomConfState<CSwitchMainRoomAction, SwitchMainConfStateCallback>;

class NoneStateAdaptor final : public ConfStateAdaptor<NoneConfState, 0, NoneStateNotify, NoneStateDelegate>
{
public:
    using ConfStateAdaptor::ConfStateAdaptor;
    // Makes the none state current and starts the login flow.
    void StartLoginServer();
};

class LoginStateAdaptor final : public ConfStateAdaptor<LoginConfState, 2, CLoginServerNotify, LoginStateDelegate>
{
public:
    using ConfStateAdaptor::ConfStateAdaptor;
    void loginServer();
    // The same as loginServer: the login action checks for an update first.
    void checkNeedUpdate();
    void cancelLogin();
    void loginDone() {}
};

class SelectRoomStateAdaptor final
    : public ConfStateAdaptor<SelectRoomConfState, 3, CSelectRoomNotify, SelectRoomStateDelegate>
{
public:
    using ConfStateAdaptor::ConfStateAdaptor;
    void StartSelectRoom();
    void SelectedRoom();
    void CancelSelectRoom();
};

class StartUpRoomStateAdaptor final
    : public ConfStateAdaptor<StartupRoomConfState, 5, CStartupRoomNotify, StartupRoomStateDelegate>
{
public:
    using ConfStateAdaptor::ConfStateAdaptor;
    void StartupMeetingRoom();
    void StartupMeetingRoomWhenUserSelectedRoom();
    void StartupMeetingRoomWhenUpdateLater();
    void StartupMeetingRoomWhenInputRoomPassWord();
    void CancelStartup();
    void ExitStartupMeetingRoom();
    void StartupSuccess();
};

template <class State, int kStateId, class Notify>
class SwitchRoomStateAdaptor : public ConfStateAdaptor<State, kStateId, Notify, StartupRoomStateDelegate>
{
public:
    using ConfStateAdaptor<State, kStateId, Notify, StartupRoomStateDelegate>::ConfStateAdaptor;
    void Switch();
    void CancelSwitch();
    void SwitchSuccess();
};

class SwitchGroupRoomStateAdaptor final : public SwitchRoomStateAdaptor<SwitchGroupConfState, 8, SwitchGroupRoomNotify>
{
public:
    using SwitchRoomStateAdaptor::SwitchRoomStateAdaptor;
};

class SwitchMainRoomStateAdaptor final : public SwitchRoomStateAdaptor<SwitchMainConfState, 9, SwitchMainRoomNotify>
{
public:
    using SwitchRoomStateAdaptor::SwitchRoomStateAdaptor;
};
