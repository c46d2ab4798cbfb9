/*
 * Drives a room entry as a chain of asynchronous steps, where each reply or session event starts
 * the next request. Excute opens the front session or, in mode 1, goes straight to the room login.
 * The front replies fill the container's current room, which the room session and the meeting
 * login then read. The stage and the session ids in the container decide which events still count,
 * and one message processor serves both sessions, so its session id is set before each write. An
 * accepted meeting login builds the components and devices, and a counter of outstanding module
 * logins holds back the success report.
 */
#include "meetingcore/confctrl/actions/StartupRoomAction.h"

#include "WVideo/IVideoDevice.h"
#include "confproto/IFileManager.h"
#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/actions/FrontLoginRequests.h"
#include "meetingcore/confctrl/messages/CommonMsgHandler.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/messages/SessionMsgHandler.h"
#include "sessionmanager/isessionmanager.h"
#include "wbase/WSysUtil.h"

#include <algorithm>
#include <vector>

namespace {

// Stage numbers for the container's login-stage timer. The front and room session values are also
// stored in m_sessionStage, where they tell which session the entry is waiting for. The header
// initialises that member with a literal 4, so it has to change together with kStageFrontSession.
constexpr int kStageFrontSession = 4;
constexpr int kStageRoomSession = 9;
constexpr int kStageMedia = 12;
constexpr int kStageFiles = 13;
constexpr int kStageAudio = 15;
constexpr int kStageVideo = 16;
// A camera's name as the local user record carries it.
constexpr unsigned kDeviceNameChars = 256;

} // namespace

// Addresses are appended in list order. "a:1;" followed by "b:2" gives "a:1;b:2;", and an empty
// list gives an empty string.
std::string JoinRoomServerAddresses(const std::list<RoomServiceInfo>& services)
{
    std::string link;
    for (const RoomServiceInfo& service : services)
    {
        link += service.strSrvAddr;
        // The empty test has to come first, because back() on an empty string is undefined.
        if (service.strSrvAddr.empty() || service.strSrvAddr.back() != ';')
            link += ';';
    }
    return link;
}

// Both pointers are borrowed, not owned. The container is used without a null check almost
// everywhere, so it must be valid whenever a step runs, while a null record is tested for and
// makes the session steps fail.
CStartupRoomAction::CStartupRoomAction(CConfDataContainer* container, SessionEventProcessor* record)
    : m_container(container), m_record(record)
{
}

// The records may be gone by now (they go with the container's release): the action leaves them
// alone here.
CStartupRoomAction::~CStartupRoomAction() = default;

void CStartupRoomAction::State(int step)
{
    if (m_notify)
        m_notify->OnState(step);
}

// The callback is cleared only while it still points here. If another action has already
// registered itself on the same record, its registration must survive this action's end.
void CStartupRoomAction::ClearRecordCallback()
{
    if (m_record && m_record->GetEventCallback() == this)
        m_record->SetEventCallback(nullptr);
}

void CStartupRoomAction::ReleaseModuleReceiver()
{
    m_moduleReceiver.reset();
}

// Without a notify target nothing is started, since no outcome could be reported. In mode 1 the
// return value is 1 even when LoginFrontRoom finds no front session; that failure arrives through
// OnSessionClosed instead.
int CStartupRoomAction::Excute()
{
    ConfLog("CStartupRoomAction::Excute %d.\n", m_mode);
    ConfLog("RoomID:%d\n", static_cast<int>(m_container->m_curRoomInfo.dwRoomID));
    if (!m_notify)
        return 0;
    if (m_mode == 1)
    {
        LoginFrontRoom();
        return 1;
    }
    return CreateLoginSession();
}

