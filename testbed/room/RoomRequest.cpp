/*
 * Turns a received command into a record that holds its own copies, so it outlives the parsed
 * document. The command's element is kept as text, and Value parses that text anew at each call.
 */
#include "testbed/room/RoomRequest.h"

#include "testbed/room/RoomReply.h"

#include <sstream>

namespace testbed::room {

namespace {

// The command element alone: whatever else the document held after it is no part of the request.
std::string PrintCompact(const tinyxml2::XMLElement& cmd)
{
    tinyxml2::XMLPrinter printer(nullptr, true);
    cmd.Accept(&printer);
    return printer.CStr();
}

} // namespace

std::optional<std::string> RoomRequest::Value(const std::string& path) const
{
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return std::nullopt;
    const tinyxml2::XMLElement* element = doc.RootElement();
    std::istringstream names(path);
    std::string name;
    // "Capability/Mode" steps from the root to its first Capability and from there to its first
    // Mode; a missing step makes the element null and ends the walk.
    while (element && std::getline(names, name, '/'))
        element = element->FirstChildElement(name.c_str());
    const char* value = element ? element->Attribute("val") : nullptr;
    if (!value)
        return std::nullopt;
    return std::string(value);
}

RoomRequest RecordRequest(uint16_t session, const conf::ReceivedCommand& command)
{
    RoomRequest request;
    request.session = session;
    request.id = command.id;
    const char* ver = command.cmd->Attribute("ver");
    request.ver = ver ? ver : "";
    unsigned msgID = 0;
    const tinyxml2::XMLElement* msg = command.cmd->FirstChildElement("msg");
    // An id above 65535 is not cut down to 16 bits: 65537 would else be recorded as sub-id 1.
    if (command.id == kRelay && msg && msg->QueryUnsignedAttribute("id", &msgID) == tinyxml2::XML_SUCCESS &&
        msgID <= 0xFFFF)
        request.msgID = static_cast<uint16_t>(msgID);
    request.text = PrintCompact(*command.cmd);
    return request;
}

} // namespace testbed::room
