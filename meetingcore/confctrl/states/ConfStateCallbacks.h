// What the application implements to hear the conference states: one notify interface per
// state. Every notification arrives on the main thread; every operation does nothing by default.
#pragma once

#include "meetingcore/records/RoomInfo.h"

#include <list>
#include <string>

class IActionNotify
{
public:
    // The action's final result: 0 success, else the server's result code or a local code.
    virtual void OnActionResult(int /*result*/) {}

protected:
    ~IActionNotify() = default;
};

class NoneConfStateCallBack
{
public:
    virtual void enterIntoLoginView() {}
    virtual void OnNoneStep1() {}

protected:
    ~NoneConfStateCallBack() = default;
};

class LoginConfStateCallback : public IActionNotify
{
public:
    virtual void OnSessionClosed() {}       // the front session closed
    virtual void OnSessionCreateFailed() {} // the front session could not be made
    virtual void OnCancelLogin() {}
    virtual void OnLoginStep() {}
    virtual bool OnNotNeedUpdate() { return false; }
    virtual bool OnNeedUpdate(bool /*force*/, const std::string& /*version*/, const std::list<std::string>& /*urls*/)
    {
        return false;
    }

protected:
    ~LoginConfStateCallback() = default;
};

class SelectRoomConfStateCallback : public IActionNotify
{
public:
    virtual void OnSessionClosed() {}
    virtual void LoadRoomList(const std::list<RoomInfo>& /*rooms*/, int /*topNodeFlag*/) {}
    virtual void ResetRoomList() {}
    virtual void OnStartSelectRoom() {}
    virtual void OnSelectedRoom() {}
    virtual void OnCancelSelectRoom() {}

protected:
    ~SelectRoomConfStateCallback() = default;
};

class IStartupRoomNotify : public IActionNotify
{
public:
    virtual void OnUserCancel() {}
    virtual void OnSessionClosed() {}
    virtual void OnSessionCreateFailed() {}
    virtual void OnState(int /*step*/) {}
    virtual bool InputRoomPassword() { return false; }

protected:
    ~IStartupRoomNotify() = default;
};

class StartuptRoomConfStateCallback : public IStartupRoomNotify
{
public:
    virtual void OnStartupMeetingRoom() {}
    virtual void OnRoomPasswordEntered() {}
    virtual void OnUpdateLater() {}
    virtual void OnCancelStartup() {}
    virtual void OnStartupSuccess() {}
    virtual void OnExitStartup() {}
    virtual bool OnNeedUpdate(bool /*force*/, const std::string& /*version*/, const std::list<std::string>& /*urls*/)
    {
        return false;
    }

protected:
    ~StartuptRoomConfStateCallback() = default;
};

// Shared by the switch into a group room and the switch back to the main room.
class SwitchRoomConfStateCallback : public IStartupRoomNotify
{
public:
    virtual void OnSwitch() {}
    virtual void OnCancelSwitch() {}
    virtual void OnSwitchSuccess() {}
    virtual bool OnNeedUpdate(bool /*force*/, const std::string& /*version*/, const std::list<std::string>& /*urls*/)
    {
        return false;
    }

protected:
    ~SwitchRoomConfStateCallback() = default;
};

class SwitchGroupConfStateCallback : public SwitchRoomConfStateCallback
{
public:
    virtual void enterIntoGroupRoomView() {}
    virtual void backToMainRoom() {}

protected:
    ~SwitchGroupConfStateCallback() = default;
};

class SwitchMainConfStateCallback : public SwitchRoomConfStateCallback
{
public:
    virtual void enterIntoMainRoomView() {}
    virtual void backToGroupRoom() {}

protected:
    ~SwitchMainConfStateCallback() = default;
};

// The entrance request's listener.
class IEntranceConfigNotify
{
public:
    // 0x1002 the session could not be made, 0x1003 it closed, -1 the reply lacked a value.
    virtual void OnEntranceConfigFailed(int /*result*/) {}
    virtual void OnEntranceConfigRep(const char* /*platformType*/, const char* /*configCenterAddr*/) {}

protected:
    ~IEntranceConfigNotify() = default;
};

#include "meetingcore/confctrl/IConfMainNotify.h"
