// What the participant list and the chat ask of the meeting window: the room adaptor their
// commands leave through, whether the window is in full screen, the window their sheets hang
// from, the chat panel the list hands a private chat to, the video area it asks to show or drop
// a video, and the current room record. The meeting window's own host reaches the running
// window; a test gives one of its own. Main thread only.
#pragma once

#include "meeting/hosts/MeetingPanels.h"

#include <QtGlobal>

#include <memory>

class MeetingRoomStateAdaptor;
class QWidget;
struct RoomInfoObj;

class MeetingPanelHost
{
public:
    virtual ~MeetingPanelHost() = default;
    // Null while no meeting runs: the commands then go nowhere.
    virtual MeetingRoomStateAdaptor* meetingRoomActionAdaptor() = 0;
    virtual bool isMainframeFullScreen() = 0;
    // The meeting window, or null.
    virtual QWidget* window() = 0;
    // The chat panel, or null.
    virtual MeetingChatPanel* viewCtrl_Chat() = 0;
    // False when the window has no video area (nothing was asked).
    virtual bool addUserVideo(quint64 userID, quint8 mediaID) = 0;
    virtual bool removeUserVideo(quint64 userID, quint8 mediaID) = 0;
    // The room in force; false when there is none to read.
    virtual bool getCurrentRoomInfo(const std::shared_ptr<RoomInfoObj>& room) = 0;
};
