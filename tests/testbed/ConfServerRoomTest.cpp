// confserver's room mode as a person starts it: the login site and one room with its room
// server, entered through the addresses it prints, and stopped by SIGTERM.
#include "../sessionmanager/FrameworkHome.h"
#include "CodecClient.h"
#include "ConfServerProgram.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testbedtest::CodecClient;
using testbedtest::Program;
using testbedtest::Received;

// The word that follows `prefix` in `text`, empty when the prefix is not there.
std::string WordAfter(const std::string& text, const std::string& prefix)
{
    const size_t at = text.find(prefix);
    if (at == std::string::npos)
        return {};
    const size_t start = at + prefix.size();
    return text.substr(start, text.find_first_of(" \n", start) - start);
}

TEST(ConfServerRoomTest, ServesOneRoomThatAClientEnters)
{
    FrameworkHome home;
    ASSERT_TRUE(home.Start("kes-testbed-confserver"));
    Program server({KES_CONFSERVER, "room", "--room", "7:Standup", "--password", "pw7", "--account", "ann:secret"});
    const std::string printed = server.ReadLines(3);
    const std::string loginLink = WordAfter(printed, "login site: ");
    const std::string roomLink = WordAfter(printed, "room server: ");
    ASSERT_EQ(loginLink.rfind("TCP:127.0.0.1:", 0), 0u) << printed;
    ASSERT_EQ(roomLink.rfind("TCP:127.0.0.1:", 0), 0u) << printed;
    const std::string filesLink = WordAfter(printed, "file-list server: ");
    ASSERT_EQ(filesLink.rfind("TCP:127.0.0.1:", 0), 0u) << printed;
    EXPECT_NE(printed.find(roomLink + " application 12 room 7 \"Standup\" (password required)\n"), std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("pw7"), std::string::npos); // the password is not shown

    CodecClient front(home.Factory(), loginLink, 22);
    ASSERT_TRUE(front.Created());
    front.Send(30000, "1.2", [](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValString(cmd, "UserName", "ann");
        XmlMsg_AddValString(cmd, "UserPassword", "secret");
    });
    ASSERT_EQ(front.Next().Int("Result"), 0);
    front.Send(30004, "1.2", [](tinyxml2::XMLElement* cmd) { XmlMsg_AddValInt(cmd, "RoomID", 7u); });
    Received grant = front.Next();
    ASSERT_EQ(grant.Int("Result"), 0);
    tinyxml2::XMLElement* listed = grant.cmd->FirstChildElement("Server");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(XmlMsg_GetValString(listed, "SrvAddr", nullptr, 0), roomLink);

    CodecClient meeting(home.Factory(), roomLink, 12);
    ASSERT_TRUE(meeting.Created());
    const std::string token = grant.Text("Token");
    meeting.Send(6501, "1.2", [&](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "RoomID", 7u);
        XmlMsg_AddValString(cmd, "Token", token.c_str());
        XmlMsg_AddValString(cmd, "RoomPassword", "pw7");
    });
    EXPECT_EQ(meeting.Next().id, 6617);
    Received admitted = meeting.Next();
    EXPECT_EQ(admitted.id, 6601);
    EXPECT_EQ(admitted.Int("Result"), 0);
    // The room's shared files are served by the file-list server it started.
    tinyxml2::XMLElement* files = admitted.cmd ? admitted.cmd->FirstChildElement("FilesServer") : nullptr;
    ASSERT_NE(files, nullptr);
    tinyxml2::XMLPrinter block(nullptr, true);
    files->Accept(&block);
    EXPECT_NE(std::string(block.CStr()).find(filesLink), std::string::npos) << block.CStr();
    EXPECT_EQ(server.Stop(), 0);
}

} // namespace
