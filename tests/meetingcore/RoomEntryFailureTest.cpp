// What goes wrong on the way into a room, one case per row on the testbed: what the application
// hears, what the servers saw, and that the container is left without a room.
#include "RoomEntryFixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace roomentry;
using testbed::conf::Answer;
using testbed::conf::FrontBehaviour;
using testbed::room::RoomBehaviour;
using testbed::room::RoomPreset;

// A loopback port whose connections the kernel completes and nobody answers.
class SilentPort
{
public:
    // The port in addr stays zero, so bind picks a free one and getsockname reads it back; ntohs
    // then puts it in host order for use in an address string.
    SilentPort()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        // Nothing calls accept, so a completed connection just waits in this queue: the client's
        // connect succeeds and only its wait for a reply can end the attempt.
        listen(m_fd, 8);
        socklen_t length = sizeof(addr);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length);
        m_port = ntohs(addr.sin_port);
    }
    ~SilentPort() { close(m_fd); }
    // The destructor closes the descriptor, so a copy would close it twice.
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

struct FailureRow
{
    const char* name;
    // 0 starts the full entry; any other value starts the one that follows a room selection.
    int mode;
    // May be null, which leaves the preset as it is. Serve runs it before handing the grant and
    // the room to the servers, so edits to either argument take effect.
    std::function<void(FrontBehaviour&, RoomPreset&)> serve;
    RoomBehaviour room;
    // Compared with Finals(), which drops the "state" and "On" entries, so a row lists only
    // outcomes.
    Heard finals;
    bool roomLogoutSeen;
};

class RoomEntryFailureTest : public RoomEntryTest, public ::testing::WithParamInterface<FailureRow>
{
};

TEST_P(RoomEntryFailureTest, TellsTheApplicationAndLeavesNoRoom)
{
    const FailureRow& row = GetParam();
    // Replaces the room that SetUp already served, so the row's edits start from a fresh preset.
    Serve(PresetInput(), row.serve);
    room.SetBehaviour(row.room);
    LoginParam param;
    // Reading the cache first keeps the server address and the account from SetUp; only the room
    // password changes.
    container.GetLoginInfoFromCache(param);
    param.strRoomPassword = "typed before";
    container.SetLoginInfoToCache(param);

    Enter(row.mode);
    EXPECT_EQ(listener.Finals(), row.finals);
    EXPECT_EQ(container.GetMainSessionID(), 0);
    EXPECT_EQ(container.GetLoginSessionID(), 0);
    EXPECT_EQ(container.m_pMultiAVMP, nullptr);
    // The logout can reach the server after the application has heard the result, hence the wait.
    if (row.roomLogoutSeen)
        EXPECT_TRUE(login.WaitFor([](const testbed::conf::LoginServerLog& log) { return !log.roomLogouts.empty(); }));
    else
        EXPECT_TRUE(login.Log().roomLogouts.empty());
}

const FailureRow kRows[] = {
    // Leaving the room logs out of the still open front session, room included.
    {"FrontUserLoginRefused", 0,
     [](FrontBehaviour& front, RoomPreset&) { front.accounts["alice"].password = "other"; }, {},
     {"result 30102"}, true},
    {"FrontRoomLoginRefused", 0,
     [](FrontBehaviour& front, RoomPreset&) {
         // The refusal code reaches the listener unchanged: 30305 set here is heard as "result
         // 30305".
         front.roomLogin = Answer::Refuse;
         front.roomLoginRefuseResult = 30305;
     },
     {}, {"result 30305"}, true},
    {"NoRoomServer", 0, [](FrontBehaviour&, RoomPreset& preset) { preset.grant.servers.clear(); }, {},
     {"result 8454"}, true},
    {"MeetingLoginRefused", 0, nullptr, RoomBehaviour{RoomBehaviour::Login::Refuse, 8480}, {"result 8480"}, false},
    {"RoomSessionClosedDuringEntry", 0, nullptr, RoomBehaviour{RoomBehaviour::Login::Close}, {"closed"}, false},
    {"NoFrontSessionAfterRoomSelection", 1, nullptr, {}, {"closed"}, false},
};