// Returns 1 once the session is requested and 0 on failure. The login itself continues in
// OnSessionCreated, when the session reports that it is up.
int CStartupRoomAction::CreateLoginSession()
{
    ConfLog("CStartupRoomAction::CreateLoginSession.\n");
    if (!m_notify || !m_record)
        return 0;
    // A receiver left from an earlier run is dropped before the entry starts over, so that
    // InitRoom later builds a new one for this run.
    ReleaseModuleReceiver();
    m_sessionStage = kStageFrontSession;
    ClientConfig product;
    m_container->GetConfConfig()->ReadClientConfig(product);
    // A front session still open from the login is not closed here: closing it would drop the
    // user's login at the front server without a logout. The new session takes over.
    const uint16_t id = m_container->OpenLoginServerSession(this, m_record, product.wFrontSrvAppID,
                                                            CConfDataContainer::FrontSession::Take);
    if (id == 0)
    {
        // The record is detached before the failure is reported, because OnSessionCreateFailed
        // leaves the room and hands control to the notify target.
        m_record->SetEventCallback(nullptr);
        OnSessionCreateFailed(0);
        return 0;
    }
    State(STARTUP_STEP_SESSION_REQUESTED);
    return 1;
}

void CStartupRoomAction::OnSessionCreated(uint16_t sessionID)
{
    ConfLog("CStartupRoomAction::OnSessionCreated wSessionID:%ld .\n", static_cast<long>(sessionID));
    // The test for 0 keeps an event without a session from matching an id that is not set. The
    // room session is checked first, and the front session counts only in mode 0, because mode 1
    // reuses a front session that is already logged in.
    if (sessionID != 0 && sessionID == m_container->GetMainSessionID())
    {
        m_container->m_loginStageTimer.EndStage(kStageRoomSession, 0);
        ConfLog("CStartupRoomAction::OnSessionCreated GetMainSessionID.\n");
        State(STARTUP_STEP_MEETING_LOGIN);
        SendMeetingLogin();
        return;
    }
    if (sessionID != 0 && sessionID == m_container->GetLoginSessionID() && m_mode == 0)
    {
        m_container->m_loginStageTimer.EndStage(kStageFrontSession, 0);
        LoginFrontUser();
    }
}

// The processor writes to the session it was last given, so it is pointed at the front session
// before the request is written. The answer arrives in OnFrontUserLoginRep.
void CStartupRoomAction::LoginFrontUser()
{
    ConfLog("CStartupRoomAction::LoginFrontUser.\n");
    m_container->m_confMsgProcessor.SetSessionID(m_container->GetLoginSessionID());
    WriteFrontUserLogin(*m_container, m_container->m_confMsgProcessor);
}

// Both conditions are needed. The stage is 4 while the front server is being asked and becomes 9
// as soon as CreateMainSession starts, and a login session id of 0 means there is no front session
// left to answer.
bool CStartupRoomAction::WaitsOnFrontSession(const char* reply) const
{
    if (m_sessionStage == kStageFrontSession && m_container->GetLoginSessionID() != 0)
        return true;
    ConfLog("CStartupRoomAction: %s dropped: the entry no longer waits on the front session.\n", reply);
    return false;
}

void CStartupRoomAction::OnFrontUserLoginRep(int32_t result, const FrontUserLoginInfo& info)
{
    // Mode 1 skips the user login, so a user login reply in that mode would only trigger a second
    // room login.
    if (m_mode == 1 || !WaitsOnFrontSession("front user login reply"))
        return;
    ConfLog("CStartupRoomAction::OnFrontUserLoginRep,result = %d,userid = %d.\n", result,
            static_cast<int>(info.dwLocalUserID));
    if (result != 0)
    {
        m_container->ExitRoom();
        if (m_notify)
            m_notify->OnActionResult(result);
        return;
    }
    m_container->m_dwFrontUserID = info.dwLocalUserID;
    m_container->m_strFrontNodeID = info.strLocalNodeID;
    // A room chosen without a node is looked up on the user's own front node; a node that is
    // already set is kept.
    if (m_container->m_curRoomInfo.strRoomNodeID.empty())
        m_container->m_curRoomInfo.strRoomNodeID = info.strLocalNodeID;
    LoginFrontRoom();
}

