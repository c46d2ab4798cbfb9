// The room selection window: one per process, reached through instance. For now an empty
// window that binds its state adaptor and notes what the windows before it asked of it (the
// room list comes with the room selection itself).
#pragma once

#include "bridge/states/EntryStateAdaptors.h"
#include "bridge/states/StateDelegates.h"
#include "shell/ProcessWindow.h"
#include "uikit/TQWindowController.h"

#include <QStringList>

#include <memory>

class TQWndSelectRoomCtrl : public TQWindowController, public SelectRoomStateDelegate
{
public:
    static TQWndSelectRoomCtrl& instance();
    static TQWndSelectRoomCtrl* existing();

    // Makes the state adaptor, or rebinds the one there is.
    void initAction();
    // The show sequence of a hidden window is noted as "showTQWindow".
    void onBeforShowWindow() override;
    // The state's room-list request.
    void StartSelectRoom();
    SelectRoomStateAdaptor* selectRoomActionAdaptor() const { return m_selectRoomActionAdaptor.get(); }

    // What was asked so far, oldest first ("initAction", "showTQWindow", "StartSelectRoom").
    const QStringList& Asked() const { return m_asked; }
    void ClearAsked() { m_asked.clear(); }

protected:
    QWidget* loadWindow() override;

private:
    friend class ProcessWindow<TQWndSelectRoomCtrl>;

    TQWndSelectRoomCtrl() = default;

    std::unique_ptr<SelectRoomStateAdaptor> m_selectRoomActionAdaptor;
    QStringList m_asked;
};
