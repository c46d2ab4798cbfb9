// The conference actions from the login to the meeting room and between the meeting's rooms, as
// hostile login, front and room servers meet them: the entrance request, the user login at the
// front server, the room list, the room entry (front room login, room session, meeting login,
// the room's data taken over, components and devices started) and the switches into a group
// room and back. Byte 0 picks the action:
//   0 entrance request   1 user login   2 room list on an open front session
//   3 user login and room list in one   4 room entry   5 room entry, user already logged in
//   6 switch into a group room   7 switch from the group room back to the main room
// Then events follow, each a u16 little-endian length and its bytes, whose first byte picks it:
//   0 a command on the session the action listens to: the rest as a conference payload (its
//     byte 0 even: plain, odd: compressed)
//   1 the newest session opened   2 the listened session closed   3 the newest session failed
//   4 a command on the parked main-room session   5 the media login's result (byte 1)
//   6 the file login's result (byte 1)   7 the user's next step (the room list asked for, or the
//     room password typed once the entry asked for it)
// Session events reach the action as the session layer's dispatch hands them over. Each input
// starts from a container that left every room, over a session layer that only numbers the
// sessions it is asked for.
#include "ConfPayload.h"
#include "FuzzCheck.h"
#include "FuzzFrames.h"
#include "StartedContainer.h"

#include "fakes/NullSessionManager.h"
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/EntranceConfig.h"
#include "meetingcore/confctrl/actions/LoginActions.h"
#include "meetingcore/confctrl/actions/StartupRoomAction.h"
#include "meetingcore/confctrl/actions/SwitchRoomActions.h"
#include "meetingcore/confctrl/states/ConfStateController.h"
#include "meetingcore/confctrl/states/SessionEventProcessor.h"
#include "sessionmanager/sessiondefine.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRoomID = 101;
constexpr uint32_t kGroupRoomID = 5001;
constexpr uint32_t kLocalUser = 501;

// Numbers the sessions it is asked for and takes whatever is sent.
class NumberingSessions final : public NullSessionManager
{
public:
    uint16_t CreateSession(const char* link, int32_t, uint16_t, const WBASE_NOTIFY*) override
    {
        FUZZ_CHECK(link);
        newest = static_cast<uint16_t>(newest % 60000 + 1);
        return newest;
    }
    HRESULT SendData(uint16_t, const uint8_t*, int32_t) override { return S_OK; }
    HRESULT CloseSession(uint16_t) override { return S_OK; }
    HRESULT SetPreferAddr(uint32_t) override { return S_OK; }

    uint16_t newest = 0;
};

// Every listener the actions report to; what they are told must be whole.
class Listener final : public LoginConfStateCallback,
                       public SelectRoomConfStateCallback,
                       public StartuptRoomConfStateCallback,
                       public IEntranceConfigNotify
{
public:
    void OnActionResult(int) override {}
    void OnSessionClosed() override {}
    void OnSessionCreateFailed() override {}
    void LoadRoomList(const std::list<RoomInfo>& rooms, int) override
    {
        for (const RoomInfo& room : rooms)
            FUZZ_CHECK(room.strRoomName.size() <= ConfMsgCodec::kMaxTextLength);
    }
    void OnEntranceConfigRep(const char* platformType, const char* configCenterAddr) override
    {
        FUZZ_CHECK(platformType && configCenterAddr);
    }
    bool InputRoomPassword() override
    {
        passwordAsked = true;
        return true;
    }

    // The room entry asked for the room password, and the user has not typed it yet.
    bool passwordAsked = false;
};

class Harness
{
public:
    Harness()
    {
        container.m_pSessionManager = &sessions;
        container.m_confMsgProcessor.Init(&sessions);
    }

