// The group rooms of the room test server's meeting: smaller rooms opened inside it that the same
// server hosts under room ids of their own. The chair creates them (6523, pushed to the whole
// main room as 6623), sends users into one (6524: each listed user gets 6624 with the group
// room's server node, token and address), calls users back (6526: 6626 to each) and closes them
// (6525: 6625 to the whole main room). A user logs in to a group room with the meeting login
// (6501) on a session of its own, showing the group room's token; the main-room session stays
// open meanwhile; its group state (6509) is the hosting server's to record and push.
//
// Tests either let a real client in the chair send the requests, or call the plain server-side
// operations below (Create, SendInto, CallBack, Close) in place of a chair.
#pragma once

#include "testbed/conf/ConfWire.h"
#include "testbed/room/MeetingRoom.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testbed::room {

constexpr uint16_t kCreateGroupRoom = 6523;
constexpr uint16_t kEnterGroupRoom = 6524;
constexpr uint16_t kCloseGroupRoom = 6525;
constexpr uint16_t kEnterMainRoom = 6526;
constexpr uint16_t kGroupRoomListPush = 6623;
constexpr uint16_t kEnterGroupRoomPush = 6624;
constexpr uint16_t kCloseGroupRoomPush = 6625;
constexpr uint16_t kEnterMainRoomPush = 6626;

// What one group room is created with.
struct GroupRoomSpec
{
    std::string theme;
    uint32_t maxUserCount = 0xFFFFFFFF;
    uint8_t enableJoin = 1;
    uint8_t enableLeave = 1;
    std::map<uint32_t, uint8_t> users; // user id -> right, as the creator listed them
};

struct GroupRoom
{
    uint32_t roomID = 0;
    uint32_t creator = 0;
    GroupRoomSpec spec;
    std::string srvNodeID;
    std::string token; // what its meeting login must show
};

struct GroupLoginBehaviour
{
    enum class Login
    {
        Normal,
        Refuse, // 6601 with refuseResult
        Close,  // closes the session instead of the reply
    };
    Login login = Login::Normal;
    int32_t refuseResult = 8480;
};

struct GroupRoomsLog
{
    std::vector<std::pair<uint32_t, uint32_t>> admitted; // (group room, user), in order
    std::vector<std::pair<uint32_t, uint32_t>> ended;    // left by 6505 on the group session
    uint32_t refused = 0; // chair requests from a session that is not the chair's, or malformed
};

class GroupRooms
{
public:
    // What the group rooms need of the room server that hosts them.
    struct Host
    {
        std::function<void(uint16_t session, const std::vector<uint8_t>& payload)> send;
        std::function<std::map<uint16_t, uint32_t>()> mainParticipants; // session -> user id
        std::function<bool(uint32_t userID)> isChair; // by the main room's records
        std::function<MeetingRoom()> mainRoom;
        std::function<std::string()> addressLink; // the server's own
        std::function<void(uint16_t session)> close;
    };
    explicit GroupRooms(Host host) : m_host(std::move(host)) {}

    // The address link handed out in 6624 (empty: the hosting server's own).
    void SetServerAddress(const std::string& link);
    // The service blocks of the group rooms' login reply (by default the main room's).
    void SetServices(const std::map<std::string, Values>& services);
    void SetLogin(const GroupLoginBehaviour& behaviour);

    // Server-side operations, as the chair's requests would have them done. Each returns what it
    // did: the new room ids, or the number of sessions the push went to.
    std::vector<uint32_t> Create(uint32_t creator, const std::vector<GroupRoomSpec>& rooms);
    size_t SendInto(uint32_t src, uint32_t roomID, const std::map<uint32_t, uint8_t>& users);
    size_t CallBack(uint32_t src, const std::vector<uint32_t>& users);
    size_t Close(const std::vector<uint32_t>& roomIDs);
    // A push to the group sessions of that room (user 0: everyone logged in there).
    size_t Push(uint32_t roomID, uint32_t userID, const std::vector<uint8_t>& payload);

    std::optional<GroupRoom> Room(uint32_t roomID);
    // The open group sessions: session -> (group room, user id).
    std::map<uint16_t, std::pair<uint32_t, uint32_t>> Members();
    GroupRoomsLog Log();

    // The hosting server's hook, on its worker thread with none of its locks held: true when the
    // command belonged to the group rooms (the server then does nothing more with it).
    bool Handle(uint16_t session, const conf::ReceivedCommand& command);
    void SessionClosed(uint16_t session);

private:
    bool HandleChairRequest(uint16_t session, const conf::ReceivedCommand& command);
    bool HandleLogin(uint16_t session, const conf::ReceivedCommand& command);
    std::optional<uint32_t> ChairOf(uint16_t session);
    size_t SendToMainRoom(const std::vector<uint8_t>& payload);
    // The sessions of a user: its group session when it is in a group room, else its main ones.
    std::vector<uint16_t> SessionsOf(uint32_t userID);

    Host m_host;
    std::mutex m_mutex; // everything below; never held while sending
    std::string m_serverAddress;
    std::optional<std::map<std::string, Values>> m_services;
    GroupLoginBehaviour m_login;
    uint32_t m_nextRoomID = 5001;
    uint32_t m_tokens = 0;
    std::map<uint32_t, GroupRoom> m_rooms;
    std::map<uint16_t, std::pair<uint32_t, uint32_t>> m_members;
    GroupRoomsLog m_log;
};

} // namespace testbed::room
