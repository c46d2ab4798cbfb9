// The moves between the main room and a group room: the current room's records are saved and
// the group room's put in their place, or the saved ones restored; the media processor then logs
// in to the room that is now current. Main thread only.
#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include "meetingcore/recording/AudioEnergy.h"
#include "meetingcore/ConfLog.h"

#include "multiwhiteboard/IWMultiWhiteBoard.h"
#include "sessionmanager/isessionmanager.h"
#include "wmultiavmp/IMultiAVMP.h"

namespace {

// The group state the main room is told while its participant sits in a group room.
constexpr uint8_t kInGroupRoom = 2;

} // namespace

void CConfDataContainer::LeaveCurrentRoomMedia()
{
    LogoutSession(m_wLoginSessionID, m_curRoomInfo, true);
    m_dwMixerAudioSourceID = 0;
    StopVncView();
    StopVncHost();
    if (m_pMultiAVMP)
        m_pMultiAVMP->Logout();
    if (m_pWhiteBoard)
        m_pWhiteBoard->Destroy();
}

bool CConfDataContainer::ReadySwitchGroupRoom(uint32_t groupRoomID)
{
    if (m_bGroupRoomMode || m_wMainSessionID == 0)
        return false;
    GroupRoomInfo group;
    if (!GetGroupRoomInfo(groupRoomID, group) || group.strRoomSrvNodeID.empty() || group.strSrvAddr.empty())
        return false;
    ConfLog("Starting ReadyFromGrouRoom,GroupRoomID = %d.\n", static_cast<int>(groupRoomID));
    LeaveCurrentRoomMedia();

    const uint32_t localID = LocalUserID();
    m_confMsgProcessor.SetSessionID(m_wMainSessionID);
    m_confMsgProcessor.WriteUserGroupState(localID, kInGroupRoom);
    // The main room's session stays open: the user is still its participant.
    m_wMainRoomSessionID = m_wMainSessionID;
    m_wMainSessionID = 0;

    m_userManager.ClearRecvVideo();
    m_mainRoomInfo = m_curRoomInfo;
    m_mainServerInfo = m_serverInfo;
    m_mainRoomConfig = m_roomConfig;
    m_mainUserManager = m_userManager;

    m_curRoomInfo.dwRoomID = group.dwRoomID;
    m_curRoomInfo.strRoomName = group.strTheme;
    m_curRoomInfo.strRoomSrvNodeID = group.strRoomSrvNodeID;
    m_curRoomInfo.strToken = group.strToken;
    m_curRoomInfo.dwRoomUserID = localID;
    RoomServiceInfo service;
    service.strSrvAddr = group.strSrvAddr;
    m_curRoomInfo.lsService = {service};

    if (m_pAudioEnergy)
        m_pAudioEnergy->Reset();
    m_userManager.Clear();
    ConfLog("Finished ReadyFromGrouRoom,GroupRoomID = %d.\n", static_cast<int>(groupRoomID));
    m_bGroupRoomMode = true;
    return true;
}

bool CConfDataContainer::ReadySwitchMainRoom()
{
    if (!m_bGroupRoomMode)
        return false;
    ConfLog("Starting ReadySwitchMainRoom,MainRoomID = %d.\n", static_cast<int>(m_mainRoomInfo.dwRoomID));
    LeaveCurrentRoomMedia();
    // The group room's session; the main room's stays parked for the switch action.
    CloseMainSession();
    if (m_pAudioEnergy)
        m_pAudioEnergy->Reset();
    m_userManager.Clear();
    m_roomConfig = m_mainRoomConfig;
    m_curRoomInfo = m_mainRoomInfo;
    m_serverInfo = m_mainServerInfo;
    ConfLog("Finished ReadySwitchMainRoom.\n");
    m_bGroupRoomMode = false;
    return true;
}

bool CConfDataContainer::SwitchGroupRoom(WBASE_NOTIFY* notify)
{
    if (!m_bGroupRoomMode)
        return false;
    ConfLog("Starting SwitchGroupRoom.\n");
    LoginCurrentRoomMedia(notify);
    ConfLog("Finished SwitchGroupRoom.\n");
    return true;
}

bool CConfDataContainer::SwitchMainRoom(WBASE_NOTIFY* notify)
{
    if (m_bGroupRoomMode)
        return false;
    ConfLog("Starting SwitchMainRoom.\n");
    LoginCurrentRoomMedia(notify);
    ConfLog("Finished SwitchMainRoom.\n");
    return true;
}
