// How the windows of the shell reach the meeting window, which lives in a library above the
// shell: the meeting library implements this interface and the program installs it at start-up
// (InstallMainFrameLink of "meeting/window/MainFrameLink.h"). Without one installed, nothing
// reaches a meeting window and meetingWindowLink answers null. Main thread only.
//
// Entering a meeting, as the start-up room window does it once the room is entered:
//   link->instance(); link->initAction(); link->showTQWindow();
//   link->meetingRoomActionAdaptor()->startMeetingRoom();
// Leaving before returning to the login window: quitMeetingRoom, then destroyMainFrame.
#pragma once

#include <QtGlobal>

class MeetingRoomStateAdaptor;

class MeetingWindowLink
{
public:
    virtual ~MeetingWindowLink() = default;

    // Makes the one meeting window unless there is one.
    virtual void instance() = 0;
    virtual bool bExistInstance() = 0;
    // The rest do nothing (or answer null or 0) without a meeting window.
    virtual void initAction() = 0;
    virtual void showTQWindow() = 0;
    virtual MeetingRoomStateAdaptor* meetingRoomActionAdaptor() = 0;
    virtual void quitMeetingRoom() = 0;
    virtual void destroyMainFrame() = 0;
    virtual qint32 productType() = 0;
};

// Not owned; null uninstalls.
void setMeetingWindowLink(MeetingWindowLink* link);
MeetingWindowLink* meetingWindowLink();
