/*
 * Plays a participant by handing packed commands to the room server under one user id. The methods
 * that act build a command and end in Request, which passes it to PuppetRequest; what the server
 * delivered to that user is read back from the server's log.
 */
#include "testbed/room/RoomPuppet.h"

#include "testbed/room/RoomReply.h"
#include "testbed/room/RoomTestServer.h"

namespace testbed::room {

void RoomPuppet::Join()
{
    Request(conf::Command(6517));
}

void RoomPuppet::Leave()
{
    Request(conf::Command(kMeetingLogout).Add("UserID", m_userID));
}

void RoomPuppet::Request(const conf::Command& command)
{
    m_server->PuppetRequest(m_userID, command.Pack());
}

// The sender stays this puppet while UserID names whose states are to change, so a puppet can ask
// for another's, as SetDataState does when given a userID other than its own.
void RoomPuppet::States(uint32_t userID, const std::function<void(conf::Command&)>& fill)
{
    conf::Command command(6509);
    command.Add("UserID", userID);
    if (fill)
        fill(command);
    Request(command);
}

void RoomPuppet::SetAudioState(uint8_t state)
{
    States(m_userID, [state](conf::Command& command) {
        tinyxml2::XMLElement* audio = command.Group("Audio");
        conf::Command::AddTo(audio, "ID", "0");
        conf::Command::AddTo(audio, "State", std::to_string(state));
    });
}

void RoomPuppet::SetDataState(uint32_t userID, uint8_t state)
{
    States(userID, [state](conf::Command& command) { command.Add("DataState", state); });
}

void RoomPuppet::SetVideoLayout(uint32_t split)
{
    // The newer form: layout mode 3 is the split video area alone, data area 2 its split.
    conf::Command command(6513);
    tinyxml2::XMLElement* layout = command.Group("V3");
    conf::Command::AddTo(layout, "LayoutMode", "3");
    // tinyxml2 nodes belong to the document that made them, so the new element must come from the
    // layout's own document before it can be inserted there.
    tinyxml2::XMLElement* videos = layout->GetDocument()->NewElement("DataArea");
    layout->InsertEndChild(videos);
    conf::Command::AddTo(videos, "ID", "2");
    conf::Command::AddTo(videos, "Style", "2");
    conf::Command::AddTo(videos, "UserData", std::to_string(split));
    Request(command);
}

void RoomPuppet::AskChair(const std::string& password)
{
    Request(conf::Command(6511).Add("ChairRight", 1).Add("ChairPwd", password));
}

void RoomPuppet::Relay(uint32_t dst, uint16_t msgID, const std::function<void(tinyxml2::XMLElement*)>& fill,
                       uint32_t src)
{
    conf::Command command(kRelay);
    // A src of 0 means the puppet itself; another value puts that id into the command, while
    // Request still sends it under the puppet's own.
    command.Add("SrcUserID", src ? src : m_userID).Add("DstUserID", dst);
    tinyxml2::XMLElement* msg = command.Group("msg");
    msg->SetAttribute("id", static_cast<unsigned>(msgID));
    if (fill)
        fill(msg);
    Request(command);
}

std::vector<RoomRequest> RoomPuppet::Received() const
{
    const RoomServerLog log = m_server->Log();
    auto it = log.delivered.find(m_userID);
    return it == log.delivered.end() ? std::vector<RoomRequest>{} : it->second;
}

// A msgID of 0 matches any message carried by that command id. The whole delivered list is scanned
// on each check, so a request that arrived before the call counts too.
bool RoomPuppet::WaitReceived(uint16_t id, uint16_t msgID, int milliseconds) const
{
    const uint32_t user = m_userID;
    return m_server->WaitFor(
        [&](const RoomServerLog& log) {
            auto it = log.delivered.find(user);
            if (it == log.delivered.end())
                return false;
            for (const RoomRequest& request : it->second)
                if (request.id == id && (msgID == 0 || request.msgID == msgID))
                    return true;
            return false;
        },
        milliseconds);
}

} // namespace testbed::room
