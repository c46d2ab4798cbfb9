// confserver's command line as a person types it: a number that is not a whole number in
// range, an empty value or an unknown argument is refused with the reason and the usage and exit
// 2 (never wrapped or taken as a default); a port in use and a store folder that cannot be used are
// said as such; the top-level usage names every mode.
#include "ConfServerProgram.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace {

using testbedtest::Program;

std::string Joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args)
        text += " '" + arg + "'";
    return text;
}

// The first line confserver printed that is not its usage: why it refused.
std::string ReasonLine(const std::string& printed)
{
    const size_t at = printed.find("confserver: ");
    if (at == std::string::npos)
        return {};
    return printed.substr(at, printed.find('\n', at) - at);
}

// Runs confserver to its end; its exit status, and what it printed on both outputs.
int RunConfServer(std::vector<std::string> args, std::string* printed)
{
    args.insert(args.begin(), testbedtest::ConfServerPath());
    Program program(args, true);
    return program.Finish(printed);
}

TEST(ConfServerArgsTest, ValuesThatAreNoneOfTheirKindAreRefusedWithTheUsage)
{
    const std::string board = "{00000000-0000-0000-0000-000000000001}:";
    const std::vector<std::vector<std::string>> refused = {
        {"file", "--port", "abc"},          {"file", "--port", "70000"},        {"file", "--port", "-1"},
        {"file", "--port", "80x"},          {"file", "--port", ""},             {"file", "--app", "99999"},
        {"file", "--store", ""},            {"file", "--port"},                 {"conf", "--room", "abc:Weekly"},
        {"conf", "--room", ":Weekly"},      {"conf", "--account", ""},          {"conf", "--account", ":pw"},
        {"conf", "--login-port", "+80"},    {"conf", "--front-app", "65536"},
        {"media", "--app", "99999"},        {"media", "--channel", "x:1"},      {"media", "--channel", "1:-2"},
        {"media", "--grant", "256:7"},      {"media", "--login", "{g}:u:code"}, {"whiteboard", "--port", "1e3"},
        {"whiteboard", "--board", board + "12z"}, {"whiteboard", "--app", "-7"}, {"room", "--room-port", "-5"},
        {"room", "--room", "7x:Standup"},   {"room", "--store", ""},            {"room", "--account", ""},
        {"room", "--files-app", "70000"},  {"room", "--grant", "256:0"},       {"room", "--grant", "video"},
    };
    for (const auto& args : refused)
    {
        std::string printed;
        EXPECT_EQ(RunConfServer(args, &printed), 2) << Joined(args) << "\n" << printed;
        EXPECT_NE(printed.find("usage: confserver"), std::string::npos) << Joined(args) << "\n" << printed;
        // The refusal names the argument, its value and the form it must have, before the usage.
        const std::string reason = ReasonLine(printed);
        EXPECT_NE(reason.find(args[1]), std::string::npos) << Joined(args) << "\n" << printed;
        if (args.size() > 2)
            EXPECT_NE(reason.find("\"" + args[2] + "\" is refused: the value must be "), std::string::npos)
                << Joined(args) << "\n" << printed;
        else
            EXPECT_NE(reason.find(" needs a value: "), std::string::npos) << Joined(args) << "\n" << printed;
    }
}

TEST(ConfServerArgsTest, AnUnknownArgumentOrNoServerIsSaidAsSuch)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* reason;
    };
    for (const Case& c : {Case{{"file", "--unknown", "1"}, "confserver: unknown argument \"--unknown\""},
                          Case{{"room", "--bogus", "1"}, "confserver: unknown argument \"--bogus\""},
                          Case{{"share", "--port", "1"}, "confserver: unknown argument \"--port\""},
                          Case{{"--port", "0"}, "confserver: no server named: "}})
    {
        std::string printed;
        EXPECT_EQ(RunConfServer(c.args, &printed), 2) << Joined(c.args) << "\n" << printed;
        EXPECT_NE(printed.find("usage: confserver"), std::string::npos) << Joined(c.args) << "\n" << printed;
        EXPECT_EQ(ReasonLine(printed).rfind(c.reason, 0), 0u) << Joined(c.args) << "\n" << printed;
    }
}

TEST(ConfServerArgsTest, TheTopLevelUsageNamesEveryMode)
{
    std::string printed;
    ASSERT_EQ(RunConfServer({}, &printed), 2);
    for (const char* mode : {"confserver [file] [conf]", "confserver media", "confserver whiteboard", "confserver room"})
        EXPECT_NE(printed.find(mode), std::string::npos) << mode << "\n" << printed;
}

TEST(ConfServerArgsTest, APortInUseIsSaid)
{
    // Held by this test for the runs below.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"file", "--port", port}, {"conf", "--login-port", port},
          {"whiteboard", "--port", port}, {"room", "--room-port", port}})
    {
        std::string printed;
        EXPECT_EQ(RunConfServer(args, &printed), 1) << Joined(args) << "\n" << printed;
        EXPECT_NE(printed.find("port " + port + " is in use"), std::string::npos) << Joined(args) << "\n" << printed;
    }
    close(holder);
}

TEST(ConfServerArgsTest, AStoreFolderThatCannotBeUsedIsSaid)
{
    // A file where the folder should be.
    const kes_test::TempDir dir("confserver-store");
    const std::string path = dir.File("store");
    const int file = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    close(file);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"file", "--store", path}, {"room", "--store", path}})
    {
        std::string printed;
        EXPECT_EQ(RunConfServer(args, &printed), 1) << Joined(args) << "\n" << printed;
        EXPECT_NE(printed.find("store folder cannot be used: " + path + " is not a folder"), std::string::npos)
            << Joined(args) << "\n" << printed;
    }
}

} // namespace