// Reached from a successful user login, or directly from Excute in mode 1. It therefore sets up
// the record, the stage and the room's node itself instead of relying on an earlier step.
void CStartupRoomAction::LoginFrontRoom()
{
    ConfLog("CStartupRoomAction::LoginFrontRoom.\n");
    const uint16_t login = m_container->GetLoginSessionID();
    if (login == 0 || !m_record)
    {
        if (m_notify)
            m_notify->OnSessionClosed();
        return;
    }
    // In mode 1 CreateLoginSession never ran for this action, so the record is attached here. The
    // session id matters too, as OnSessionClosed ignores closes of a session the record does not
    // carry.
    m_record->SetEventCallback(this);
    m_record->SetSessionID(login);
    m_sessionStage = kStageFrontSession;
    RoomInfo& room = m_container->m_curRoomInfo;
    if (room.strRoomNodeID.empty())
        room.strRoomNodeID = m_container->m_strFrontNodeID;
    ConfLog("CStartupRoomAction::LoginFrontRoom:ID->%d\n", static_cast<int>(room.dwRoomID));
    m_container->m_confMsgProcessor.SetSessionID(login);
    WriteFrontRoomLogin(*m_container, m_container->m_confMsgProcessor);
}

void CStartupRoomAction::OnFrontRoomLoginRep(int32_t result, const RoomInfo& reply)
{
    if (!WaitsOnFrontSession("front room login reply"))
        return;
    RoomInfo& room = m_container->m_curRoomInfo;
    ConfLog("CStartupRoomAction::OnFrontRoomLoginRep Result:%d,RoomID:%u,Room:%s.\n", result, reply.dwRoomID,
            reply.strRoomNodeID.c_str());
    // Success needs both a zero result and at least one room server, because the room session's
    // link is built from that list.
    if (result == 0 && !reply.lsService.empty())
    {
        // These fields are stored before the room session is opened: the service list supplies its
        // link, and the room user id, token, verify mode and server node go into the meeting
        // login.
        room.dwRoomID = reply.dwRoomID;
        room.strRoomNodeID = reply.strRoomNodeID;
        room.nVerifyMode = reply.nVerifyMode;
        room.bUserRight = reply.bUserRight;
        room.dwRoomUserID = reply.dwRoomUserID;
        room.strToken = reply.strToken;
        room.strRoomSrvNodeID = reply.strRoomSrvNodeID;
        room.lsService = reply.lsService;
        NetworkParam net;
        m_container->GetLoginNetworkParamFromCache(net);
        m_container->ApplyNetParam(net);
        // The front session's work ends here. CreateMainSession then moves the stage on, after
        // which late front replies are dropped by WaitsOnFrontSession.
        m_container->CloseLoginSession();
        CreateMainSession();
        return;
    }
    if (result == 0)
    {
        ConfLog("CStartupRoomAction::OnFrontRoomLoginRep Not Found Service List.\n");
        // A room login that succeeded without servers is turned into an error of its own, so the
        // caller gets 8454 rather than 0, which would mean a completed entry.
        result = STARTUP_RESULT_NO_ROOM_SERVER;
    }
    // The front server is told about the room logout before ExitRoom, while the login session id
    // and the current room's data are still at hand.
    m_container->m_confMsgProcessor.SetSessionID(m_container->GetLoginSessionID());
    m_container->m_confMsgProcessor.WriteFrontRoomLoginOutReq(room.strRoomNodeID.c_str(), room.dwRoomID);
    m_container->ExitRoom();
    if (m_notify)
        m_notify->OnActionResult(result);
}

