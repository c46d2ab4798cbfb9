// The meeting window, for now an empty window: it exists from the room entry until the room is
// left, starts the meeting through the main-room state, leaves the room, and hands over to the
// start-up window in reconnect mode when the room session is lost. The meeting itself (video,
// panels, tool bar) is not shown yet. Main thread only.
#pragma once

#include "bridge/states/MeetingRoomStateAdaptor.h"
#include "bridge/states/MeetingRoomStateDelegate.h"
#include "uikit/TQWindowController.h"

#include <memory>

class TQWndMainFrameCtrl : public TQWindowController, public MeetingRoomStateDelegate
{
public:
    // The single instance, made on first use.
    static TQWndMainFrameCtrl& instance();
    // Drops the single instance (its window goes with it).
    static void destroyMainFrame();
    static bool bExistInstance();

    // Replaces the main-room adaptor by a new one bound to this window; the old one is reset
    // first.
    void initAction();
    MeetingRoomStateAdaptor* meetingRoomActionAdaptor() const { return m_meetingRoomActionAdaptor.get(); }
    // Leaves the room without ending the process.
    void quitMeetingRoom();
    // 0 layouts free, 1 fixed train layout, 2 video disabled: from the client configuration.
    qint32 productType() const { return m_productType; }

    void languageChanged() override;

    // The room session was lost: the window goes and the start-up window enters the room again
    // in reconnect mode.
    void OnSessionClosed(quint16 wSessionID) override;

protected:
    QWidget* loadWindow() override;

private:
    TQWndMainFrameCtrl();
    ~TQWndMainFrameCtrl() override;

    std::unique_ptr<MeetingRoomStateAdaptor> m_meetingRoomActionAdaptor;
    qint32 m_productType = 0;
};
