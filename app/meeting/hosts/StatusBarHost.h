// What the status bar asks of the meeting and the machine beyond the system audio: the room's
// network level, the room and local user records, the participant count, the chat panel that
// shows its system lines, the window state it ends a full-window display through, the meeting's
// audio device and stored audio levels, the camera switch and whether the machine has a camera.
// The meeting window's own host reaches the running window and the data container; a test gives
// one of its own. Main thread only.
#pragma once

#include "meeting/hosts/MeetingPanels.h"

#include <QtGlobal>

#include <memory>

class QWidget;
struct AudioParamObj;
struct RoomInfoObj;
struct RoomUserInfoObj;
struct RoomWndStateObj;
struct tagOEMInfoObj;

class StatusBarHost
{
public:
    virtual ~StatusBarHost() = default;

    // 0 no connection to the room, 1 (worst) to 5 (best) connected.
    virtual qint64 checkNetState() = 0;
    virtual bool getCurrentRoomInfo(const std::shared_ptr<RoomInfoObj>& room) = 0;
    virtual bool getLocalUser(const std::shared_ptr<RoomUserInfoObj>& user) = 0;
    virtual qint32 participantsCount() = 0;
    // The chat panel, or null.
    virtual MeetingChatPanel* viewCtrl_Chat() = 0;
    // The meeting window, or null.
    virtual QWidget* window() = 0;
    // Null without a meeting window.
    virtual std::shared_ptr<RoomWndStateObj> MainframeWndState() = 0;
    virtual void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) = 0;

    // The OEM branding: the hot line and the help link.
    virtual void readOemInfo(const std::shared_ptr<tagOEMInfoObj>& info) = 0;
    virtual void enableVideoDevices(bool enable) = 0;
    virtual bool hasVideoCaptureDevice() = 0;

    // The meeting's audio device: false when the meeting has none, and the calls below do nothing.
    virtual bool hasAudioDevice() = 0;
    virtual void setCapVolume(int volume) = 0;
    virtual void setPlayVolume(int volume) = 0;
    virtual void setCapMute(bool mute) = 0;
    virtual void setPlayMute(bool mute) = 0;
    virtual bool ReadAudioParam(const std::shared_ptr<AudioParamObj>& param) = 0;
    virtual bool WriteAudioParam(const std::shared_ptr<AudioParamObj>& param) = 0;
};