int CStartupRoomAction::CreateMainSession()
{
    ConfLog("CStartupRoomAction::CreateMainSession.\n");
    m_sessionStage = kStageRoomSession;
    // Cleared for each new room session. After a password retry the second session's login reply
    // must be accepted, while a repeated reply on the same session is still ignored.
    m_loginAccepted = false;
    const RoomInfo& room = m_container->m_curRoomInfo;
    if (room.lsService.empty() || !m_record)
    {
        ConfLog("CStartupRoomAction::CreateMainSession Fail.\n");
        OnSessionCreateFailed(0);
        return 0;
    }
    m_record->SetEventCallback(this);
    WBASE_NOTIFY notify{};
    if (m_container->GetSessionMsgHandler())
        m_container->GetSessionMsgHandler()->MakeSessionNotify(&notify);
    const std::string link = JoinRoomServerAddresses(room.lsService);
    ConfLog("CStartupRoomAction::CreateMainSession:%s.\n", link.c_str());
    m_container->m_loginStageTimer.BeginStage(kStageRoomSession);
    // A missing session manager or message handler yields id 0 and so takes the same failure path
    // as a refused creation.
    const uint16_t id = m_container->m_pSessionManager && m_container->GetSessionMsgHandler()
                            ? m_container->m_pSessionManager->CreateSession(link.c_str(), 0, room.wRoomAppID, &notify)
                            : 0;
    if (id == 0)
    {
        ConfLog("CStartupRoomAction::CreateMainSession Fail 2.\n");
        m_record->SetEventCallback(nullptr);
        OnSessionCreateFailed(0);
        return 0;
    }
    // OnSessionCreated recognises the room session by this id, so it has to be stored before that
    // event is handled. Giving the record the same id makes OnSessionClosed react to the room
    // session from here on.
    m_container->SetMainSessionID(id);
    m_record->SetSessionID(id);
    State(STARTUP_STEP_SESSION_REQUESTED);
    return 1;
}

// Everything sent comes from the current room, the client configuration and the cached login. The
// room password is read from that cache, so a newly typed one must be stored there before
// CreateMainSession is called again.
void CStartupRoomAction::SendMeetingLogin()
{
    ClientConfig product;
    m_container->GetConfConfig()->ReadClientConfig(product);
    LoginParam login;
    m_container->GetLoginInfoFromCache(login);
    SysParam sys;
    m_container->GetConfConfig()->ReadSysParam(sys);
    const RoomInfo& room = m_container->m_curRoomInfo;
    // A guest is sent under the last nickname with user type 0, a registered user under the user
    // name with type 1. MakeLocalUser applies the same 0 and 1 to the local record.
    const bool guest = login.bLoginWithUnRegister != 0;
    const std::string& name = guest ? login.strLastNickName : login.strLastUserName;
    m_container->m_confMsgProcessor.SetSessionID(m_container->GetMainSessionID());
    m_container->m_confMsgProcessor.WriteLoginReq(product.ClientType, product.TerminalType,
                                                  room.strRoomSrvNodeID.c_str(), room.dwRoomID, room.dwRoomUserID,
                                                  name.c_str(), guest ? 0 : 1, room.strToken.c_str(), room.nVerifyMode,
                                                  login.strRoomPassword.c_str(), product.ClientCapa, sys.wLanguage);
}

void CStartupRoomAction::OnCmd6617()
{
    State(STARTUP_STEP_ROOM_PROGRESS);
}

// Fields are copied one by one instead of assigning the whole record, which would overwrite the
// ids, token and server list gathered from the front server.
void CStartupRoomAction::TakeRoomSwitches(RoomInfo& room, const RoomInfo& reply)
{
    room.bRoomMode = reply.bRoomMode;
    room.bRoomLock = reply.bRoomLock;
    room.bEnableRecord = reply.bEnableRecord;
    room.bEnableChat = reply.bEnableChat;
    room.bEnableP2PChat = reply.bEnableP2PChat;
    room.bEnablePubChat = reply.bEnablePubChat;
    room.bEnableChatMsgCheck = reply.bEnableChatMsgCheck;
    room.bEnableSendFile = reply.bEnableSendFile;
    room.bEnableSaveWB = reply.bEnableSaveWB;
    room.bReservePresenterVideo = reply.bReservePresenterVideo;
    room.bEnableVoiceMotivation = reply.bEnableVoiceMotivation;
    room.bWaterMarkState = reply.bWaterMarkState;
    room.bUserSrvAVSetting = reply.bUserSrvAVSetting;
}

