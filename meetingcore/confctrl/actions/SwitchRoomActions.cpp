#include "meetingcore/confctrl/actions/SwitchRoomActions.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/messages/CommonMsgHandler.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/states/SessionEventProcessor.h"

CSwitchGroupRoomAction::CSwitchGroupRoomAction(CConfDataContainer* container, SessionEventProcessor* record)
    : CStartupRoomAction(container, record)
{
}

int CSwitchGroupRoomAction::Excute()
{
    if (!m_notify)
        return 0;
    // A receiver left from an earlier run would report the media login a second time, and that
    // run's group session would stay open at the server: both go.
    m_moduleReceiver = std::make_unique<CommonMsgHandler>(this);
    if (m_container->m_bGroupRoomMode)
        m_container->CloseMainSession();
    if (m_record)
        m_record->SetEventCallback(this);
    CreateMainSession();
    State(STARTUP_STEP_SWITCHING_GROUP);
    return 1;
}

void CSwitchGroupRoomAction::OnSessionCreated(uint16_t sessionID)
{
    if (sessionID == 0 || sessionID != m_container->GetMainSessionID())
        return;
    SendMeetingLogin();
}

void CSwitchGroupRoomAction::OnSessionCreateFailed(uint16_t /*sessionID*/)
{
    if (m_notify)
        m_notify->OnSessionCreateFailed();
}

void CSwitchGroupRoomAction::OnSessionClosed(uint16_t sessionID)
{
    // Only the group room's own session: a late close of another session says nothing about it.
    if (!m_record || sessionID != m_record->GetSessionID())
        return;
    if (m_notify)
        m_notify->OnSessionClosed();
}

void CSwitchGroupRoomAction::TakeOverGroupRoom(const RoomInfo& reply, const RoomConfig& config,
                                               const LoginServerInfo& servers)
{
    RoomInfo& room = m_container->m_curRoomInfo;
    room.strRoomName = reply.strRoomName;
    room.tStartTime = reply.tStartTime;
    // The room's switches; the H.323 mode and the company stay the main room's.
    TakeRoomSwitches(room, reply);
    if (m_container->m_lstRoomInfo.empty())
        m_container->m_lstRoomInfo.push_back(room);
    // The product's switches are lowered to the group room's; the main room's configuration stays
    // saved for the way back and m_roomConfig keeps its value.
    m_container->GetConfConfig()->AdjustByRoomConfig(config);
    m_container->m_serverInfo = servers;
}

void CSwitchGroupRoomAction::OnLoginRep(int32_t result, const DeptNodeList& nodes, const DeptNodeList& depts,
                                        const RoomInfo& reply, const RoomConfig& config, const RoomUserInfo& localUser,
                                        const VideoParam& /*roomVideo*/, const LoginServerInfo& servers)
{
    ConfLog("OnLoginRoom Response,Result = %d.\n", result);
    // A server answering the one login twice would have the media processor logged in again.
    if (m_loginAccepted)
        return;
    if (result != 0)
    {
        OnLoginFailed(result);
        return;
    }
    m_loginAccepted = true;
    TakeOverGroupRoom(reply, config, servers);

    LoginParam login;
    m_container->GetLoginInfoFromCache(login);
    RoomUserInfo local = MakeLocalUser(localUser);
    local.strUserName = login.strLastUserName;
    local.bVNCAudioID = 0;
    CUserManager& users = m_container->m_userManager;
    users.SetNodeList(nodes);
    users.AddDeptList(depts, true);
    users.SetLocalUserID(local.dwUserID);
    users.AddUser(local);

    m_loginModuleCount = 0;
    WBASE_NOTIFY target{};
    if (m_moduleReceiver)
        m_moduleReceiver->MakeAVMPNotify(&target);
    m_container->SwitchGroupRoom(&target);
    if (m_container->m_pMultiAVMP)
        m_loginModuleCount = 1;

    ClientConfig product;
    m_container->GetConfConfig()->ReadClientConfig(product);
    // The devices run on from the main room: the record only says what the user has.
    if (product.config.bEnableAudio)
        local.audioChannel.bHasAudio = 1;
    if (product.config.bEnableVideo)
        AddVideoChannels(local, false);
    if (local.audioChannel.bHasAudio || local.vclMgr.GetChannelCount() > 0)
        users.ModifyUser(local.dwUserID, local);
    OnInitCompleteNotifyServer();
}

void CSwitchGroupRoomAction::Done()
{
    ReleaseModuleReceiver();
    ClearRecordCallback();
}

void CSwitchGroupRoomAction::Cancel()
{
    Done();
}

// ---------------------------------------------------------------------------------------------

CSwitchMainRoomAction::CSwitchMainRoomAction(CConfDataContainer* container, SessionEventProcessor* record)
    : CStartupRoomAction(container, record)
{
}

void CSwitchMainRoomAction::TakeBackMainRoomSession()
{
    CConfDataContainer& c = *m_container;
    // Nothing parked: a second run, or no group room before. The session in use stays.
    if (c.m_wMainRoomSessionID == 0)
        return;
    // The main room's session becomes the meeting's session again: without this its commands
    // stay dropped as the parked session's and requests go to the closed group session.
    c.m_wMainSessionID = c.m_wMainRoomSessionID;
    c.m_wMainRoomSessionID = 0;
    c.m_confMsgProcessor.SetSessionID(c.m_wMainSessionID);
    if (m_record)
        m_record->SetSessionID(c.m_wMainSessionID);
    // The participants as the main room knew them when the user left; the 6602 that answers the
    // next meeting start brings them up to date.
    c.m_userManager = c.m_mainUserManager;
}

int CSwitchMainRoomAction::Excute()
{
    if (!m_notify)
        return 0;
    State(STARTUP_STEP_SWITCHING_MAIN);
    m_container->GetConfConfig()->AdjustByRoomConfig(m_container->m_roomConfig);
    TakeBackMainRoomSession();

    CUserManager& users = m_container->m_userManager;
    CUserManager& saved = m_container->m_mainUserManager;
    RoomUserInfo local;
    users.SetLocalUserID(saved.GetLocalUserID());
    if (saved.GetLocalUser(local))
    {
        if (!users.ModifyUser(local.dwUserID, local))
            users.AddUser(local);
    }

    m_moduleReceiver = std::make_unique<CommonMsgHandler>(this);
    WBASE_NOTIFY target{};
    m_moduleReceiver->MakeAVMPNotify(&target);
    m_container->SwitchMainRoom(&target);
    if (!m_container->m_pMultiAVMP)
        m_notify->OnActionResult(0);
    return 1;
}

void CSwitchMainRoomAction::OnAVMPLoginResult(int result)
{
    ConfLog("Login AV Server result = %d.\n", result);
    // The way back is complete whatever the media server said: the meeting goes on without media.
    if (m_notify)
        m_notify->OnActionResult(0);
}
