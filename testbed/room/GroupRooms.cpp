/*
 * Keeps a meeting's group rooms in memory and carries out the chair's requests on them. Handle
 * sorts incoming commands: chair requests are checked and turned into Create, SendInto, CallBack
 * or Close, while a group login or logout puts a session into m_members or takes it out. The
 * operations read or change state under m_mutex, then send through m_host from copies once it is
 * released. A login is admitted only for a user on the room's list who shows its token, so a room
 * has to be created, and the user listed or sent in, beforehand.
 */
#include "testbed/room/GroupRooms.h"

#include "testbed/room/RoomReply.h"
#include "testbed/room/RoomTestServer.h"

#include <climits>
#include <cstring>
#include <cstdlib>
#include <random>

namespace testbed::room {

namespace {

// What one client can make the server hold: rooms in all, rooms per request, users per list.
constexpr size_t kMaxRooms = 64;
constexpr size_t kMaxListed = 256;
constexpr size_t kMaxTheme = 256;

std::optional<uint32_t> ChildNumber(const tinyxml2::XMLElement* parent, const char* name)
{
    return conf::ValNumber(parent ? parent->FirstChildElement(name) : nullptr);
}

// A null parent, an absent child and a child without "val" all give an empty string; a longer text
// is cut to kMaxTheme bytes rather than refused.
std::string ChildText(const tinyxml2::XMLElement* parent, const char* name)
{
    const tinyxml2::XMLElement* child = parent ? parent->FirstChildElement(name) : nullptr;
    const char* text = child ? child->Attribute("val") : nullptr;
    return text ? std::string(text).substr(0, kMaxTheme) : std::string();
}

// The "User" children (ID, Right) of a list element; false when one is malformed or too many.
bool ReadUsers(const tinyxml2::XMLElement* parent, std::map<uint32_t, uint8_t>& users)
{
    for (const tinyxml2::XMLElement* user = parent->FirstChildElement("User"); user;
         user = user->NextSiblingElement("User"))
    {
        const std::optional<uint32_t> id = ChildNumber(user, "ID");
        const std::optional<uint32_t> right = ChildNumber(user, "Right");
        // The size is tested before the insert, so once 256 different ids are held any further
        // element fails the list, even one that repeats an id. On false the map keeps what was
        // read so far, and the callers drop it.
        if (!id || !right || users.size() >= kMaxListed)
            return false;
        // A user listed twice ends up with the right given last.
        users[*id] = static_cast<uint8_t>(*right);
    }
    return true;
}

// The serial grows with each room created, so two rooms of one GroupRooms differ in their tokens
// whatever the random part gives, as in "group-5001-1-" and "group-5002-2-", each followed by its
// number.
std::string NewToken(uint32_t roomID, uint32_t serial)
{
    static std::mt19937_64 random{std::random_device{}()};
    return "group-" + std::to_string(roomID) + "-" + std::to_string(serial) + "-" + std::to_string(random());
}

} // namespace

void GroupRooms::SetServerAddress(const std::string& link)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_serverAddress = link;
}

void GroupRooms::SetServices(const std::map<std::string, Values>& services)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_services = services;
}

void GroupRooms::SetLogin(const GroupLoginBehaviour& behaviour)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_login = behaviour;
}

// Returns a copy, so the caller can use it without the lock but does not see later changes, such
// as users added by SendInto.
std::optional<GroupRoom> GroupRooms::Room(uint32_t roomID)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_rooms.find(roomID);
    if (it == m_rooms.end())
        return std::nullopt;
    return it->second;
}

std::map<uint16_t, std::pair<uint32_t, uint32_t>> GroupRooms::Members()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_members;
}

GroupRoomsLog GroupRooms::Log()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_log;
}

// The result counts sessions, not users: someone with two main-room sessions is sent the payload
// twice and counts as two.
size_t GroupRooms::SendToMainRoom(const std::vector<uint8_t>& payload)
{
    const std::map<uint16_t, uint32_t> participants = m_host.mainParticipants();
    for (const auto& [session, user] : participants)
        m_host.send(session, payload);
    return participants.size();
}

