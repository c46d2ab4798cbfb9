// While the room session reconnects, the room-address probe asks the login site for the room
// again, as a person logging in again would: a session to the login servers, the user login and
// the room login. A site that was restarted gives its room new ports that only its login server
// knows, while the session layer keeps trying the old ones until its reconnect period is over.
//
// The probe reports once, when the login server grants the room on other servers than those the
// room session was opened to. Anything else leaves the meeting waiting and the probe asks again
// after a pause that grows to a bound: no login server (the site, or the path to it, is down),
// no answer in time, a refusal (the room session may still come back: a refusal here decides
// nothing), or the same servers (a path to the room server is down, not the site). One session
// and one timer at a time. Main thread only.
#pragma once

#include "meetingcore/confctrl/messages/HandlerMsg.h"
#include "meetingcore/confctrl/states/IConfEventCallback.h"
#include "meetingcore/confctrl/states/SessionEventProcessor.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"

#include <cstdint>
#include <functional>

class CConfDataContainer;
class IRoomProbeTimer;

class RoomAddressProbe final : public IConfEventCallback, private MsgHandler
{
public:
    // How long an asking may take before it counts as unanswered.
    static constexpr uint32_t kAnswerWaitMs = 15000;
    // The pause before the next asking after `asked` askings that found nothing new: 2 s,
    // doubling up to 8 s. The first asking follows the first pause.
    static uint32_t PauseAfter(uint32_t asked);

    // `moved` runs once, as the last thing the probe does on that turn, so it may end the probe.
    RoomAddressProbe(CConfDataContainer& container, IRoomProbeTimer& timer, std::function<void()> moved);
    ~RoomAddressProbe() override;
    RoomAddressProbe(const RoomAddressProbe&) = delete;
    RoomAddressProbe& operator=(const RoomAddressProbe&) = delete;

    // Asks after the first pause, and again until Stop or the report.
    void Start();
    // Closes the session and disarms the timer; nothing is reported afterwards.
    void Stop();
    bool Running() const { return m_running; }
    uint32_t Asked() const { return m_asked; }

    void OnSessionCreated(uint16_t sessionID) override;
    void OnSessionCreateFailed(uint16_t sessionID) override;
    void OnSessionClosed(uint16_t sessionID) override;
    void OnSessionReconnecting(uint16_t sessionID) override;
    void OnFrontUserLoginRep(int32_t result, const FrontUserLoginInfo& login) override;
    void OnFrontRoomLoginRep(int32_t result, const RoomInfo& room) override;

private:
    bool handleMsg(HandlerMsg* msg) override;
    void OnTimer();
    void Ask();
    // The asking found nothing new: its session goes and the timer waits for the next.
    void AskLater(const char* why);
    void CloseSession();

    CConfDataContainer& m_container;
    IRoomProbeTimer& m_timer;
    std::function<void()> m_moved;
    CConfMsgProcessor m_writer;   // its own: the meeting's writer stays on the room session
    SessionEventProcessor m_record; // its own codec, and this probe as the callback
    uint16_t m_sessionID = 0;
    uint32_t m_asked = 0;
    bool m_running = false;
    bool m_found = false;
};
