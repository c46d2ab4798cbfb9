// The meeting window as the entry windows' tests see it, an empty window behind the shell's
// meeting-window link: it exists from the room entry until the room is left, starts the meeting
// through the main-room state, leaves the room, and hands over to the start-up window in
// reconnect mode when the room session is lost, as the real one does. Main thread only.
#pragma once

#include "bridge/states/MeetingRoomStateAdaptor.h"
#include "bridge/states/MeetingRoomStateDelegate.h"
#include "shell/rooms/MeetingWindowLink.h"
#include "uikit/windows/TQWindowController.h"

#include <memory>

class TestMeetingWindow : public TQWindowController, public MeetingRoomStateDelegate
{
public:
    // The single instance, made on first use.
    static TestMeetingWindow& instance();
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
    TestMeetingWindow();
    ~TestMeetingWindow() override;

    std::unique_ptr<MeetingRoomStateAdaptor> m_meetingRoomActionAdaptor;
    qint32 m_productType = 0;
};

// Installs the test window as the shell's meeting-window link for its lifetime.
class ScopedTestMeetingWindowLink final : public MeetingWindowLink
{
public:
    ScopedTestMeetingWindowLink() { setMeetingWindowLink(this); }
    ~ScopedTestMeetingWindowLink() override { setMeetingWindowLink(nullptr); }

    void instance() override { TestMeetingWindow::instance(); }
    bool bExistInstance() override { return TestMeetingWindow::bExistInstance(); }
    void initAction() override { Existing([](TestMeetingWindow& w) { w.initAction(); }); }
    void showTQWindow() override { Existing([](TestMeetingWindow& w) { w.showTQWindow(); }); }
    MeetingRoomStateAdaptor* meetingRoomActionAdaptor() override
    {
        return bExistInstance() ? TestMeetingWindow::instance().meetingRoomActionAdaptor() : nullptr;
    }
    void quitMeetingRoom() override { Existing([](TestMeetingWindow& w) { w.quitMeetingRoom(); }); }
    void destroyMainFrame() override { TestMeetingWindow::destroyMainFrame(); }
    qint32 productType() override { return bExistInstance() ? TestMeetingWindow::instance().productType() : 0; }

private:
    template <class Call> void Existing(Call call)
    {
        if (bExistInstance())
            call(TestMeetingWindow::instance());
    }
};
