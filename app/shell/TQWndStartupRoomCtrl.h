// The start-up room window: one per process, reached through instance. For now an empty window
// that notes what the windows before it asked of it: its showing, the room start-up for a
// launch link or after the update check, and the update check's answer when it was handed the
// check. A launch link's start-up runs the core's start-up state, which logs in at the front
// server itself; its answers reach nobody yet (the room start-up comes with the window).
#pragma once

#include "bridge/states/EntryStateAdaptors.h"
#include "bridge/states/StateDelegates.h"
#include "shell/ProcessWindow.h"
#include "uikit/TQWindowController.h"

#include <QStringList>

#include <memory>

class TQWndStartupRoomCtrl : public TQWindowController, public ClientUpdateDelegate
{
public:
    static TQWndStartupRoomCtrl& instance();
    static TQWndStartupRoomCtrl* existing();

    // Makes the start-up state's adaptor, or rebinds the one there is.
    void initAction();
    // The show sequence of a hidden window is noted as "showTQWindow".
    void onBeforShowWindow() override;
    void startupMeetingRoom();
    void startMeetingRoom();
    // Noted as "setIsReconnectModel:0" or ":1".
    void setIsReconnectModel(bool reconnect);
    StartUpRoomStateAdaptor* startupRoomActionAdaptor() const { return m_startupRoomActionAdaptor.get(); }

    void OnCheckUpdateFail(int result) override;
    void OnNotNeedUpdate() override;
    void OnNeedUpdate(bool force, const QString& updateVersion, const QStringList& downloadUrl) override;

    // What was asked so far, oldest first.
    const QStringList& Asked() const { return m_asked; }
    void ClearAsked() { m_asked.clear(); }

protected:
    QWidget* loadWindow() override;

private:
    friend class ProcessWindow<TQWndStartupRoomCtrl>;

    TQWndStartupRoomCtrl() = default;

    std::unique_ptr<StartUpRoomStateAdaptor> m_startupRoomActionAdaptor;
    QStringList m_asked;
};
