// The meeting room a test room server serves, as plain data a test sets: the values of the
// meeting-login reply (6601) group by group, the service blocks handed to the participant, and
// what a login must show (the front server's token, the room password).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testbed::room {

// The values of one element of a reply, in the order they are written. A value that is not set
// is left out of the reply, so a test can show the reader's default for it.
class Values
{
public:
    Values() = default;
    Values(std::initializer_list<std::pair<std::string, std::string>> items) : m_items(items) {}

    // Replaces the value of that name, or appends it.
    Values& Set(const std::string& name, const std::string& value);
    // Integers travel as signed 32-bit decimal text.
    Values& Set(const std::string& name, int64_t value);
    Values& Erase(const std::string& name);
    std::optional<std::string> Get(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& Items() const { return m_items; }

private:
    std::vector<std::pair<std::string, std::string>> m_items;
};

// One entry of the node or department list.
struct NodeEntry
{
    std::string id;
    std::string name;
    std::string parentID;
};

// The service blocks of the reply, written in this order when present.
inline constexpr const char* kServiceBlocks[] = {"AVServer", "VNCServer", "WBDoc", "WebDoc", "FilesServer"};

struct MeetingRoom
{
    uint32_t roomID = 0;
    // Both are checked on every meeting login. The token must match and is never empty: a
    // room without one admits nobody. An empty password asks for none.
    std::string token;
    std::string password;

    std::string replyVer = "1.2";
    std::string userSrvNodeID = "user-srv-1";
    std::vector<NodeEntry> nodes;       // "NodeInfo"
    std::vector<NodeEntry> departments; // "DeptInfo"
    Values room;                        // "RoomInfo": Name, CompanyID, Mode, Lock, Enable…
    Values roomConfig;                  // "RoomConfig" inside "RoomInfo"
    Values avSetting;                   // "AVSetting": UseSetting, VideoCodec, VideoSize, …
    Values user;                        // "UserInfo", the record of every participant admitted
    std::map<std::string, Values> services; // by block name ("AVServer", …): AppID, CheckCode, Addr, Guid
};

} // namespace testbed::room
