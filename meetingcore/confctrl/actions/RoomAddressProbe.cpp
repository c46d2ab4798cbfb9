/*
 * Runs as a loop driven by a timer and by session messages. The timer starts an asking, which
 * opens a session; its messages reach handleMsg, which feeds the queued events through the record
 * back into this object's callbacks. Those write the user login, then the room login, and compare
 * the granted servers with the current room's. An asking that brings nothing new ends in AskLater,
 * which closes the session and arms the next pause; a find sets a flag that handleMsg turns into
 * the report.
 */
#include "meetingcore/confctrl/actions/RoomAddressProbe.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/actions/FrontLoginRequests.h"
#include "meetingcore/confctrl/actions/RoomProbeTimer.h"
#include "meetingcore/confctrl/actions/StartupRoomAction.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/messages/MsgMgr.h"
#include "sessionmanager/isessionmanager.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t kFirstPauseMs = 2000;
// The shift in PauseAfter stops at 2000 << 2 = 8000, so raising this bound alone would not
// lengthen the pause.
constexpr uint32_t kLongestPauseMs = 8000;

} // namespace

// 0 gives 2000, 1 gives 4000, 2 gives 8000, and 3 or more stay at 8000.
uint32_t RoomAddressProbe::PauseAfter(uint32_t asked)
{
    // Shifting by at most 2 keeps 2000 << n far from overflowing.
    return std::min(kFirstPauseMs << std::min<uint32_t>(asked, 2), kLongestPauseMs);
}

RoomAddressProbe::RoomAddressProbe(CConfDataContainer& container, IRoomProbeTimer& timer, std::function<void()> moved)
    : m_container(container), m_timer(timer), m_moved(std::move(moved))
{
    m_writer.Init(m_container.m_pSessionManager);
    m_record.SetEventCallback(this);
    MsgMgr::GetInstance()->AddHandler(this);
}

RoomAddressProbe::~RoomAddressProbe()
{
    // Unregistered first, so no session message can be routed here during teardown. Stop then
    // disarms the timer, whose function captures this.
    MsgMgr::GetInstance()->RemoveHandler(this);
    Stop();
}

void RoomAddressProbe::Start()
{
    // A second call while running changes neither the pause nor the count. After a report the
    // probe is no longer running, so it can be started afresh.
    if (m_running)
        return;
    m_running = true;
    m_found = false;
    m_asked = 0;
    m_timer.Arm(PauseAfter(0), [this] { OnTimer(); });
}

void RoomAddressProbe::Stop()
{
    m_running = false;
    m_found = false;
    m_timer.Disarm();
    CloseSession();
}

void RoomAddressProbe::CloseSession()
{
    // The ID is zeroed before the session is closed, so a callback arriving during the close no
    // longer matches, and a repeated call finds nothing to do.
    const uint16_t id = std::exchange(m_sessionID, 0);
    m_record.SetSessionID(0);
    if (id == 0)
        return;
    m_writer.OnSessionClosed(id);
    if (ISessionManager2* sessions = m_container.m_pSessionManager)
        sessions->CloseSession(id);
}

void RoomAddressProbe::OnTimer()
{
    if (!m_running)
        return;
    // One timer serves two waits. An open session means the answer wait ran out; no session means
    // the pause is over and the next asking is due.
    if (m_sessionID != 0)
    {
        AskLater("no answer in time");
        return;
    }
    Ask();
}

void RoomAddressProbe::Ask()
{
    // Counted before the attempt, so a failure already lengthens the pause: the first asking comes
    // after 2 s, the second 4 s after the first fails.
    ++m_asked;
    ISessionManager2* sessions = m_container.m_pSessionManager;
    ClientConfig product;
    m_container.GetConfConfig()->ReadClientConfig(product);
    WBASE_NOTIFY notify{};
    MakeConfNotify(&notify, CONF_MSG_ROOM_PROBE_SESSION, this);
    const std::string link = m_container.LoginSiteLink();
    m_sessionID = sessions ? sessions->CreateSession(link.c_str(), 0, product.wFrontSrvAppID, &notify) : 0;
    ConfLog("RoomAddressProbe: asking the login site for room %u again (%u), session %d.\n",
            m_container.m_curRoomInfo.dwRoomID, m_asked, m_sessionID);
    if (m_sessionID == 0)
    {
        AskLater("no session to the login site");
        return;
    }
    m_record.SetSessionID(m_sessionID);
    // Not armed again between steps, so these 15 s cover session setup, user login and room login
    // together.
    m_timer.Arm(kAnswerWaitMs, [this] { OnTimer(); });
}

