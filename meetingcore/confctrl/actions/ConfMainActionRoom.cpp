// The room's switches, group rooms, the OSD parameters, the room session's events and the pushes
// the window only needs to hear. Main thread.
#include "meetingcore/confctrl/actions/ConfMainAction.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/actions/RoomAddressProbe.h"
#include "meetingcore/confctrl/actions/RoomProbeTimer.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

template <typename Value>
void CConfMainAction::StoreRoomSwitch(uint8_t RoomInfo::*field, Value value, void (IConfMainNotify::*notify)(Value))
{
    m_container->m_curRoomInfo.*field = static_cast<uint8_t>(value);
    if (m_pNotify)
        (m_pNotify->*notify)(value);
}

void CConfMainAction::OnSetRoomMode(uint8_t mode)
{
    StoreRoomSwitch(&RoomInfo::bRoomMode, mode, &IConfMainNotify::OnSetRoomMode);
}

void CConfMainAction::OnSetRoomLock(uint8_t lock)
{
    StoreRoomSwitch(&RoomInfo::bRoomLock, lock, &IConfMainNotify::OnSetRoomLock);
}

void CConfMainAction::OnSetRoomRecord(uint8_t enable)
{
    StoreRoomSwitch(&RoomInfo::bEnableRecord, enable, &IConfMainNotify::OnSetRoomRecord);
}

void CConfMainAction::OnRoomEnableChatMsgCheck(int8_t enable)
{
    // 0 means "not announced" in the record, so an announced "off" is kept as 1.
    m_container->m_curRoomInfo.bEnableChatMsgCheck = enable != 0 ? 2 : 1;
    if (m_pNotify)
        m_pNotify->OnRoomEnableChatMsgCheck(enable);
}

void CConfMainAction::OnRoomEnableChat(int8_t enable)
{
    StoreRoomSwitch(&RoomInfo::bEnableChat, enable, &IConfMainNotify::OnRoomEnableChat);
}

void CConfMainAction::OnRoomEnableP2PChat(int8_t enable)
{
    StoreRoomSwitch(&RoomInfo::bEnableP2PChat, enable, &IConfMainNotify::OnRoomEnableP2PChat);
}

void CConfMainAction::OnRoomEnablePubChat(int8_t enable)
{
    StoreRoomSwitch(&RoomInfo::bEnablePubChat, enable, &IConfMainNotify::OnRoomEnablePubChat);
}

void CConfMainAction::OnRoomEnableSendFile(int8_t enable)
{
    StoreRoomSwitch(&RoomInfo::bEnableSendFile, enable, &IConfMainNotify::OnRoomEnableSendFile);
}

void CConfMainAction::OnRoomEnableSaveWB(int8_t enable)
{
    m_container->m_curRoomInfo.bEnableSaveWB = static_cast<uint8_t>(enable);
    m_container->UpdateWBOperateRight();
    if (m_pNotify)
        m_pNotify->OnRoomEnableSaveWB(enable);
}

void CConfMainAction::OnRoomReservePresenterVideo(int8_t enable)
{
    StoreRoomSwitch(&RoomInfo::bReservePresenterVideo, enable, &IConfMainNotify::OnRoomReservePresenterVideo);
}

void CConfMainAction::OnRoomEnableVoiceMotivation(int8_t enable)
{
    StoreRoomSwitch(&RoomInfo::bEnableVoiceMotivation, enable, &IConfMainNotify::OnRoomEnableVoiceMotivation);
}

void CConfMainAction::OnH323VideoMode(int32_t mode)
{
    if (m_pNotify)
        m_pNotify->OnH323VideoMode(mode);
}

void CConfMainAction::OnGroupRoomList(const std::list<GroupRoomInfo>& rooms)
{
    m_container->AddGroupRoom(rooms);
    if (m_pNotify)
        m_pNotify->OnGroupRoomList(rooms);
}