// The row name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, RoomEntryFailureTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoomEntryTest, ARefusedMeetingLoginForgetsTheTypedRoomPassword)
{
    LoginParam param;
    container.GetLoginInfoFromCache(param);
    param.strRoomPassword = "typed before";
    container.SetLoginInfoToCache(param);
    room.SetBehaviour(RoomBehaviour{RoomBehaviour::Login::Refuse, 8480});
    Enter(0);
    ASSERT_EQ(listener.Finals(), (Heard{"result 8480"}));
    container.GetLoginInfoFromCache(param);
    EXPECT_EQ(param.strRoomPassword, "");
    // The request still carried the typed password, so it was cleared only after being sent.
    EXPECT_EQ(RoomLogins().at(0).Value("RoomPassword").value_or(""), "typed before");
}

TEST_F(RoomEntryTest, WithoutAFrontSessionTheRoomSelectionEntrySendsNothing)
{
    Enter(1);
    EXPECT_EQ(listener.Finals(), (Heard{"closed"}));
    EXPECT_TRUE(login.Log().roomLogins.empty());
    EXPECT_TRUE(room.Log().requests.empty());
}

TEST_F(RoomEntryTest, TheRoomPasswordIsAskedForAndTheTypedOneLetsTheUserIn)
{
    conftest::ModuleLogCapture log;
    testbed::room::RoomPresetInput input = PresetInput();
    input.password = "s3cret";
    Serve(input);
    // Runs inside InputRoomPassword, so the entry is resumed before that callback returns.
    listener.onPassword = [this] {
        // The application stores what the user typed and resumes the entry.
        LoginParam param;
        container.GetLoginInfoFromCache(param);
        param.strRoomPassword = "s3cret";
        container.SetLoginInfoToCache(param);
        startup()->StartupMeetingRoomWhenInputRoomPassWord();
    };
    Enter(0);
    // Enter already returns at "password?", which counts as a final, so the result of the second
    // login needs its own wait.
    ASSERT_TRUE(PumpUntil([&] { return !listener.Finals().empty() && listener.Finals().back().starts_with("result"); }));
    EXPECT_EQ(listener.Finals(), (Heard{"password?", "result 0"}));
    const std::vector<testbed::room::RoomRequest> logins = RoomLogins(2);
    ASSERT_EQ(logins.size(), 2u);
    // The fallback text tells a missing element from an empty one: the first login must send the
    // element, with nothing in it.
    EXPECT_EQ(logins[0].Value("RoomPassword").value_or("<absent>"), "");
    EXPECT_EQ(logins[1].Value("RoomPassword").value_or("<absent>"), "s3cret");
    // The first room session was closed for the second.
    EXPECT_TRUE(room.WaitFor([](const testbed::room::RoomServerLog& log) { return log.sessionsClosed >= 1; }));
    EXPECT_EQ(listener.States().back(), "state 8");
    // Neither the typed password nor the front server's token reaches the log.
    const std::vector<std::string> lines = log.Lines();
    // Without any captured line the loop below would pass without checking anything.
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
    {
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        EXPECT_EQ(line.find(preset.grant.token), std::string::npos) << line;
    }
}

TEST_F(RoomEntryTest, AnUnreachableRoomServerEndsOnTheSessionTimeOut)
{
    UseFastConnects();
    // Must live until Enter returns, or the port would refuse connections instead of staying
    // silent.
    SilentPort silent;
    Serve(PresetInput(), [&](FrontBehaviour&, RoomPreset& preset) {
        preset.grant.servers = {{"TCP:127.0.0.1:" + std::to_string(silent.Port()) + ";", "RoomSrv"}};
    });
    Enter(0);
    EXPECT_EQ(listener.Finals(), (Heard{"create failed"}));
    // A full entry begins with the same two steps and goes on to "state 3", which is not reached
    // here.
    EXPECT_EQ(listener.States(), (Heard{"state 2", "state 2"}));
    EXPECT_EQ(container.GetMainSessionID(), 0);
}

} // namespace
