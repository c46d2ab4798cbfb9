// confserver as a person starts it: the room mode (the login site and one room with its room
// server, entered through the addresses it prints) and the file server's store, each stopped by
// SIGTERM; a room killed outright is served again at once on the same ports.
#include "../sessionmanager/FrameworkHome.h"
#include "CodecClient.h"
#include "ConfServerProgram.h"
#include "DocumentedAccounts.h"
#include "testbed/conf/SiteAccounts.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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

// Follows a person's path through the printed text: the login site's link gives a front login, the
// front's grant gives a token, and the token together with the room password opens the room at the
// room server's link. Each step uses what the step before returned, so most replies are asserted
// before the next request goes out.
TEST(ConfServerRoomTest, ServesOneRoomThatAClientEnters)
{
    // Declared first so that it is destroyed last: the clients below are built on its factory.
    FrameworkHome home;
    ASSERT_TRUE(home.Start("kes-testbed-confserver"));
    Program server({testbedtest::ConfServerPath(), "room", "--room", "7:Standup", "--password", "pw7", "--account", "ann:secret"});
    // The file-list server's line comes last.
    const std::string printed = server.ReadThroughLine("file-list server: ");
    const std::string loginLink = WordAfter(printed, "login site: ");
    const std::string roomLink = WordAfter(printed, "room server: ");
    // rfind with position 0 looks only at the start of the text, so 0 means "begins with". A line
    // that was not printed leaves the link empty, which gives npos and stops the test here with
    // the whole output shown.
    ASSERT_EQ(loginLink.rfind("TCP:127.0.0.1:", 0), 0u) << printed;
    ASSERT_EQ(roomLink.rfind("TCP:127.0.0.1:", 0), 0u) << printed;
    const std::string filesLink = WordAfter(printed, "file-list server: ");
    ASSERT_EQ(filesLink.rfind("TCP:127.0.0.1:", 0), 0u) << printed;
    // WordAfter stopped at the blank after the link, so the link and this tail together must match
    // the printed line up to its end.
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
    // Goes over the same client as the user login above: the front grants a room to the user
    // logged in on that connection.
    front.Send(30004, "1.2", [](tinyxml2::XMLElement* cmd) { XmlMsg_AddValInt(cmd, "RoomID", 7u); });
    Received grant = front.Next();
    ASSERT_EQ(grant.Int("Result"), 0);
    // The address a client is sent to must be the one a person reads in the output, character for
    // character.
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
    // A room login is answered by two messages, first the progress 6617 and then the reply 6601,
    // so they are taken in that order.
    EXPECT_EQ(meeting.Next().id, 6617);
    Received admitted = meeting.Next();
    EXPECT_EQ(admitted.id, 6601);
    EXPECT_EQ(admitted.Int("Result"), 0);
    // The room's shared files are served by the file-list server it started.
    tinyxml2::XMLElement* files = admitted.cmd ? admitted.cmd->FirstChildElement("FilesServer") : nullptr;
    // The checks on the reply are EXPECTs and let the test run on, so cmd may still be null above;
    // files is null then too, and this assertion stops before it is used.
    ASSERT_NE(files, nullptr);
    // With no file given the printer writes to memory. Searching the whole printed element keeps
    // the test independent of which child holds the address.
    tinyxml2::XMLPrinter block(nullptr, true);
    files->Accept(&block);
    EXPECT_NE(std::string(block.CStr()).find(filesLink), std::string::npos) << block.CStr();
    // Stop gives -1 for a process that a signal ended, so 0 means confserver left by a normal exit
    // with status 0.
    EXPECT_EQ(server.Stop(), 0);
}

