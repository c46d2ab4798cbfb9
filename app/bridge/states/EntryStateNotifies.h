// The notify objects of the conference states before the meeting room, of the entrance request
// and of the update check: each implements one core callback interface and turns every call
// into one message to its UI object, with the core's records converted to value objects. The
// calls arrive on the main thread. Without a UI object (none bound yet, or the window has gone)
// every call does nothing and a call with an answer answers false.
#pragma once

#include "bridge/states/NotifyKeeper.h"
#include "bridge/states/StateDelegates.h"
#include "bridge/states/UIWeakRef.h"
#include "meetingcore/confctrl/ClientUpdate.h"
#include "meetingcore/confctrl/states/ConfStateCallbacks.h"

#include <list>
#include <string>

template <class Callback, class Delegate>
class StateNotify : public Callback, public BridgeNotify
{
public:
    void setUICallback(Delegate* delegate) { m_ui.reset(delegate); }
    void clearUICallback() override { m_ui.reset(nullptr); }
    Delegate* uiCallback() const { return m_ui.get(); }

private:
    UIWeakRef<Delegate> m_ui;
};

class NoneStateNotify final : public StateNotify<NoneConfStateCallBack, NoneStateDelegate>
{
public:
    void enterIntoLoginView() override;
};

class CLoginServerNotify final : public StateNotify<LoginConfStateCallback, LoginStateDelegate>
{
public:
    void OnActionResult(int result) override;
    void OnSessionClosed() override;
    void OnSessionCreateFailed() override;
    bool OnNotNeedUpdate() override;
    bool OnNeedUpdate(bool force, const std::string& version, const std::list<std::string>& urls) override;
};

class CSelectRoomNotify final : public StateNotify<SelectRoomConfStateCallback, SelectRoomStateDelegate>
{
public:
    void OnActionResult(int result) override;
    void OnSessionClosed() override;
    void LoadRoomList(const std::list<RoomInfo>& rooms, int topNodeFlag) override;
    void ResetRoomList() override;
};

class CStartupRoomNotify final : public StateNotify<StartuptRoomConfStateCallback, StartupRoomStateDelegate>
{
public:
    void OnActionResult(int result) override;
    // The user's cancel closes the session: the window hears a closed session.
    void OnUserCancel() override;
    void OnSessionClosed() override;
    void OnSessionCreateFailed() override;
    void OnState(int step) override;
    bool InputRoomPassword() override;
    bool OnNeedUpdate(bool force, const std::string& version, const std::list<std::string>& urls) override;
};

// The messages of both switches, which go to a start-up room delegate; the logged arrivals are
// the switch's own.
template <class Callback>
class SwitchRoomNotify : public StateNotify<Callback, StartupRoomStateDelegate>
{
public:
    void OnActionResult(int result) override;
    void OnUserCancel() override;
    void OnSessionClosed() override;
    void OnSessionCreateFailed() override;
    void OnState(int step) override;
    bool InputRoomPassword() override;
    bool OnNeedUpdate(bool force, const std::string& version, const std::list<std::string>& urls) override;
};

class SwitchGroupRoomNotify final : public SwitchRoomNotify<SwitchGroupConfStateCallback>
{
public:
    void enterIntoGroupRoomView() override;
    void backToMainRoom() override;
};

class SwitchMainRoomNotify final : public SwitchRoomNotify<SwitchMainConfStateCallback>
{
public:
    void enterIntoMainRoomView() override;
    void backToGroupRoom() override;
};

class EntranceConfigNotify final : public StateNotify<IEntranceConfigNotify, EntranceConfigDelegate>
{
public:
    void OnEntranceConfigFailed(int result) override;
    void OnEntranceConfigRep(const char* platformType, const char* configCenterAddr) override;
};

class ClientUpdateNotify final : public StateNotify<IClientUpdateNotify, ClientUpdateDelegate>
{
public:
    void OnCheckUpdateFail(int code) override;
    void OnNotNeedUpdate() override;
    void OnNeedUpdate(int forced, const std::string& version, const std::list<std::string>& urls) override;
};
