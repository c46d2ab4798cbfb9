// The meeting login (6501) as the client's writer lays it out, for tests that enter the test
// room server through a bare codec client.
#pragma once

#include "CodecClient.h"

#include <optional>
#include <string>

namespace testbedtest {

// The users the room tests log in.
inline constexpr uint32_t kAlice = 7001;
inline constexpr uint32_t kBob = 7002;

// The meeting login as the client's writer lays it out.
struct MeetingLogin
{
    uint32_t roomID = 101;
    uint32_t userID = kAlice;
    std::string userName = "alice";
    std::optional<std::string> token = std::string("tok-101");
    std::optional<std::string> password;

    void Send(CodecClient& client) const
    {
        client.Send(6501, "1.2", [&](tinyxml2::XMLElement* cmd) {
            XmlMsg_AddValInt(cmd, "ClientType", 1);
            XmlMsg_AddValInt(cmd, "TerminalType", 1);
            XmlMsg_AddValString(cmd, "RoomSrvNodeID", "srv-101");
            XmlMsg_AddValInt(cmd, "RoomID", roomID);
            XmlMsg_AddValInt(cmd, "UserID", userID);
            XmlMsg_AddValString(cmd, "UserName", userName.c_str());
            XmlMsg_AddValInt(cmd, "UserType", 1);
            if (token)
                XmlMsg_AddValString(cmd, "Token", token->c_str());
            XmlMsg_AddValInt(cmd, "VerifyMode", 1);
            if (password)
                XmlMsg_AddValString(cmd, "RoomPassword", password->c_str());
            XmlMsg_AddValInt(cmd, "LanCode", 2);
            tinyxml2::XMLElement* capability = cmd->GetDocument()->NewElement("Capability");
            cmd->InsertEndChild(capability);
            XmlMsg_AddValInt(capability, "Mode", 3);
            XmlMsg_AddValInt(capability, "DownBitrate", 2048);
        });
    }
};

} // namespace testbedtest