    void Take(const uint8_t* data, size_t size)
    {
        Reset();
        const int which = data[0] % 8;
        Start(which);
        ForEachFrame<2>(data + 1, size - 1, [&](const uint8_t* frame, uint32_t length) {
            if (length > 0)
                Event(which, frame, length);
            DefaultMainLoop().Pump();
        });
        // Whatever a room server said, its addresses make an address link of whole items.
        const std::string link = JoinRoomServerAddresses(container.m_curRoomInfo.lsService);
        FUZZ_CHECK(link.empty() || link.back() == ';');
        Stop();
        DefaultMainLoop().Pump();
        started.components.log.Clear();
    }

private:
    // The state every input starts from: no room, no session, the user's login in the cache.
    void Reset()
    {
        container.ExitRoom();
        container.SetLoginSessionID(0);
        container.SetMainSessionID(0);
        container.m_wMainRoomSessionID = 0;
        container.m_curRoomInfo = RoomInfo{};
        container.m_curRoomInfo.dwRoomID = kRoomID;
        container.m_curRoomInfo.strRoomNodeID = "room-node-1";
        container.m_lstRoomInfo.clear();
        LoginParam login;
        container.GetLoginInfoFromCache(login);
        login.strLastUserName = "alice";
        login.strUserPassword = "alice pw";
        login.strLastServerAddr = "127.0.0.1";
        login.strRoomPassword = "room pw";
        container.SetLoginInfoToCache(login);
    }

    SessionEventProcessor* Record(int state)
    {
        return GetSessionEventProcessor(container.GetSessionProcessorMap(), state);
    }

    // A front session open as the login leaves it.
    void OpenFrontSession(int state)
    {
        container.OpenLoginServerSession(nullptr, Record(state), 22, CConfDataContainer::FrontSession::Replace);
    }

    // The meeting as the room entry leaves it: the main room's session, the local user and the
    // group room the chair made.
    void EnterMeeting()
    {
        container.SetMainSessionID(++sessions.newest);
        Record(CONF_STATE_MAIN_ROOM)->SetSessionID(sessions.newest);
        RoomUserInfo local;
        local.dwUserID = kLocalUser;
        container.m_userManager.AddUser(local);
        container.m_userManager.SetLocalUserID(kLocalUser);
        container.m_curRoomInfo.lsService = {RoomServiceInfo{}};
        container.m_curRoomInfo.lsService.front().strSrvAddr = "TCP:127.0.0.1:1089;";
        GroupRoomInfo group;
        group.dwRoomID = kGroupRoomID;
        group.strTheme = "breakout";
        group.strRoomSrvNodeID = "room-srv-2";
        group.strSrvAddr = "TCP:127.0.0.1:1090;";
        group.strToken = "group-token";
        container.UpdateGroupRoomInfo(group);
    }

    void Start(int which)
    {
        switch (which)
        {
        case 0:
            entrance = std::make_unique<EntranceConfig>(&container);
            record = Record(CONF_STATE_ENTRANCE);
            entrance->StartRequestEntranceConfig(&listener);
            break;
        case 1:
        {
            auto action = std::make_unique<CLoginServerAction>(&container, Record(CONF_STATE_LOGIN));
            action->SetNotify(&listener);
            Run(std::move(action), CONF_STATE_LOGIN);
            break;
        }
        case 2:
        {
            OpenFrontSession(CONF_STATE_SELECT_ROOM);
            auto action = std::make_unique<CSelectRoomAction>(&container, Record(CONF_STATE_SELECT_ROOM));
            action->SetNotify(&listener);
            Run(std::move(action), CONF_STATE_SELECT_ROOM);
            break;
        }
        case 3:
        {
            auto action = std::make_unique<LoginFrontServerAction>(&container, Record(CONF_STATE_LOGIN_FRONT_SERVER));
            action->SetNotify(&listener);
            Run(std::move(action), CONF_STATE_LOGIN_FRONT_SERVER);
            break;
        }
        case 4:
        case 5:
        {
            if (which == 5)
                OpenFrontSession(CONF_STATE_STARTUP_ROOM);
            auto action = std::make_unique<CStartupRoomAction>(&container, Record(CONF_STATE_STARTUP_ROOM));
            action->SetNotify(&listener);
            action->SetMode(which == 5 ? 1 : 0);
            startup = action.get();
            Run(std::move(action), CONF_STATE_STARTUP_ROOM);
            break;
        }
        case 6:
        {
            EnterMeeting();
            FUZZ_CHECK(container.ReadySwitchGroupRoom(kGroupRoomID));
            auto action = std::make_unique<CSwitchGroupRoomAction>(&container, Record(CONF_STATE_SWITCH_GROUP));
            action->SetNotify(&listener);
            startup = action.get();
            Run(std::move(action), CONF_STATE_SWITCH_GROUP);
            break;
        }
        default:
        {
            EnterMeeting();
            FUZZ_CHECK(container.ReadySwitchGroupRoom(kGroupRoomID));
            container.SetMainSessionID(++sessions.newest);
            FUZZ_CHECK(container.ReadySwitchMainRoom());
            auto action = std::make_unique<CSwitchMainRoomAction>(&container, Record(CONF_STATE_SWITCH_MAIN));
            action->SetNotify(&listener);
            startup = action.get();
            Run(std::move(action), CONF_STATE_SWITCH_MAIN);
            break;
        }
        }
    }

