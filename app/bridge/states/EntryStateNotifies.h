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
#include <utility>

template <class Callback, class Delegate>
class StateNotify : public Callback, public BridgeNotify
{
public:
    void setUICallback(Delegate* delegate) { m_ui.reset(delegate); }
    void clearUICallback() override { m_ui.reset(nullptr); }
    Delegate* uiCallback() const { return m_ui.get(); }

protected:
    // Sends one message to the UI object, if there is one.
    template <class... Params, class... Args>
    void send(void (Delegate::*message)(Params...), Args&&... args) const
    {
        if (Delegate* ui = uiCallback())
            (ui->*message)(std::forward<Args>(args)...);
    }
    // Sends one message and answers its reply; false without a UI object.
    template <class... Params, class... Args>
    bool ask(bool (Delegate::*message)(Params...), Args&&... args) const
    {
        Delegate* ui = uiCallback();
        return ui && (ui->*message)(std::forward<Args>(args)...);
    }

private:
    UIWeakRef<Delegate> m_ui;
};

// A core text, and a list of them, as the notify objects hand them on: a text that cannot be
// decoded stays empty.
QString NotifyText(const std::string& version);
QStringList NotifyTexts(const std::list<std::string>& urls);

class NoneStateNotify final : public StateNotify<NoneConfStateCallBack, NoneStateDelegate>
{
public:
    void enterIntoLoginView() override { send(&NoneStateDelegate::enterIntoLoginView); }
};

class CLoginServerNotify final : public StateNotify<LoginConfStateCallback, LoginStateDelegate>
{
public:
    void OnActionResult(int result) override { send(&LoginStateDelegate::OnActionResult, qint64{result}); }
    void OnSessionClosed() override { send(&LoginStateDelegate::OnSessionClosed); }
    void OnSessionCreateFailed() override { send(&LoginStateDelegate::OnSessionCreateFailed); }
    bool OnNotNeedUpdate() override { return ask(&LoginStateDelegate::OnNotNeedUpdate); }
    bool OnNeedUpdate(bool force, const std::string& version, const std::list<std::string>& urls) override
    {
        return ask(&LoginStateDelegate::OnNeedUpdate, force, NotifyText(version), NotifyTexts(urls));
    }
};

class CSelectRoomNotify final : public StateNotify<SelectRoomConfStateCallback, SelectRoomStateDelegate>
{
public:
    void OnActionResult(int result) override { send(&SelectRoomStateDelegate::OnActionResult, qint64{result}); }
    void OnSessionClosed() override { send(&SelectRoomStateDelegate::OnSessionClosed); }
    void LoadRoomList(const std::list<RoomInfo>& rooms, int topNodeFlag) override;
    void ResetRoomList() override { send(&SelectRoomStateDelegate::ResetRoomList); }
};

// The messages of the start-up state and of both switches, which go to a start-up room delegate.
template <class Callback>
class RoomEntryNotify : public StateNotify<Callback, StartupRoomStateDelegate>
{
    using Ui = StartupRoomStateDelegate;

public:
    void OnActionResult(int result) override { this->send(&Ui::OnActionResult, qint64{result}); }
    void OnUserCancel() override { this->send(&Ui::OnUserCancel); }
    void OnSessionClosed() override { this->send(&Ui::OnSessionClosed); }
    void OnSessionCreateFailed() override { this->send(&Ui::OnSessionCreateFailed); }
    void OnState(int step) override { this->send(&Ui::OnState, qint64{step}); }
    bool InputRoomPassword() override { return this->ask(&Ui::InputRoomPassword); }
    bool OnNeedUpdate(bool force, const std::string& version, const std::list<std::string>& urls) override
    {
        return this->ask(&Ui::OnNeedUpdate, force, NotifyText(version), NotifyTexts(urls));
    }
};

class CStartupRoomNotify final : public RoomEntryNotify<StartuptRoomConfStateCallback>
{
public:
    // The user's cancel closes the session: the window hears a closed session.
    void OnUserCancel() override { send(&StartupRoomStateDelegate::OnSessionClosed); }
};

// The switches' arrivals are their own business: they are only logged.
class SwitchGroupRoomNotify final : public RoomEntryNotify<SwitchGroupConfStateCallback>
{
public:
    void enterIntoGroupRoomView() override;
    void backToMainRoom() override;
};

class SwitchMainRoomNotify final : public RoomEntryNotify<SwitchMainConfStateCallback>
{
public:
    void enterIntoMainRoomView() override;
    void backToGroupRoom() override;
};

class EntranceConfigNotify final : public StateNotify<IEntranceConfigNotify, EntranceConfigDelegate>
{
public:
    void OnEntranceConfigFailed(int result) override { send(&EntranceConfigDelegate::OnEntranceConfigFailed, result); }
    void OnEntranceConfigRep(const char* platformType, const char* configCenterAddr) override;
};

class ClientUpdateNotify final : public StateNotify<IClientUpdateNotify, ClientUpdateDelegate>
{
public:
    void OnCheckUpdateFail(int code) override { send(&ClientUpdateDelegate::OnCheckUpdateFail, code); }
    void OnNotNeedUpdate() override { send(&ClientUpdateDelegate::OnNotNeedUpdate); }
    void OnNeedUpdate(int forced, const std::string& version, const std::list<std::string>& urls) override
    {
        send(&ClientUpdateDelegate::OnNeedUpdate, forced != 0, NotifyText(version), NotifyTexts(urls));
    }
};