// Takes m_mutex itself, and std::mutex is not recursive, so it must be called without the lock.
// The lock is dropped again before the host is asked for its participants.
std::vector<uint16_t> GroupRooms::SessionsOf(uint32_t userID)
{
    std::vector<uint16_t> sessions;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const auto& [session, member] : m_members)
            if (member.second == userID)
                sessions.push_back(session);
    }
    // A group session hides the user's main-room ones: a user in a group room gets a push there
    // and not on the main session that stays open.
    if (!sessions.empty())
        return sessions;
    for (const auto& [session, user] : m_host.mainParticipants())
        if (user == userID)
            sessions.push_back(session);
    return sessions;
}

// Stops quietly at kMaxRooms, so the result may be shorter than the request: with 60 rooms held,
// asking for 10 makes 4. The push lists just the rooms that were made.
std::vector<uint32_t> GroupRooms::Create(uint32_t creator, const std::vector<GroupRoomSpec>& rooms)
{
    // The host is asked before the lock is taken, so its own code never runs under m_mutex here.
    const uint32_t mainRoomID = m_host.mainRoom().roomID;
    std::vector<uint32_t> ids;
    conf::Command push(kGroupRoomListPush);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const GroupRoomSpec& spec : rooms)
        {
            if (m_rooms.size() >= kMaxRooms)
                break;
            // Group room ids must not meet the main room's, as HandleLogin tells the two apart by
            // id alone. With the main room at 5002, the ids run 5001, 5003, 5004.
            if (m_nextRoomID == mainRoomID)
                ++m_nextRoomID;
            GroupRoom room;
            room.roomID = m_nextRoomID++;
            room.creator = creator;
            room.spec = spec;
            room.srvNodeID = "group-srv-" + std::to_string(room.roomID);
            room.token = NewToken(room.roomID, ++m_tokens);
            m_rooms[room.roomID] = room;
            ids.push_back(room.roomID);

            tinyxml2::XMLElement* info = push.Group("RoomInfo");
            conf::Command::AddTo(info, "RoomID", std::to_string(room.roomID));
            conf::Command::AddTo(info, "Theme", spec.theme);
            conf::Command::AddTo(info, "Creator", std::to_string(creator));
            conf::Command::AddTo(info, "Duration", "0");
            conf::Command::AddTo(info, "EnableJoin", std::to_string(spec.enableJoin));
            conf::Command::AddTo(info, "EnableLeave", std::to_string(spec.enableLeave));
            // The signed cast turns the default of 0xFFFFFFFF into "-1" on the wire.
            conf::Command::AddTo(info, "MaxUserCount", std::to_string(static_cast<int32_t>(spec.maxUserCount)));
        }
    }
    if (!ids.empty())
        SendToMainRoom(push.Pack(push.Text().size() > conf::kCompressAbove));
    return ids;
}

// Returns the number of sessions reached, so 0 stands for an unknown room as well as for users who
// have no session.
size_t GroupRooms::SendInto(uint32_t src, uint32_t roomID, const std::map<uint32_t, uint8_t>& users)
{
    GroupRoom room;
    std::string address;
    {
        // The users are listed before any push leaves, because a client may log in as soon as it
        // has its token and HandleLogin looks for it in spec.users. A user already on the list
        // gets the new right even when the list is full.
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_rooms.find(roomID);
        if (it == m_rooms.end())
            return 0;
        // Being sent in lists the user for the room's login.
        for (const auto& [user, right] : users)
            if (it->second.spec.users.size() < kMaxListed || it->second.spec.users.count(user))
                it->second.spec.users[user] = right;
        // Copied after the update, so the sending below needs no lock and is not disturbed if the
        // room is closed meanwhile.
        room = it->second;
        address = m_serverAddress;
    }
    if (address.empty())
        address = m_host.addressLink();
    size_t sent = 0;
    for (const auto& [user, right] : users)
    {
        conf::Command push(kEnterGroupRoomPush);
        push.Add("RoomID", room.roomID)
            .Add("SrcUserID", src)
            .Add("Theme", room.spec.theme)
            .Add("Creator", room.creator)
            .Add("RoomSrvNodeID", room.srvNodeID)
            .Add("Right", right)
            .Add("Token", room.token)
            .Add("SrvAddr", address);
        const std::vector<uint8_t> payload = push.Pack();
        // SessionsOf is asked per user, so someone now in another group room gets the push on that
        // group session.
        for (uint16_t session : SessionsOf(user))
        {
            m_host.send(session, payload);
            ++sent;
        }
    }
    return sent;
}