// Runs the same steps twice, with the ports of the first run passed to the second. The kill comes
// while a front and a meeting connection are open, since that is the state in which binding the
// ports again is hard.
TEST(ConfServerRoomTest, KilledAndStartedAgainAtOnceItServesOnTheSamePorts)
{
    FrameworkHome home;
    ASSERT_TRUE(home.Start("kes-testbed-confserver"));
    // The first run picks free ports itself; the second asks for the same ones.
    std::string loginPort = "0";
    std::string roomPort = "0";
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run == 0 ? "first run" : "started again after SIGKILL");
        // Errors go to the same pipe as the output here, so a start that fails, for example on a
        // port still in use, shows its message in the printed text of the failed assertion.
        Program server({testbedtest::ConfServerPath(), "room", "--login-port", loginPort, "--room-port", roomPort}, true);
        const std::string printed = server.ReadThroughLine("file-list server: ");
        const std::string loginLink = WordAfter(printed, "login site: ");
        const std::string roomLink = WordAfter(printed, "room server: ");
        ASSERT_EQ(loginLink.rfind("TCP:127.0.0.1:", 0), 0u) << printed;
        ASSERT_EQ(roomLink.rfind("TCP:127.0.0.1:", 0), 0u) << printed;
        const std::string login = loginLink.substr(14, loginLink.find(';') - 14);
        const std::string room = roomLink.substr(14, roomLink.find(';') - 14);
        // The first run asked for port 0 and got whatever was free, so only the second has a port
        // to compare with.
        if (run == 1)
        {
            EXPECT_EQ(login, loginPort);
            EXPECT_EQ(room, roomPort);
        }
        // Set after the comparison, which would otherwise compare the ports with themselves, and
        // kept outside the loop so that the next pass can ask for them.
        loginPort = login;
        roomPort = room;
        // Connections open at the kill leave both ports with connections of the dead run that
        // wait out TIME_WAIT, and its service back end outlives it for a moment.
        CodecClient front(home.Factory(), loginLink, 22);
        ASSERT_TRUE(front.Created());
        front.Send(30000, "1.2", [](tinyxml2::XMLElement* cmd) {
            XmlMsg_AddValString(cmd, "UserName", "demo");
            XmlMsg_AddValString(cmd, "UserPassword", "demo");
        });
        ASSERT_EQ(front.Next().Int("Result"), 0);
        // Neither --account nor --room was passed, so the demo account and room 101 are what
        // confserver offers by default. This room is entered below without a password.
        front.Send(30004, "1.2", [](tinyxml2::XMLElement* cmd) { XmlMsg_AddValInt(cmd, "RoomID", 101u); });
        Received grant = front.Next();
        ASSERT_EQ(grant.Int("Result"), 0);
        CodecClient meeting(home.Factory(), roomLink, 12);
        ASSERT_TRUE(meeting.Created());
        const std::string token = grant.Text("Token");
        meeting.Send(6501, "1.2", [&](tinyxml2::XMLElement* cmd) {
            XmlMsg_AddValInt(cmd, "RoomID", 101u);
            XmlMsg_AddValString(cmd, "Token", token.c_str());
        });
        EXPECT_EQ(meeting.Next().id, 6617);
        Received admitted = meeting.Next();
        EXPECT_EQ(admitted.id, 6601);
        EXPECT_EQ(admitted.Int("Result"), 0);
        // An end by SIGKILL is no normal exit, hence -1. Signal also waits until the process is
        // gone, so the next pass never starts beside it, and it clears the pid, so the
        // destructor's Stop sends nothing more. Both clients are still in scope here, which keeps
        // their connections open at the kill.
        EXPECT_EQ(server.Signal(SIGKILL), -1);
    }
}

// The front login of that account; its result, or -1 when none came.
int FrontLogin(FrameworkHome& home, const std::string& loginLink, const std::string& user, const std::string& password)
{
    // A new connection for each call, so a login made by an earlier call cannot affect this one.
    CodecClient front(home.Factory(), loginLink, 22);
    if (!front.Created())
        return -1;
    front.Send(30000, "1.2", [&](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValString(cmd, "UserName", user.c_str());
        XmlMsg_AddValString(cmd, "UserPassword", password.c_str());
    });
    Received reply = front.Next();
    // Any other message, or none, gives -1, which callers can tell from the 0 of a successful
    // login.
    return reply.id == 30001 ? static_cast<int>(reply.Int("Result")) : -1;
}