void CStartupRoomAction::TakeOverRoom(const RoomInfo& reply, const RoomConfig& config, const LoginServerInfo& servers)
{
    RoomInfo& room = m_container->m_curRoomInfo;
    room.strRoomName = reply.strRoomName;
    room.dwCompanyID = reply.dwCompanyID;
    room.tStartTime = reply.tStartTime;
    // The room's switches; the user's right stays as the front server granted it.
    TakeRoomSwitches(room, reply);
    room.bH323VideoMode = reply.bH323VideoMode;
    // The list is seeded only when it is empty, and only after the name and switches were taken,
    // so that its first entry carries them.
    if (m_container->m_lstRoomInfo.empty())
        m_container->m_lstRoomInfo.push_back(room);

    ClientConfig product;
    m_container->GetConfConfig()->ReadClientConfig(product);
    RoomConfig roomConfig = config;
    // Only a landscape size is turned: 640x360 becomes 360x640, while 360x640 stays as it is. The
    // swap works on a copy, since the reply's configuration is const.
    if (product.bCameraVerticalMode && roomConfig.dwVideoWidth > roomConfig.dwVideoHeight)
        std::swap(roomConfig.dwVideoWidth, roomConfig.dwVideoHeight);
    m_container->m_roomConfig = roomConfig;
    // The reload comes before the adjustment so that the room's limits are applied to the reloaded
    // values.
    m_container->GetConfConfig()->ReloadClientConfig();
    m_container->GetConfConfig()->AdjustByRoomConfig(roomConfig);
    m_container->m_serverInfo = servers;
}

// Builds the record from three sources: the user id from the front server's room reply, the
// terminal type and login name from local data, and the rights, seat and contact details from the
// room server's reply.
RoomUserInfo CStartupRoomAction::MakeLocalUser(const RoomUserInfo& sent) const
{
    ClientConfig product;
    m_container->GetConfConfig()->ReadClientConfig(product);
    LoginParam login;
    m_container->GetLoginInfoFromCache(login);
    RoomUserInfo user;
    user.dwUserID = m_container->m_curRoomInfo.dwRoomUserID;
    user.bUserState = 0;
    user.bUserRight = sent.bUserRight;
    user.bUserLevel = sent.bUserLevel;
    user.nSeatList = sent.nSeatList;
    user.bSex = sent.bSex;
    user.bCallRight = sent.bCallRight;
    user.dwBuyServer = sent.dwBuyServer;
    user.bVNCAudioID = sent.bVNCAudioID;
    user.strUserIP = sent.strUserIP;
    user.strDeptID = sent.strDeptID;
    user.strNodeID = sent.strNodeID;
    user.strTel = sent.strTel;
    user.strMobile = sent.strMobile;
    user.strEMail = sent.strEMail;
    user.TerminalType = product.TerminalType;
    if (login.bLoginWithUnRegister)
    {
        user.bUserType = 0;
        // A guest has no account name, so the nickname serves as the user name as well.
        user.strUserName = sent.strNickName;
    }
    else
    {
        user.bUserType = 1;
        user.strUserName = login.strLastUserName;
    }
    user.strNickName = sent.strNickName;
    user.audioChannel.nOperation = 1;
    user.bEnableChat = 1;
    user.bEnableWaterMark = 1;
    // Every other state, share and audio value keeps the record's zero default.
    user.dwPrivateTalkDstUserID = 0;
    return user;
}