// Changes no membership: a called-back user remains in m_members until its group session logs out
// or closes, or the room is closed.
size_t GroupRooms::CallBack(uint32_t src, const std::vector<uint32_t>& users)
{
    const std::vector<uint8_t> payload = conf::Command(kEnterMainRoomPush).Add("SrcUserID", src).Pack();
    size_t sent = 0;
    for (uint32_t user : users)
    {
        for (uint16_t session : SessionsOf(user))
        {
            m_host.send(session, payload);
            ++sent;
        }
    }
    return sent;
}

size_t GroupRooms::Close(const std::vector<uint32_t>& roomIDs)
{
    conf::Command push(kCloseGroupRoomPush);
    size_t closed = 0;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (uint32_t id : roomIDs)
        {
            // An unknown id, or one repeated in the list, erases nothing and is passed over:
            // {5001, 5001, 9} with only 5001 open closes one room and pushes one RoomID.
            if (m_rooms.erase(id) == 0)
                continue;
            ++closed;
            push.Add("RoomID", id);
            // Its sessions stay open until their users leave; they just no longer count as its members.
            for (auto it = m_members.begin(); it != m_members.end();)
                it = it->second.first == id ? m_members.erase(it) : std::next(it);
        }
    }
    // Without this, a request that closed nothing would still send the main room a push with no
    // RoomID in it. The value returned otherwise is the number of main-room sessions, not of
    // closed rooms.
    if (closed == 0)
        return 0;
    return SendToMainRoom(push.Pack());
}

size_t GroupRooms::Push(uint32_t roomID, uint32_t userID, const std::vector<uint8_t>& payload)
{
    std::vector<uint16_t> sessions;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Sessions are gathered under the lock and sent to after it, so one that logs in between
        // the two steps misses this push.
        for (const auto& [session, member] : m_members)
            if (member.first == roomID && (userID == 0 || member.second == userID))
                sessions.push_back(session);
    }
    for (uint16_t session : sessions)
        m_host.send(session, payload);
    return sessions.size();
}

// The session has to be among the main room's participants and its user has to be the chair;
// failing either gives nullopt, which HandleChairRequest counts as a refusal.
std::optional<uint32_t> GroupRooms::ChairOf(uint16_t session)
{
    const std::map<uint16_t, uint32_t> participants = m_host.mainParticipants();
    auto it = participants.find(session);
    if (it == participants.end() || !m_host.isChair(it->second))
        return std::nullopt;
    return it->second;
}

// False hands the command back to the hosting server. That is how main-room logins and logouts,
// which share their command ids with the group ones, still reach it.
bool GroupRooms::Handle(uint16_t session, const conf::ReceivedCommand& command)
{
    switch (command.id)
    {
    case kCreateGroupRoom:
    case kEnterGroupRoom:
    case kCloseGroupRoom:
    case kEnterMainRoom:
        return HandleChairRequest(session, command);
    case kMeetingLogin:
        return HandleLogin(session, command);
    case kMeetingLogout:
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_members.find(session);
        if (it == m_members.end())
            return false; // a main-room session: the server ends its participant
        // Only an explicit logout is logged as ended; SessionClosed drops the member without a log
        // entry.
        m_log.ended.push_back(it->second);
        m_members.erase(it);
        return true;
    }
    default:
        return false;
    }
}

