// The front-server actions: the user login (state 2), the room list (state 3) and both in one
// (state 4). Idle stand-ins until this build carries the conference commands they speak.
#pragma once

#include "meetingcore/confctrl/UnavailableAction.h"

class CLoginServerAction : public UnavailableAction<LoginConfStateCallback>
{
public:
    explicit CLoginServerAction(SessionEventProcessor* record) : UnavailableAction("CLoginServerAction", record) {}
};

class LoginFrontServerAction : public UnavailableAction<LoginConfStateCallback>
{
public:
    explicit LoginFrontServerAction(SessionEventProcessor* record)
        : UnavailableAction("LoginFrontServerAction", record)
    {
    }
    // The room list on the open front session; 0 when nothing was sent.
    int RequestRoomList() { return 0; }
};

class CSelectRoomAction : public UnavailableAction<SelectRoomConfStateCallback>
{
public:
    explicit CSelectRoomAction(SessionEventProcessor* record) : UnavailableAction("CSelectRoomAction", record) {}
};