TEST(ConfServerRoomTest, WithoutAccountsNamedTheAccountsTheReadmeDocumentsLogIn)
{
    FrameworkHome home;
    ASSERT_TRUE(home.Start("kes-testbed-confserver"));
    Program server({testbedtest::ConfServerPath(), "room"});
    const std::string printed = server.ReadThroughLine("file-list server: ");
    // The line end after "demo" belongs to the check: a further account printed behind it would
    // fail the test.
    EXPECT_NE(printed.find(" accounts alice brian carol demo\n"), std::string::npos) << printed;
    const std::string loginLink = WordAfter(printed, "login site: ");
    ASSERT_EQ(loginLink.rfind("TCP:127.0.0.1:", 0), 0u) << printed;

    // What a person reads is what the site knows.
    const std::vector<std::pair<std::string, std::string>> documented = kes_test::DocumentedAccounts();
    std::vector<std::pair<std::string, std::string>> site;
    for (const testbed::conf::SiteAccount& account : testbed::conf::kSiteAccounts)
        site.emplace_back(account.user, account.password);
    // Vectors compare element by element, so the document and the site's table must name the same
    // accounts with the same passwords in the same order.
    EXPECT_EQ(documented, site);
    // Two empty lists would be equal as well, and the loop below would then try no login at all.
    ASSERT_EQ(documented.size(), 4u);
    for (const auto& [user, password] : documented)
    {
        SCOPED_TRACE(user + ":" + password);
        EXPECT_EQ(FrontLogin(home, loginLink, user, password), 0);
    }
    // A wrong password does not log in.
    EXPECT_NE(FrontLogin(home, loginLink, "brian", "alice"), 0);
    EXPECT_EQ(server.Stop(), 0);
}

// Takes the chair password out of the printed text, enters the room as alice, and then asks for
// the chair twice, first with a wrong password and then with the printed one.
TEST(ConfServerRoomTest, WithoutAChairPasswordNamedThePrintedOneMakesAParticipantChair)
{
    FrameworkHome home;
    ASSERT_TRUE(home.Start("kes-testbed-confserver"));
    Program server({testbedtest::ConfServerPath(), "room"});
    const std::string printed = server.ReadThroughLine("file-list server: ");
    const std::string loginLink = WordAfter(printed, "login site: ");
    const std::string roomLink = WordAfter(printed, "room server: ");
    const std::string marker = "chair: ask for the chair with the password \"";
    const size_t at = printed.find(marker);
    ASSERT_NE(at, std::string::npos) << printed;
    // The password runs from the end of the marker to the next quote. WordAfter would not do here,
    // as it stops only at a blank or line end and would keep the closing quote.
    const std::string chairPassword = printed.substr(at + marker.size(), printed.find('"', at + marker.size()) -
                                                                             (at + marker.size()));
    ASSERT_FALSE(chairPassword.empty());

    // alice enters room 101 with the token her room login was granted.
    CodecClient front(home.Factory(), loginLink, 22);
    ASSERT_TRUE(front.Created());
    front.Send(30000, "1.2", [](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValString(cmd, "UserName", "alice");
        XmlMsg_AddValString(cmd, "UserPassword", "alice");
    });
    Received login = front.Next();
    ASSERT_EQ(login.Int("Result"), 0);
    front.Send(30004, "1.2", [](tinyxml2::XMLElement* cmd) { XmlMsg_AddValInt(cmd, "RoomID", 101u); });
    Received grant = front.Next();
    ASSERT_EQ(grant.Int("Result"), 0);
    CodecClient meeting(home.Factory(), roomLink, 12);
    ASSERT_TRUE(meeting.Created());
    const std::string token = grant.Text("Token");
    const int64_t userID = grant.Int("RoomUserID");
    meeting.Send(6501, "1.2", [&](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "RoomID", 101u);
        // The cast keeps the low 32 bits, so an id that arrived as the negative text -294967296
        // goes out as 4000000000 again.
        XmlMsg_AddValInt(cmd, "UserID", static_cast<uint32_t>(userID));
        XmlMsg_AddValString(cmd, "UserName", "alice");
        XmlMsg_AddValString(cmd, "Token", token.c_str());
    });
    Received admitted;
    // Passes over whatever precedes the login reply, such as the progress message. A Received with
    // event 0 ends the loop too, and the assertion after it then judges what was left.
    do
        admitted = meeting.Next();
    while (admitted.event != 0 && admitted.id != 6601);
    ASSERT_EQ(admitted.Int("Result"), 0);
    meeting.Send(6517, nullptr);

    // A wrong password is refused; the printed one makes her chair.
    for (const std::string& password : {std::string("not-the-chair"), chairPassword})
    {
        // The wrong password has to go first, while alice is not yet chair; after a success its
        // refusal would be tested in another state.
        SCOPED_TRACE(password);
        meeting.Send(6511, "1.2", [&](tinyxml2::XMLElement* cmd) {
            XmlMsg_AddValInt(cmd, "ChairRight", 1);
            XmlMsg_AddValString(cmd, "ChairPwd", password.c_str());
        });
        Received answer;
        do
            answer = meeting.Next();
        while (answer.event != 0 && answer.id != 6611);
        ASSERT_EQ(answer.id, 6611);
        // Compares two truths, so one line covers both passes: the wrong password must give a
        // result other than 0, the printed one exactly 0. The streamed number shows which result
        // came.
        EXPECT_EQ(answer.Int("Result") == 0, password == chairPassword) << answer.Int("Result");
    }
    EXPECT_EQ(server.Stop(), 0);
}

