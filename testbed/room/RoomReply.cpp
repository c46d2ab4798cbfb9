/*
 * Writes the answer to a meeting login as one command built from a MeetingRoom. Any result but 0
 * ends the command right after "Result", so a refused client learns nothing else of the room.
 */
#include "testbed/room/RoomReply.h"

namespace testbed::room {

namespace {

using conf::AddGroup;

void AddValues(tinyxml2::XMLElement* parent, const Values& values)
{
    for (const auto& [name, value] : values.Items())
        conf::Command::AddTo(parent, name.c_str(), value);
}

void AddNodes(tinyxml2::XMLElement* list, const char* entry, const std::vector<NodeEntry>& nodes)
{
    // The same three values serve both lists; only the entry's name differs, "Node" or "Dept".
    for (const NodeEntry& node : nodes)
    {
        tinyxml2::XMLElement* item = AddGroup(list, entry);
        conf::Command::AddTo(item, "NodeID", node.id);
        conf::Command::AddTo(item, "NodeName", node.name);
        conf::Command::AddTo(item, "ParentNodeID", node.parentID);
    }
}

} // namespace

std::unique_ptr<conf::Command> LoginReply(const MeetingRoom& room, int32_t result)
{
    auto command = std::make_unique<conf::Command>(kMeetingLoginReply, room.replyVer.c_str());
    conf::Command& reply = *command;
    reply.Add("Result", result);
    if (result != 0)
        return command;
    reply.Add("UserSrvNodeID", room.userSrvNodeID);
    AddNodes(reply.Group("NodeInfo"), "Node", room.nodes);
    AddNodes(reply.Group("DeptInfo"), "Dept", room.departments);
    tinyxml2::XMLElement* info = reply.Group("RoomInfo");
    AddValues(info, room.room);
    AddValues(AddGroup(info, "RoomConfig"), room.roomConfig);
    AddValues(reply.Group("AVSetting"), room.avSetting);
    AddValues(reply.Group("UserInfo"), room.user);
    // The blocks go out in the order of kServiceBlocks, whatever order the map has, and one the
    // room does not hold is left out, not written empty.
    for (const char* block : kServiceBlocks)
    {
        auto it = room.services.find(block);
        if (it != room.services.end())
            AddValues(reply.Group(block), it->second);
    }
    return command;
}

} // namespace testbed::room
