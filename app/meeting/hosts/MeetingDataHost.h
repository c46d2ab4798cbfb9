// What the meeting data area and its tab bar ask of the meeting window and the room: the
// participant records (whose data state makes the local user the main speaker), the window state
// in force and the two ways back into it, the stop of a desktop share, and the sheet message of
// the window. The meeting window's own host reaches the running window and the participant
// manager; a test gives one of its own. Main thread only.
#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

class QWidget;
struct RoomUserInfoObj;
struct RoomWndStateObj;

class MeetingDataHost
{
public:
    virtual ~MeetingDataHost() = default;

    // From the meeting's participant manager; false when the participant is not found.
    virtual bool getLocalUser(const std::shared_ptr<RoomUserInfoObj>& user);
    virtual bool getUser(quint64 userID, const std::shared_ptr<RoomUserInfoObj>& user);

    // Null without a meeting window.
    virtual std::shared_ptr<RoomWndStateObj> MainframeWndState() = 0;
    // Re-publishes a state: the window adopts it, rebuilding its tab part from the data area's
    // tabs, and sends it to the room when the local user is the main speaker.
    virtual void onWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) = 0;
    // A local change: the window applies, adopts and shares it.
    virtual void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) = 0;

    // Ends the user's desktop share; isVirtual for a virtual terminal's share.
    virtual void stopVncHost(quint64 userID, bool isVirtual) = 0;
    // A message hung from the meeting window, without a button of its own.
    virtual void sheetMsg(const QString& msg) = 0;
    // The meeting window, or null; alerts are centred on it.
    virtual QWidget* window() = 0;

    // Whether the local user is found and holds the main-speaker state (data state 2).
    bool isLocalMainSpeaker();
};
