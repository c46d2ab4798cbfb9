// The two room switches inside a meeting (states 8 and 9). The application prepares each move
// with the data container (ReadySwitchGroupRoom / ReadySwitchMainRoom), then the state runs the
// action. The switch into a group room opens a room session to it, logs in there and logs the
// media processor in to the group room; the switch back opens no session (the main room's stayed
// open), takes the main room's session and participants back and logs the media processor in to
// the main room again. Both report once through OnActionResult. Main thread only.
#pragma once

#include "meetingcore/confctrl/actions/StartupRoomAction.h"

class CSwitchGroupRoomAction : public CStartupRoomAction
{
public:
    // `record` is the meeting's session-event record, which the switch borrows while it runs.
    CSwitchGroupRoomAction(CConfDataContainer* container, SessionEventProcessor* record);

    int Excute() override;
    // Only stops listening: the user stays where the switch left him.
    void Cancel() override;
    void Done() override;
    void OnSessionCreated(uint16_t sessionID) override;
    void OnSessionCreateFailed(uint16_t sessionID) override;
    void OnSessionClosed(uint16_t sessionID) override;
    void OnLoginRep(int32_t result, const DeptNodeList& nodes, const DeptNodeList& depts, const RoomInfo& room,
                    const RoomConfig& config, const RoomUserInfo& localUser, const VideoParam& roomVideo,
                    const LoginServerInfo& servers) override;

private:
    void TakeOverGroupRoom(const RoomInfo& reply, const RoomConfig& config, const LoginServerInfo& servers);
};

class CSwitchMainRoomAction : public CStartupRoomAction
{
public:
    // `record` is the meeting's session-event record: the switch points it back at the main
    // room's session, and never becomes its event callback.
    CSwitchMainRoomAction(CConfDataContainer* container, SessionEventProcessor* record);

    int Excute() override;
    void OnAVMPLoginResult(int result) override;

private:
    void TakeBackMainRoomSession();
};
