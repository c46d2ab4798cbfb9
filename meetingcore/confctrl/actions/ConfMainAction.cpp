/*
 * Starts and ends the user's stay in the meeting. Excute hooks the action to the session record,
 * points the container's shared writer at the main session, reports ready, announces the local
 * devices and brings the window up to date. Done unhooks it again, and Cancel leaves the room
 * first.
 */
#include "meetingcore/confctrl/actions/ConfMainAction.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/actions/RoomAddressProbe.h"
#include "meetingcore/confctrl/actions/RoomProbeTimer.h"
#include "meetingcore/confctrl/messages/CommonMsgHandler.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/states/SessionEventProcessor.h"

CConfMainAction::CConfMainAction(CConfDataContainer* container) : m_container(container) {}

// The session records may already be gone (they go with the container's release): only the
// action's own parts are dropped here.
CConfMainAction::~CConfMainAction()
{
    m_addressProbe.reset();
    m_pCommonMsgHandler.reset();
    m_lstPrivateTalk.clear();
}

IConfMsgWriter& CConfMainAction::Writer()
{
    return m_container->m_confMsgProcessor;
}

void CConfMainAction::Cancel()
{
    m_container->ExitRoom();
    Done();
}

void CConfMainAction::Done()
{
    StopAddressProbe();
    // Another action may have registered on the record since; its callback must stay.
    if (m_pSessionProcessor && m_pSessionProcessor->GetEventCallback() == this)
        m_pSessionProcessor->SetEventCallback(nullptr);
    m_pCommonMsgHandler.reset();
    m_lstPrivateTalk.clear();
}

int CConfMainAction::Excute()
{
    ConfLog("enter CConfMainAction::Excute.\n");
    // Checked before anything is hooked or sent; ReplayRoomSwitches relies on it and calls
    // m_pNotify without a test.
    if (!m_pNotify)
        return 0;
    if (m_pSessionProcessor)
    {
        m_pSessionProcessor->SetEventCallback(this);
        m_pSessionProcessor->SetSessionID(m_container->GetMainSessionID());
    }
    if (!m_pCommonMsgHandler)
        m_pCommonMsgHandler = std::make_unique<CommonMsgHandler>(this);

    // The room session is where the meeting's requests go from now on.
    m_container->m_confMsgProcessor.SetSessionID(m_container->GetMainSessionID());
    Writer().WriteInitComplete();
    m_presentListAwaited = true;

    // In a group room the main room's department list will do as well: with the group's list
    // missing but the main one known, nothing is asked. Outside group mode only the current room's
    // list counts.
    const bool groupRoom = m_container->m_bGroupRoomMode;
    if (!m_container->m_userManager.HasDeptList() && (!groupRoom || !m_container->m_mainUserManager.HasDeptList()))
        Writer().WriteCmd6528();

    CUserManager& users = m_container->m_userManager;
    RoomUserInfo local;
    if (users.GetLocalUser(local))
    {
        // The change is made to a local record, so ModifyUser has to store it back.
        local.nDefVideoDevID = 0;
        users.ModifyUser(local.dwUserID, local);
        if (local.audioChannel.bHasAudio || local.vclMgr.GetChannelCount() > 0)
            Writer().WriteUserAvInfo(local.dwUserID, local.audioChannel, 0, *local.vclMgr.GetChannelMap());
    }
    ReplayRoomSwitches();
    ConfLog("CConfMainAction::Excute success.\n");
    return 1;
}

// Lock and chat are told only when they restrict the user, the last three switches regardless of
// value. An unlocked room with just P2P chat off therefore gives four calls.
void CConfMainAction::ReplayRoomSwitches()
{
    const RoomInfo& room = m_container->m_curRoomInfo;
    if (room.bRoomLock)
        m_pNotify->OnSetRoomLock(room.bRoomLock);
    if (!room.bEnableChat)
        m_pNotify->OnRoomEnableChat(0);
    if (!room.bEnableP2PChat)
        m_pNotify->OnRoomEnableP2PChat(0);
    if (!room.bEnablePubChat)
        m_pNotify->OnRoomEnablePubChat(0);
    m_pNotify->OnRoomEnableSendFile(static_cast<int8_t>(room.bEnableSendFile));
    m_pNotify->OnRoomEnableSaveWB(static_cast<int8_t>(room.bEnableSaveWB));
    m_pNotify->OnRoomReservePresenterVideo(static_cast<int8_t>(room.bReservePresenterVideo));
}