    template <typename Action>
    void Run(std::unique_ptr<Action> made, int state)
    {
        record = Record(state);
        made->Excute();
        action = std::move(made);
    }

    void Event(int which, const uint8_t* frame, uint32_t length)
    {
        const int8_t value = length > 1 ? static_cast<int8_t>(frame[1]) : 0;
        switch (frame[0] % 8)
        {
        case 0:
            if (const auto payload = ConfPayload(frame + 1, length - 1))
                Dispatch(SESSION_EVENT_DATA, record->GetSessionID(), &*payload);
            break;
        case 1: Dispatch(SESSION_EVENT_CREATED, sessions.newest); break;
        case 2: Dispatch(SESSION_EVENT_CLOSED, record->GetSessionID()); break;
        case 3: Dispatch(SESSION_EVENT_CREATE_FAILED, sessions.newest); break;
        case 4:
            if (const auto payload = ConfPayload(frame + 1, length - 1))
                Dispatch(SESSION_EVENT_DATA, container.m_wMainRoomSessionID, &*payload);
            break;
        case 5:
            if (startup)
                startup->OnAVMPLoginResult(value);
            break;
        case 6:
            if (startup)
                startup->OnFileServerLoginResult(value);
            break;
        default:
            if (which == 3)
            {
                static_cast<LoginFrontServerAction*>(action.get())->RequestRoomList();
            }
            else if (startup && listener.passwordAsked)
            {
                listener.passwordAsked = false;
                startup->CreateMainSession();
            }
            break;
        }
    }

    void Dispatch(uint32_t code, uint16_t session, const std::vector<uint8_t>* payload = nullptr)
    {
        SESSION_EVENT2 event{};
        event.dwEvent = code;
        event.wSessionID = session;
        if (payload)
        {
            event.pData = const_cast<uint8_t*>(payload->data());
            event.dwDataLen = static_cast<uint32_t>(payload->size());
        }
        ProcessSessionEvent(record, &event, container.m_wMainRoomSessionID, &container.m_loginStageTimer);
    }

    void Stop()
    {
        listener.passwordAsked = false;
        if (entrance)
            entrance->CancelRequestEntranceConfig();
        if (action)
            action->Cancel();
        entrance.reset();
        action.reset();
        startup = nullptr;
        record = nullptr;
    }

    NumberingSessions sessions;
    StartedContainer started{"kes-fuzz-conf-login",
                             "<Version>2.3.1.0</Version><ProductID>P1</ProductID><EntranceSrvAppID>21</EntranceSrvAppID>"
                             "<FrontSrvAppID>22</FrontSrvAppID><RoomAppID>12</RoomAppID><ClientType>3</ClientType>"
                             "<TerminalType>1</TerminalType><ClientMode>2</ClientMode>"};
    CConfDataContainer& container = started.container;
    Listener listener;
    std::unique_ptr<EntranceConfig> entrance;
    std::unique_ptr<IAction> action;
    CStartupRoomAction* startup = nullptr;
    SessionEventProcessor* record = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Kept for the process's life: the components' threads end with it.
    static Harness* harness = new Harness;
    harness->Take(data, size);
    return 0;
}
