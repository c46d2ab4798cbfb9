// The loopback room server: an application of the session layer under the room's application
// id. It admits participants by the meeting login (6501: progress 6617, then the reply 6601
// with the room a test set), after checking the room id, the front server's token and the room
// password (8457 when one is needed and missing or wrong); 6505 ends the participant of that
// session. Every request it receives is kept for the test to read back. On request it refuses
// logins, stays silent, answers with malformed bytes or closes the session instead.
//
// A test drives it like this:
//
//     RoomTestServer room;
//     room.Start(factory, roomAppID);
//     room.SetRoom(preset.room);                  // or any MeetingRoom
//     … the client enters …
//     room.WaitFor([](const RoomServerLog& log) { return log.Has(6517); });
//     room.Log().requests                         // what the client sent, in order
#pragma once

#include "frameclient/IComponentFactory.h"
#include "testbed/common/LoopbackSessionHost.h"
#include "testbed/room/GroupRooms.h"
#include "testbed/room/MeetingRoom.h"
#include "testbed/room/RoomRequest.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testbed::room {

// Results this server answers with where the protocol leaves the value to the server.
constexpr int32_t kResultNeedRoomPassword = 8457; // the client asks its user for the password
constexpr int32_t kResultBadToken = 8470;         // not the token the front server issued
constexpr int32_t kResultWrongRoom = 8471;        // a login for a room this server does not hold

struct RoomBehaviour
{
    enum class Login
    {
        Normal,
        Refuse,    // 6601 with refuseResult
        Silent,    // answers nothing
        Malformed, // two payloads that are no command (an unknown flag byte, then no XML)
        Close,     // closes the session instead of the reply
    };
    Login login = Login::Normal;
    int32_t refuseResult = 8480;
    bool sendProgress = true;  // 6617 before the reply (and before a close)
    size_t keepAtMost = 4096;  // requests kept; later ones are only counted
};

struct RoomServerLog
{
    std::vector<RoomRequest> requests;
    uint32_t requestsDropped = 0; // past keepAtMost, or not a command at all
    std::vector<uint32_t> admitted; // user ids, in the order their logins succeeded
    std::vector<uint32_t> ended;    // user ids whose participation 6505 ended
    uint32_t sessionsAccepted = 0;
    uint32_t sessionsClosed = 0; // by the client
    // The requests of that command id, in order.
    std::vector<RoomRequest> Of(uint16_t id) const;
    bool Has(uint16_t id) const;
};

class RoomTestServer : private common::LoopbackSessionHost
{
public:
    RoomTestServer() = default;
    ~RoomTestServer() override;

    // Creates its own session manager through the factory, registers the room application id
    // and listens on the loopback address (port 0: a free port).
    bool Start(IComponentFactory* factory, uint16_t roomAppID, uint16_t port = 0);
    void Stop();

    std::string AddressLink() const { return m_link; }
    uint16_t Port() const { return m_port; }
    uint16_t AppID() const { return m_appID; }

    void SetRoom(const MeetingRoom& room);
    void SetBehaviour(const RoomBehaviour& behaviour);
    RoomServerLog Log();
    // The user id admitted on each open session.
    std::map<uint16_t, uint32_t> Participants();
    // Sends a push to the session of that admitted participant (0: every admitted participant).
    // The number of sessions it went to.
    size_t Push(uint32_t userID, const std::vector<uint8_t>& payload);
    // Waits until `done` holds for the log (or the time is up).
    bool WaitFor(const std::function<bool(const RoomServerLog&)>& done, int milliseconds = 10000);
    // The meeting's group rooms, hosted by this server under room ids of their own.
    GroupRooms& Groups() { return m_groupRooms; }

private:
    void Run() override;
    void Drain(uint16_t session);
    void HandleCommand(uint16_t session, const uint8_t* data, size_t length);
    void HandleLogin(uint16_t session, uint32_t userID, int32_t result, const MeetingRoom& room,
                     const RoomBehaviour& behaviour);
    void Send(uint16_t session, const std::vector<uint8_t>& payload);

    uint16_t m_appID = 0;
    uint16_t m_port = 0;
    std::string m_link;
    WBASE_NOTIFY m_notify{};

    std::mutex m_stateMutex; // everything below
    MeetingRoom m_room;
    RoomBehaviour m_behaviour;
    RoomServerLog m_log;
    std::map<uint16_t, uint32_t> m_participants; // session -> user id

    GroupRooms::Host GroupHost();
    GroupRooms m_groupRooms{GroupHost()};
};

} // namespace testbed::room