void RoomAddressProbe::AskLater(const char* why)
{
    CloseSession();
    const uint32_t pause = PauseAfter(m_asked);
    ConfLog("RoomAddressProbe: %s; asking again in %u ms.\n", why, pause);
    m_timer.Arm(pause, [this] { OnTimer(); });
}

bool RoomAddressProbe::handleMsg(HandlerMsg* msg)
{
    if (!msg || msg->id != CONF_MSG_ROOM_PROBE_SESSION)
        return false;
    const auto id = static_cast<uint16_t>(msg->lparam);
    ISessionManager2* sessions = m_container.m_pSessionManager;
    // A message left over from a session that has since been closed does not match the current ID
    // and is ignored.
    if (!sessions || id == 0 || id != m_sessionID)
        return false;
    // An asking that ends closes its session: what it still had queued goes with it.
    while (m_sessionID == id)
    {
        SESSION_EVENT2* event = sessions->GetSessionEvent(id);
        if (!event)
            break;
        if (event->dwEvent == SESSION_EVENT_SEND_READY)
            m_writer.OnSendReady(id);
        // The callbacks run inside this call and may close the session, which sets m_sessionID to
        // 0 and ends the loop. The event is therefore freed under the local id.
        ProcessSessionEvent(&m_record, event, 0);
        sessions->FreeSessionEvent(id, event);
    }
    if (!m_found)
        return true;
    // Reset before the owner is called, so one find is reported once.
    m_found = false;
    // Last, and on a copy: the owner may end this probe in it.
    const std::function<void()> moved = m_moved;
    if (moved)
        moved();
    return true;
}

void RoomAddressProbe::OnSessionCreated(uint16_t sessionID)
{
    // The zero test matters in these callbacks: without a session m_sessionID is 0, and an event
    // with ID 0 would otherwise match.
    if (sessionID == 0 || sessionID != m_sessionID)
        return;
    m_writer.SetSessionID(sessionID);
    WriteFrontUserLogin(m_container, m_writer);
}

void RoomAddressProbe::OnSessionCreateFailed(uint16_t sessionID)
{
    if (sessionID != 0 && sessionID == m_sessionID)
        AskLater("the login site cannot be reached");
}

void RoomAddressProbe::OnSessionClosed(uint16_t sessionID)
{
    if (sessionID != 0 && sessionID == m_sessionID)
        AskLater("the login site closed the session");
}

void RoomAddressProbe::OnSessionReconnecting(uint16_t sessionID)
{
    // The probe does not wait for this session to recover; it drops it and opens a new one after
    // the pause.
    if (sessionID != 0 && sessionID == m_sessionID)
        AskLater("the session to the login site broke");
}

void RoomAddressProbe::OnFrontUserLoginRep(int32_t result, const FrontUserLoginInfo& /*login*/)
{
    // Replies carry no session ID, so an open session is the only sign that an asking is still
    // under way.
    if (m_sessionID == 0)
        return;
    if (result != 0)
    {
        ConfLog("RoomAddressProbe: the user login answered %d.\n", result);
        AskLater("the user login was refused");
        return;
    }
    WriteFrontRoomLogin(m_container, m_writer);
}

void RoomAddressProbe::OnFrontRoomLoginRep(int32_t result, const RoomInfo& room)
{
    if (m_sessionID == 0)
        return;
    // A grant without servers offers nowhere to go, so it counts as a refusal even when the result
    // is 0.
    if (result != 0 || room.lsService.empty())
    {
        ConfLog("RoomAddressProbe: the room login answered %d with %u servers.\n", result,
                static_cast<unsigned>(room.lsService.size()));
        AskLater("the room login was refused");
        return;
    }
    const std::string granted = JoinRoomServerAddresses(room.lsService);
    if (granted == JoinRoomServerAddresses(m_container.m_curRoomInfo.lsService))
    {
        AskLater("the login site names the same room servers");
        return;
    }
    ConfLog("RoomAddressProbe: the login site names other room servers: %s.\n", granted.c_str());
    m_running = false;
    // Only noted here, because this runs inside ProcessSessionEvent: the owner may destroy the
    // probe, and with it the record still in use. handleMsg reports once the event has been freed.
    m_found = true;
    m_timer.Disarm();
    CloseSession();
}
