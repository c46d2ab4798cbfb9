// The room entry (state 5): from the front server into a meeting room. It logs in at the front
// server when needed, logs in to the chosen room there (right, token, room servers), opens the
// room session, sends the meeting login, takes the room's data over into the data container,
// creates the meeting's components, starts the local devices and the module logins, and reports
// success once the module logins have answered. Every step is reported through OnState.
// Main thread only.
#pragma once

#include "meetingcore/confctrl/states/ConfStateCallbacks.h"
#include "meetingcore/confctrl/actions/IAction.h"
#include "meetingcore/confctrl/states/IConfEventCallback.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

class CConfDataContainer;
class CommonMsgHandler;
class SessionEventProcessor;

// The room servers' addresses as one address link: each address keeps its own ";" or gets one.
std::string JoinRoomServerAddresses(const std::list<RoomServiceInfo>& services);

// The progress steps the entry reports with OnState.
enum StartupStep : int
{
    STARTUP_STEP_SESSION_REQUESTED = 2,
    STARTUP_STEP_MEETING_LOGIN = 3,
    STARTUP_STEP_ROOM_PROGRESS = 4,
    STARTUP_STEP_LOGGED_IN = 5,
    STARTUP_STEP_AUDIO = 6,
    STARTUP_STEP_VIDEO = 7,
    STARTUP_STEP_DEVICES_DONE = 8,
    STARTUP_STEP_SWITCHING_GROUP = 9, // the room switches' own steps
    STARTUP_STEP_SWITCHING_MAIN = 10,
};

// Results of OnActionResult besides the servers' own.
constexpr int STARTUP_RESULT_NO_ROOM_SERVER = 8454;
// The room server's answer that the room needs a password: it becomes InputRoomPassword.
constexpr int STARTUP_RESULT_NEED_PASSWORD = 8457;

class CStartupRoomAction : public IConfEventCallback, public IAction
{
public:
    CStartupRoomAction(CConfDataContainer* container, SessionEventProcessor* record);
    ~CStartupRoomAction() override;
    CStartupRoomAction(const CStartupRoomAction&) = delete;
    CStartupRoomAction& operator=(const CStartupRoomAction&) = delete;

    void SetNotify(IStartupRoomNotify* notify) { m_notify = notify; }
    IStartupRoomNotify* GetNotify() const { return m_notify; }
    // 0 full entry, 1 the user is already logged in at the front server.
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    // Module logins started and not yet answered; a late answer may drive it below 0.
    int32_t GetLoginModuleCount() const { return m_loginModuleCount; }

    int Excute() override;
    // Leaves the room (every session, the components, the room state), then Done.
    void Cancel() override;
    // Stops listening; the room session stays open for the in-meeting action.
    void Done() override;
    virtual void OnInitCompleteNotifyServer();
    virtual void OnLoginFailed(int result);

    // The front session, then the user and room logins (also after the user chose to update
    // later).
    int CreateLoginSession();
    // The room session, then the meeting login (also after the room password was typed).
    int CreateMainSession();

    void OnFrontUserLoginRep(int32_t result, const FrontUserLoginInfo& info) override;
    void OnFrontRoomLoginRep(int32_t result, const RoomInfo& room) override;
    void OnLoginRep(int32_t result, const DeptNodeList& nodes, const DeptNodeList& depts, const RoomInfo& room,
                    const RoomConfig& config, const RoomUserInfo& localUser, const VideoParam& roomVideo,
                    const LoginServerInfo& servers) override;
    void OnCmd6617() override;
    void OnEnterGroupRoomRep(uint32_t src, const GroupRoomInfo& room, uint8_t right) override;
    void OnSessionCreated(uint16_t sessionID) override;
    void OnSessionCreateFailed(uint16_t sessionID) override;
    void OnSessionClosed(uint16_t sessionID) override;
    void OnAVMPLoginResult(int result) override;
    void OnFileServerLoginResult(int result) override;

protected:
    // The front server's replies count only while the entry waits on the front session: once
    // the room session is asked for, the front session is closed, and a reply that still comes
    // (a server sending it on the room session) would start the entry over, with the components
    // and devices made a second time over the running ones. reply names it in the log.
    bool WaitsOnFrontSession(const char* reply) const;
    void State(int step);
    void LoginFrontUser();
    void LoginFrontRoom();
    void SendMeetingLogin();
    void InitRoom();
    void TakeOverRoom(const RoomInfo& room, const RoomConfig& config, const LoginServerInfo& servers);
    // The room's switches of a login reply, all but the H.323 mode.
    static void TakeRoomSwitches(RoomInfo& room, const RoomInfo& reply);
    RoomUserInfo MakeLocalUser(const RoomUserInfo& sent) const;
    void StartAudio(RoomUserInfo& local);
    void StartVideo(RoomUserInfo& local);
    // One channel per local video device, named after the camera; `applyParams` sets each
    // device's parameters and takes the result as the channel's has-video flag, else it is 1.
    void AddVideoChannels(RoomUserInfo& local, bool applyParams);
    void ReleaseModuleReceiver();
    void ClearRecordCallback();

    CConfDataContainer* m_container;
    SessionEventProcessor* m_record;
    IStartupRoomNotify* m_notify = nullptr;
    int m_mode = 0;
    int32_t m_loginModuleCount = 0;
    int m_sessionStage = 4; // the stage timed for the session being opened
    // The room session's meeting login was accepted: a repeated reply on it is not taken again.
    bool m_loginAccepted = false;
    std::unique_ptr<CommonMsgHandler> m_moduleReceiver;
};