// Writes its result only into the caller's record; OnLoginRep passes it on to the user manager
// afterwards. With audio disabled, the has-audio flag keeps its zero default.
void CStartupRoomAction::StartAudio(RoomUserInfo& local)
{
    ClientConfig product;
    m_container->GetConfConfig()->ReadClientConfig(product);
    m_container->m_loginStageTimer.BeginStage(kStageAudio);
    if (product.config.bEnableAudio)
    {
        State(STARTUP_STEP_AUDIO);
        ConfLog("Starting initialize audio device.\n");
        m_container->InitAudioDevName();
        local.audioChannel.bHasAudio = m_container->StartAudioDevices() ? 1 : 0;
        ConfLog("Finished initialize audio device HasAudio = %d. \n", local.audioChannel.bHasAudio);
        m_container->m_loginStageTimer.EndStage(kStageAudio, 0);
    }
}

void CStartupRoomAction::StartVideo(RoomUserInfo& local)
{
    ClientConfig product;
    m_container->GetConfConfig()->ReadClientConfig(product);
    m_container->m_loginStageTimer.BeginStage(kStageVideo);
    // Device 0 stands for the presence of cameras: without it no channel is added and the video
    // step is not reported.
    if (!product.config.bEnableVideo || !m_container->GetVideoDevice(0))
        return;
    State(STARTUP_STEP_VIDEO);
    ConfLog("Starting initialize video device.\n");
    AddVideoChannels(local, true);
    ConfLog("Finished initialize video device.\n");
    m_container->m_loginStageTimer.EndStage(kStageVideo, 0);
}

void CStartupRoomAction::AddVideoChannels(RoomUserInfo& local, bool applyParams)
{
    ClientConfig product;
    m_container->GetConfConfig()->ReadClientConfig(product);
    IVideoDevice* first = m_container->GetVideoDevice(0);
    if (!first)
        return;
    const uint32_t count = m_container->GetVideoDeviceCount();
    // The channel id is a uint8_t, so the loop ends after index 255; index 256 would wrap to 0 and
    // duplicate the first channel.
    for (uint32_t i = 0; i < count && i < 256; ++i)
    {
        VideoChannel channel;
        channel.bID = static_cast<uint8_t>(i);
        channel.nOperation = 1;
        channel.bState = 0;
        channel.bRecvVideo = 0;
        // A device whose parameters could not be set still gets its channel, with has-video 0, so
        // channel ids stay equal to device indexes.
        channel.bHasVideo = applyParams ? (m_container->SetVideoDeviceParam(static_cast<int32_t>(i)) ? 1 : 0) : 1;
        if (!product.bUseVirtualChannel)
        {
            // One character more than the length passed to the device, so that the terminator
            // written after the call always fits, even if the name fills the whole buffer.
            std::vector<wchar_t> wide(kDeviceNameChars + 1, L'\0');
            if (SUCCEEDED(first->GetCapDeviceInfo(i, wide.data(), kDeviceNameChars)))
            {
                wide[kDeviceNameChars] = L'\0';
                char ascii[kDeviceNameChars + 1] = {};
                WBASELIB::WCharToAscii(wide.data(), ascii, sizeof(ascii));
                channel.strName = ascii;
            }
        }
        local.vclMgr.AddChannel(channel);
    }
}