// Reads the whole request before acting on it, so one malformed element refuses it with nothing
// created, sent or closed.
bool GroupRooms::HandleChairRequest(uint16_t session, const conf::ReceivedCommand& command)
{
    const std::optional<uint32_t> chair = ChairOf(session);
    // Returns true because a refused request was still one for the group rooms; the only trace is
    // the counter, as no answer is sent. It locks m_mutex, so it must not be called with the lock
    // held.
    auto refuse = [this] {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_log.refused;
        return true;
    };
    if (!chair)
        return refuse();
    const tinyxml2::XMLElement* cmd = command.cmd;
    switch (command.id)
    {
    case kCreateGroupRoom:
    {
        std::vector<GroupRoomSpec> rooms;
        for (const tinyxml2::XMLElement* info = cmd->FirstChildElement("RoomInfo"); info;
             info = info->NextSiblingElement("RoomInfo"))
        {
            GroupRoomSpec spec;
            spec.theme = ChildText(info, "Theme");
            // Absent settings fall back to the defaults of GroupRoomSpec: no set maximum, joining
            // and leaving enabled.
            spec.maxUserCount = ChildNumber(info, "MaxUserCount").value_or(0xFFFFFFFF);
            spec.enableJoin = static_cast<uint8_t>(ChildNumber(info, "EnableJoin").value_or(1));
            spec.enableLeave = static_cast<uint8_t>(ChildNumber(info, "EnableLeave").value_or(1));
            // Limits one request to 64 rooms; the limit on rooms held in all is applied later, in
            // Create.
            if (!ReadUsers(info, spec.users) || rooms.size() >= kMaxRooms)
                return refuse();
            rooms.push_back(std::move(spec));
        }
        if (rooms.empty())
            return refuse();
        Create(*chair, rooms);
        return true;
    }
    case kEnterGroupRoom:
    {
        const std::optional<uint32_t> roomID = command.Number("RoomID");
        std::map<uint32_t, uint8_t> users;
        // An unknown room is refused here so that it is counted; SendInto alone would just return
        // 0.
        if (!roomID || !ReadUsers(cmd, users) || !Room(*roomID))
            return refuse();
        SendInto(*chair, *roomID, users);
        return true;
    }
    case kEnterMainRoom:
    {
        std::vector<uint32_t> users;
        for (const tinyxml2::XMLElement* id = cmd->FirstChildElement("UserID"); id; id = id->NextSiblingElement("UserID"))
        {
            const std::optional<uint32_t> user = conf::ValNumber(id);
            if (!user || users.size() >= kMaxListed)
                return refuse();
            users.push_back(*user);
        }
        CallBack(*chair, users);
        return true;
    }
    default: // kCloseGroupRoom
    {
        std::vector<uint32_t> ids;
        for (const tinyxml2::XMLElement* id = cmd->FirstChildElement("RoomID"); id; id = id->NextSiblingElement("RoomID"))
        {
            const std::optional<uint32_t> room = conf::ValNumber(id);
            if (!room || ids.size() >= kMaxRooms)
                return refuse();
            ids.push_back(*room);
        }
        Close(ids);
        return true;
    }
    }
}

// Answers a login to a known group room: progress first, then the reply with the result. Room,
// behaviour and services are copied under one lock, so a setter called meanwhile does not affect a
// login already being answered.
bool GroupRooms::HandleLogin(uint16_t session, const conf::ReceivedCommand& command)
{
    const std::optional<uint32_t> roomID = command.Number("RoomID");
    const uint32_t userID = command.Number("UserID").value_or(0);
    GroupRoom room;
    GroupLoginBehaviour behaviour;
    std::optional<std::map<std::string, Values>> services;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = roomID ? m_rooms.find(*roomID) : m_rooms.end();
        if (it == m_rooms.end())
            return false; // the main room's login, or a room nobody holds: the server answers it
        room = it->second;
        behaviour = m_login;
        services = m_services;
    }
    using Login = GroupLoginBehaviour::Login;
    m_host.send(session, conf::Command(kLoginProgress).Pack());
    if (behaviour.login == Login::Close)
    {
        m_host.close(session);
        return true;
    }
    // Only a user sent into the room was told its token.
    int32_t result = 0;
    // Both must hold: the right token does not admit a user missing from the list, and a login
    // without a UserID is looked up as user 0.
    if (command.Value("Token") != room.token || !room.spec.users.count(userID))
        result = kResultBadToken;
    // Comes after the token check, so the configured result replaces kResultBadToken when both
    // apply.
    if (behaviour.login == Login::Refuse)
        result = behaviour.refuseResult;

    // The reply starts from the main room's state and replaces what is the group room's own, so
    // anything not set here is the same as in the main room. The password is cleared, as entry
    // depends on the token.
    MeetingRoom served = m_host.mainRoom();
    served.roomID = room.roomID;
    served.token = room.token;
    served.password.clear();
    served.room.Set("Name", room.spec.theme);
    if (services)
        served.services = *services;
    // Recorded before the reply is sent, so by the time a client hears it was admitted, Push and
    // SessionsOf already find its session.
    if (result == 0)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_members[session] = {room.roomID, userID};
        m_log.admitted.emplace_back(room.roomID, userID);
    }
    const std::unique_ptr<conf::Command> reply = LoginReply(served, result);
    m_host.send(session, reply->Pack(reply->Text().size() > conf::kCompressAbove));
    return true;
}

// Meant for any closing session: erasing one that is not a group member does nothing.
void GroupRooms::SessionClosed(uint16_t session)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_members.erase(session);
}

} // namespace testbed::room