TEST(ConfServerRoomTest, WithoutAStoreNamedTheFileServerKeepsAPrivateOne)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may invalidate what getenv returned. Afterwards the pointer serves
    // only to tell a variable that was unset from one that was empty.
    const std::string before = saved ? saved : "";
    // mkdtemp writes the folder's real name over the X's, so the text must be a writable string of
    // its own.
    std::string runtime = "/tmp/kes-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(runtime.data()), nullptr);
    struct Case
    {
        const char* name;
        bool runtimeDir;
    };
    for (const Case& c : {Case{"in the runtime folder", true}, Case{"without one", false}})
    {
        SCOPED_TRACE(c.name);
        // The child takes its environment when Program forks, so the variable must be set or
        // removed before that line.
        if (c.runtimeDir)
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        Program server({testbedtest::ConfServerPath(), "file"});
        // A note of the network layer may come first; the store is on the server's line.
        const std::string store = WordAfter(server.ReadThroughLine(" store "), " store ");
        // Put back as soon as the server has printed its store and before the assertions, since a
        // failing ASSERT returns at once and would leave the changed variable to later tests.
        if (saved)
            setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        if (c.runtimeDir)
            EXPECT_EQ(store, runtime + "/kestrune-filestore");
        else
            EXPECT_EQ(store.rfind("/tmp/kestrune-filestore-", 0), 0u) << store;
        struct stat st{};
        // lstat does not follow links, so a symbolic link at this path would fail the folder check
        // below even if it led to a folder.
        ASSERT_EQ(lstat(store.c_str(), &st), 0) << store;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, getuid());
        // 077 covers the rights of group and others: mode 0700 leaves 0, while 0750 would leave
        // 050.
        EXPECT_EQ(st.st_mode & 077, 0u) << "others may enter " << store;
        EXPECT_EQ(server.Stop(), 0);
        // Only the store in /tmp needs removing here, after the server has stopped; the other lies
        // inside the runtime folder, which goes after the loop.
        if (!c.runtimeDir)
            FrameDeleteDirectory(store.c_str());
    }
    FrameDeleteDirectory(runtime.c_str());
}

} // namespace