void CStartupRoomAction::OnLoginRep(int32_t result, const DeptNodeList& nodes, const DeptNodeList& depts,
                                    const RoomInfo& reply, const RoomConfig& config, const RoomUserInfo& localUser,
                                    const VideoParam& roomVideo, const LoginServerInfo& servers)
{
    ConfLog("CStartupRoomAction::OnLoginRep Result:%d.\n", result);
    // A server that answers the one meeting login twice would have the components created and
    // the devices started a second time over the running ones.
    if (m_loginAccepted)
    {
        ConfLog("CStartupRoomAction::OnLoginRep ignored: the login was accepted already.\n");
        return;
    }
    if (result != 0)
    {
        OnLoginFailed(result);
        return;
    }
    // Set only for a successful result and before any of the setup below, so a second reply stops
    // at the check above.
    m_loginAccepted = true;
    TakeOverRoom(reply, config, servers);

    RoomUserInfo local = MakeLocalUser(localUser);
    CUserManager& users = m_container->m_userManager;
    users.SetNodeList(nodes);
    users.AddDeptList(depts, true);
    // The local user is registered before the components and devices start; what the devices add
    // to the record is handed over later with ModifyUser.
    users.SetLocalUserID(local.dwUserID);
    users.AddUser(local);

    State(STARTUP_STEP_LOGGED_IN);
    // Reset before InitRoom, which raises it by one for each module login it starts. Left-over
    // counts from an earlier entry would delay or prevent the success report.
    m_loginModuleCount = 0;
    InitRoom();
    m_container->m_roomAVSetting = roomVideo;

    StartAudio(local);
    StartVideo(local);

    State(STARTUP_STEP_DEVICES_DONE);
    ConfLog("Starting initialize room.\n");
    // With no audio and no channels, the record registered above already matches and needs no
    // update.
    if (local.audioChannel.bHasAudio || local.vclMgr.GetChannelCount() > 0)
        users.ModifyUser(local.dwUserID, local);
    // This check covers the case where no module login is pending. If both were started the count
    // is 2, nothing is reported here, and the second answer brings it to 0 and reports.
    OnInitCompleteNotifyServer();
    ConfLog("CStartupRoomAction::OnLoginRep Finished.\n");
}

void CStartupRoomAction::InitRoom()
{
    ConfLog("CStartupRoomAction::InitRoom.\n");
    if (!m_container->CreateComponent())
        return;
    // The receiver is a member because the module's answer comes after this method has returned.
    // It must exist before LoginMediaAVMP gets the notify target made from it.
    m_moduleReceiver = std::make_unique<CommonMsgHandler>(this);
    WBASE_NOTIFY target{};
    m_moduleReceiver->MakeAVMPNotify(&target);

    ConfLog("LoginMediaAVMP.\n");
    m_container->m_loginStageTimer.BeginStage(kStageMedia);
    if (m_container->LoginMediaAVMP(&target))
    {
        // Counted only when the login was started, since only then does an answer follow that
        // lowers the count. A login that did not start ends its timed stage with -1 at once.
        ++m_loginModuleCount;
        ConfLog("CStartupRoomAction::OnLoginRep LoginMediaAVMP:%d\n", m_loginModuleCount);
    }
    else
    {
        m_container->m_loginStageTimer.EndStage(kStageMedia, -1);
    }
    ConfLog("Initializing file manager component.\n");

    m_container->m_loginStageTimer.BeginStage(kStageFiles);
    if (m_container->InitFileComponent())
    {
        ++m_loginModuleCount;
        ConfLog("CStartupRoomAction::OnLoginRep InitFileComponent:%d\n", m_loginModuleCount);
    }
    else
    {
        m_container->m_loginStageTimer.EndStage(kStageFiles, -1);
    }
    ConfLog("Initializing whiteboard component.\n");
    // The whiteboard is not counted, so the success report does not wait for it.
    m_container->InitWBComponent();
    ConfLog("CStartupRoomAction::InitRoom Finished.\n");
}

// A failed media login lowers the count just like a successful one. The result goes to the stage
// timer and the log, and does not stop the entry from completing.
void CStartupRoomAction::OnAVMPLoginResult(int result)
{
    m_container->m_loginStageTimer.EndStage(kStageMedia, result);
    --m_loginModuleCount;
    ConfLog("CStartupRoomAction::OnAVMPLoginResult Result:%d, LoginModuleCount:%d.\n", result, m_loginModuleCount);
    OnInitCompleteNotifyServer();
}