void CConfMainAction::OnEnterGroupRoomRep(uint32_t src, const GroupRoomInfo& room, uint8_t right)
{
    m_container->UpdateGroupRoomInfo(room);
    if (m_pNotify)
        m_pNotify->OnEnterGroupRoomRep(src, room, right);
}

void CConfMainAction::OnCloseGroupRoom(const std::list<uint32_t>& rooms)
{
    m_container->DelGroupRoom(rooms);
    if (m_pNotify)
        m_pNotify->OnCloseGroupRoom(rooms);
}

void CConfMainAction::OnUserEnterMainRoomRep(uint32_t src)
{
    if (m_pNotify)
        m_pNotify->OnUserEnterMainRoomRep(src);
}

void CConfMainAction::OnOSDParam(const VideoOSDParam& osd)
{
    if (m_container->m_pConfConfig)
        m_container->m_pConfConfig->WriteOSDParam(osd);
    if (m_pNotify)
        m_pNotify->OnOSDParam(osd);
}

bool CConfMainAction::IsRoomSession(uint16_t sessionID, const char* event) const
{
    if (sessionID != 0 &&
        (sessionID == m_container->GetMainSessionID() || sessionID == m_container->m_wMainRoomSessionID))
        return true;
    // The front session of the login stays open through the meeting and goes with the login
    // site: it is no room's session, and the window would leave the room for it.
    ConfLog("CConfMainAction: %s of session %d, which is no room's, is not passed on.\n", event, sessionID);
    return false;
}

void CConfMainAction::OnSessionReconnecting(uint16_t sessionID)
{
    if (!IsRoomSession(sessionID, "reconnecting"))
        return;
    // A group room's session stands for a room the login site does not grant by itself.
    if (sessionID == m_container->GetMainSessionID() && !m_container->m_bGroupRoomMode)
        StartAddressProbe();
    if (m_pNotify)
        m_pNotify->OnSessionReconnecting(sessionID);
}

void CConfMainAction::OnSessionReconnected(uint16_t sessionID)
{
    if (!IsRoomSession(sessionID, "reconnected"))
        return;
    if (sessionID == m_container->GetMainSessionID())
        StopAddressProbe();
    if (m_pNotify)
        m_pNotify->OnSessionReconnected(sessionID);
}

void CConfMainAction::OnSessionClosed(uint16_t sessionID)
{
    if (!IsRoomSession(sessionID, "closed"))
        return;
    if (sessionID == m_container->GetMainSessionID())
        StopAddressProbe();
    if (m_pNotify)
        m_pNotify->OnSessionClosed(sessionID);
}

void CConfMainAction::StartAddressProbe()
{
    if (!m_addressProbe)
    {
        IRoomProbeTimer* timer = m_probeTimerForTesting;
        if (!timer)
        {
            if (!m_probeTimer)
                m_probeTimer = std::make_unique<FrameworkProbeTimer>(m_container->m_pComponentFactory);
            timer = m_probeTimer.get();
        }
        m_addressProbe = std::make_unique<RoomAddressProbe>(*m_container, *timer, [this] { OnRoomMoved(); });
    }
    m_addressProbe->Start();
}

void CConfMainAction::StopAddressProbe()
{
    // Only stopped, not destroyed: this may run inside the probe's own report.
    if (m_addressProbe)
        m_addressProbe->Stop();
}

bool CConfMainAction::IsProbingRoomAddress() const
{
    return m_addressProbe && m_addressProbe->Running();
}

void CConfMainAction::OnRoomMoved()
{
    const uint16_t id = m_container->GetMainSessionID();
    ConfLog("CConfMainAction: the room moved; its session %d is given up for an entry at the new address.\n", id);
    // The session's reconnector would go on trying the old address.
    m_container->CloseMainSession();
    // As if the session had closed: the window enters the room again. Last: it may end this action.
    if (m_pNotify)
        m_pNotify->OnSessionClosed(id);
}

void CConfMainAction::OnModuleNotify(uint32_t value)
{
    m_container->OnModuleNotify(value);
}
