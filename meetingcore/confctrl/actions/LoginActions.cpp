/*
 * Takes a client through the front server in steps: open a session, log the user in on it, then
 * ask for the rooms. The starting calls say only whether a request got under way; outcomes come
 * later through the callbacks of the session record. Record and message writer are shared between
 * steps, so an action points them at the front session and itself before it asks. A failed login
 * or room list closes the front session, so trying again starts with a new login.
 */
#include "meetingcore/confctrl/actions/LoginActions.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

namespace {

// The room list on the open front session, shared by the room-selection action and the
// one-step front action.
int AskRoomList(CConfDataContainer* container, SessionEventProcessor* record, IConfEventCallback* action)
{
    if (container->GetLoginSessionID() == 0)
        return 0;
    // The record delivers the answer and the writer sends the request, so both must name the same
    // session before the request goes out.
    record->SetSessionID(container->GetLoginSessionID());
    record->SetEventCallback(action);
    // Emptied before asking, so rooms from an earlier answer do not linger if this request fails.
    container->m_lstRoomInfo.clear();
    container->m_confMsgProcessor.SetSessionID(container->GetLoginSessionID());
    container->m_confMsgProcessor.WriteFrontRoomListReq(1);
    return 1;
}

} // namespace

// Returns 1 once the session is being opened; the login request itself waits for OnSessionCreated.
int FrontLoginActionBase::Excute()
{
    if (!m_record)
        return 0;
    ClientConfig product;
    m_container->GetConfConfig()->ReadClientConfig(product);
    const uint16_t id = m_container->OpenLoginServerSession(this, m_record, product.wFrontSrvAppID,
                                                              CConfDataContainer::FrontSession::Replace);
    if (id == 0)
    {
        // No session ID means no callback will come, so the failure is raised here: the notify
        // target hears of it before this method returns 0.
        OnSessionCreateFailed(0);
        return 0;
    }
    return 1;
}

void FrontLoginActionBase::Cancel()
{
    m_container->CloseLoginSession();
    Done();
}

void FrontLoginActionBase::Done()
{
    // The record is shared: if another action has since made itself the callback, its registration
    // must survive this one ending.
    if (m_record && m_record->GetEventCallback() == this)
        m_record->SetEventCallback(nullptr);
}

void FrontLoginActionBase::OnSessionCreated(uint16_t sessionID)
{
    m_container->m_loginStageTimer.EndStage(4, 0);
    // The writer may still point at another session, so it is switched before the login is
    // written.
    m_container->m_confMsgProcessor.SetSessionID(sessionID);
    LoginParam login;
    m_container->GetLoginInfoFromCache(login);
    ClientConfig product;
    m_container->GetConfConfig()->ReadClientConfig(product);
    m_container->m_confMsgProcessor.WriteFrontUserLoginReq(product, login);
}

void FrontLoginActionBase::OnSessionCreateFailed(uint16_t /*sessionID*/)
{
    m_container->m_loginStageTimer.EndStage(4, -1);
    m_container->CloseLoginSession();
    if (m_notify)
        m_notify->OnSessionCreateFailed();
}

void FrontLoginActionBase::OnFrontUserLoginRep(int32_t result, const FrontUserLoginInfo& info)
{
    ConfLog("%s,result = %d,userid = %d.\n", m_name, result, static_cast<int>(info.dwLocalUserID));
    if (result != 0)
    {
        // The logout has to be written while the session is still open, hence before the close.
        m_container->m_confMsgProcessor.WriteFrontUserLogoutReq();
        m_container->CloseLoginSession();
        if (m_notify)
            m_notify->OnActionResult(result);
        return;
    }
    m_container->m_dwFrontUserID = info.dwLocalUserID;
    m_container->m_strFrontNodeID = info.strLocalNodeID;
    // Done runs before the notification because the receiver may start the next step at once;
    // RequestRoomList, for one, registers this action again, and a later Done would undo that.
    Done();
    if (m_notify)
        m_notify->OnActionResult(0);
}

void CLoginServerAction::OnSessionClosed(uint16_t sessionID)
{
    // Compared before closing, so the answer does not depend on what the close does to the record.
    // The front session is closed either way; only the notification is conditional.
    const bool own = m_record && sessionID == m_record->GetSessionID();
    m_container->CloseLoginSession();
    if (own && m_notify)
        m_notify->OnSessionClosed();
}

void LoginFrontServerAction::OnSessionClosed(uint16_t /*sessionID*/)
{
    m_container->CloseLoginSession();
    if (m_notify)
        m_notify->OnSessionClosed();
}

int LoginFrontServerAction::RequestRoomList()
{
    return m_record ? AskRoomList(m_container, m_record, this) : 0;
}

void LoginFrontServerAction::OnFrontRoomListRep(int32_t result, const std::list<RoomInfo>& rooms, bool /*isTopNode*/)
{
    ConfLog("LoginFrontServerAction::OnFrontRoomListRep : result = %d,roomCount = %d.\n", result,
            static_cast<int>(rooms.size()));
    if (result != 0)
    {
        m_container->CloseLoginSession();
        if (m_notify)
            m_notify->OnActionResult(result);
        return;
    }
    m_container->AddRoomListInfo(rooms);
    // The room list would go to a notify interface that nothing sets for this state.
}

// Opens no session itself: the user login must have succeeded and left the front session open.
int CSelectRoomAction::Excute()
{
    return m_record ? AskRoomList(m_container, m_record, this) : 0;
}

void CSelectRoomAction::Cancel()
{
    if (m_container->GetLoginSessionID() != 0)
    {
        // The logout goes to whichever session the writer has selected, so the front session is
        // selected first.
        m_container->m_confMsgProcessor.SetSessionID(m_container->GetLoginSessionID());
        m_container->m_confMsgProcessor.WriteFrontUserLogoutReq();
        m_container->CloseLoginSession();
    }
    Done();
}

void CSelectRoomAction::Done()
{
    if (m_record && m_record->GetEventCallback() == this)
        m_record->SetEventCallback(nullptr);
}

void CSelectRoomAction::OnSessionClosed(uint16_t /*sessionID*/)
{
    m_container->CloseLoginSession();
    if (m_notify)
        m_notify->OnSessionClosed();
}

void CSelectRoomAction::OnFrontRoomListRep(int32_t result, const std::list<RoomInfo>& rooms, bool isTopNode)
{
    if (result != 0)
    {
        m_container->CloseLoginSession();
        if (m_notify)
            m_notify->OnActionResult(result);
        return;
    }
    // Stored before the notification, so the receiver finds the rooms in the container too.
    m_container->AddRoomListInfo(rooms);
    if (m_notify)
        m_notify->LoadRoomList(rooms, isTopNode ? 1 : 0);
}