void CStartupRoomAction::OnFileServerLoginResult(int result)
{
    m_container->m_loginStageTimer.EndStage(kStageFiles, result);
    --m_loginModuleCount;
    ConfLog("CStartupRoomAction::OnFileServerLoginResult Result:%d, LoginModuleCount:%d.\n", result,
            m_loginModuleCount);
    // After a refused login the file manager is logged out, but the entry still goes on without
    // it.
    if (result != 0 && m_container->m_pFileManager)
        m_container->m_pFileManager->Logout();
    OnInitCompleteNotifyServer();
}

void CStartupRoomAction::OnInitCompleteNotifyServer()
{
    ConfLog("CStartupRoomAction::OnInitCompleteNotifyServer :%d.\n", m_loginModuleCount);
    // The comparison is with exactly 0, so a late answer that drives the count to -1 does not
    // report success again. The session test keeps an answer arriving after the room session is
    // gone from reporting an entry.
    if (m_loginModuleCount == 0 && m_container->GetMainSessionID() != 0)
    {
        ConfLog("Finished to startup room.\n");
        if (m_notify)
            m_notify->OnActionResult(0);
    }
}

void CStartupRoomAction::OnLoginFailed(int result)
{
    // A missing password is not the end of the entry: only the room session is closed. The current
    // room with its token and servers is kept, so CreateMainSession can be called again once the
    // password is known.
    if (result == STARTUP_RESULT_NEED_PASSWORD)
    {
        m_container->CloseMainSession();
        if (m_notify)
            m_notify->InputRoomPassword();
        return;
    }
    ConfLog("CStartupRoomAction::OnLoginFailed Result:%d.\n", result);
    m_container->CloseMainSession();
    LoginParam login;
    m_container->GetLoginInfoFromCache(login);
    // The password is removed from the cached login so that a later entry does not send the one
    // used in this failed attempt.
    login.strRoomPassword.clear();
    m_container->SetLoginInfoToCache(login);
    // Normally the front session was closed before the room session was opened; if one is open,
    // the room is logged out there before it is closed.
    if (m_container->GetLoginSessionID() != 0)
    {
        const RoomInfo& room = m_container->m_curRoomInfo;
        m_container->m_confMsgProcessor.SetSessionID(m_container->GetLoginSessionID());
        m_container->m_confMsgProcessor.WriteFrontRoomLoginOutReq(room.strRoomNodeID.c_str(), room.dwRoomID);
        m_container->CloseLoginSession();
    }
    if (m_notify)
        m_notify->OnActionResult(result);
}

void CStartupRoomAction::OnEnterGroupRoomRep(uint32_t /*src*/, const GroupRoomInfo& room, uint8_t /*right*/)
{
    m_container->UpdateGroupRoomInfo(room);
}

void CStartupRoomAction::OnSessionCreateFailed(uint16_t sessionID)
{
    // m_sessionStage tells which of the two session stages to end, since this handler serves both
    // the front and the room session.
    m_container->m_loginStageTimer.EndStage(m_sessionStage, -1);
    m_container->ExitRoom();
    ConfLog("OnSessionCreateFailed :wSessionID:%ld .\n", static_cast<long>(sessionID));
    if (m_notify)
        m_notify->OnSessionCreateFailed();
}

void CStartupRoomAction::OnSessionClosed(uint16_t sessionID)
{
    ConfLog("OnSessionClosed :wSessionID:%ld .\n", static_cast<long>(sessionID));
    // Only the session the record currently carries ends the entry. A late close of the front
    // session, after the record has moved to the room session, is ignored.
    if (!m_record || sessionID != m_record->GetSessionID())
        return;
    // Detached before ExitRoom, so the record no longer calls back into this action while the room
    // is being torn down.
    ClearRecordCallback();
    m_container->ExitRoom();
    if (m_notify)
        m_notify->OnSessionClosed();
}

void CStartupRoomAction::Cancel()
{
    ConfLog("CStartupRoomAction::Cancel.\n");
    m_container->ExitRoom();
    Done();
}

void CStartupRoomAction::Done()
{
    ConfLog("CStartupRoomAction::Done.\n");
    ReleaseModuleReceiver();
    ClearRecordCallback();
}
