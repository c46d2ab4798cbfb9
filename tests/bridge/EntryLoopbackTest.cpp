// The entry adaptors end to end against the testbed's login site: the none state's start of the
// login, the entrance request, the front-server login with its refusals, the room list and the
// update check, each reaching a recording window through its notify on the main thread.
#include "BridgeLoopbackFixture.h"
#include "meetingcore/ConfLoginFixture.h"
#include "bridge/states/EntryStateAdaptors.h"
#include "bridge/states/RequestAdaptors.h"

#include "QStringPrinter.h"

namespace {

using namespace bridgeloop;

// Adds a login helper and a way to change the cached user. The tests set up the server's
// behaviour, start an adaptor and wait for the window to record a message, since the replies come
// later than the call that asked for them.
class EntryLoopbackTest : public BridgeLoopbackTest
{
protected:
    // Logs alice in through the login adaptor and answers what the window heard.
    Heard LogIn(LoopbackEntryWindow& window)
    {
        // The adaptor lives only as long as this helper, so the wait for the final message must
        // happen in here; the window belongs to the caller and outlives it.
        LoginStateAdaptor adaptor(&window);
        adaptor.loginServer();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning Heard does not allow. After a timeout the caller's comparison shows what did
        // arrive.
        EXPECT_TRUE(RunUntil([&] { return window.HasFinal(); }));
        return window.heard;
    }
    void SetUser(const char* user, const char* password)
    {
        auto param = std::make_shared<LoginParamObj>();
        // Starts from the cached values, so user and password change while the server address and
        // the rest stay as they were.
        adaptor.getLoginParamFromCache(param);
        param->strLastUserName = QString::fromUtf8(user);
        param->strUserPassword = QString::fromUtf8(password);
        adaptor.setLoginParamToCache(param);
    }
};

TEST_F(EntryLoopbackTest, TheNoneStateOpensTheLoginView)
{
    LoopbackEntryWindow delegate;
    NoneStateAdaptor none(&delegate);
    none.StartLoginServer();
    ASSERT_TRUE(RunUntil([&] { return !delegate.heard.empty(); }));
    EXPECT_EQ(delegate.heard, (Heard{"enterIntoLoginView"}));
    // The step is still 0, as no login has taken place; it becomes 1 after a successful login and
    // 2 once the room list is there.
    EXPECT_EQ(adaptor.getAppStep(), 0);
}

TEST_F(EntryLoopbackTest, TheEntranceReplyAndAnUnreachableServer)
{
    LoopbackRequestWindow manager;
    EntranceConfigAdaptor entrance(&manager);
    ASSERT_TRUE(entrance.startRequestEntranceConfig());
    ASSERT_TRUE(RunUntil([&] { return !manager.heard.empty(); }));
    EXPECT_EQ(manager.heard, (Heard{"entrance kestrune http://127.0.0.1:8080/config"}));
    // Ends this request before the same adaptor is started again for the unreachable servers.
    entrance.requestEntranceConfigDone();

    // A closed port refuses at once; a server that takes the connection and never answers the
    // session request fails it when the connector's reply window (on the fast clock) is over.
    // Either way the session cannot be made (0x1002), and the login window hears the same.
    UseFastConnects();
    // Declared outside the loop so that it holds its port for as long as the cases run.
    conflogin::SilentServer silent;
    const std::pair<const char*, uint16_t> unreachable[] = {{"closed port", conflogin::ClosedPort()},
                                                            {"silent server", silent.Port()}};
    for (const auto& [what, port] : unreachable)
    {
        SCOPED_TRACE(what);
        UseServerPort(port);
        manager.heard.clear();
        ASSERT_TRUE(entrance.startRequestEntranceConfig());
        ASSERT_TRUE(RunUntil([&] { return !manager.heard.empty(); }));
        // The code is written in decimal: 0x1002 is 4096 + 2 = 4098.
        EXPECT_EQ(manager.heard, (Heard{"entrance failed 4098"}));
        entrance.requestEntranceConfigDone();

        LoopbackEntryWindow window;
        LoginStateAdaptor loginAdaptor(&window);
        loginAdaptor.loginServer();
        ASSERT_TRUE(RunUntil([&] { return window.HasFinal(); }));
        // The login window gets the failure as a message of its own kind and without the number,
        // unlike the entrance request above.
        EXPECT_EQ(window.heard, (Heard{"create failed"}));
    }
}

TEST_F(EntryLoopbackTest, ALoginAndItsRefusalsWithTheirCodes)
{
    {
        LoopbackEntryWindow window;
        EXPECT_EQ(LogIn(window), (Heard{"result 0"}));
        EXPECT_EQ(adaptor.getAppStep(), 1);
    }
    struct Refusal
    {
        const char* what;
        int32_t refuseResult;
        const char* user;
        const char* password;
        // The code the window should receive, in 64 bits; it differs from refuseResult where the
        // server judges the password itself.
        qint64 heard;
    };
    const Refusal refusals[] = {
        {"refused", 30100, "alice", "alice pw", 30100},
        {"wrong password", 30100, "alice", "not it", testbed::conf::kResultWrongPassword},
        // A failure code of the COM kind keeps its sign on the way to the window.
        {"general failure", static_cast<int32_t>(0x80004005u), "alice", "alice pw", -2147467259},
    };
    for (const Refusal& refusal : refusals)
    {
        SCOPED_TRACE(refusal.what);
        Serve(PresetInput(), [&refusal](testbed::conf::FrontBehaviour& front) {
            front.refuseResult = refusal.refuseResult;
            // The std::string makes this a comparison of characters; two const char pointers would
            // be compared by address.
            front.login = refusal.password == std::string("alice pw") ? testbed::conf::Answer::Refuse
                                                                       : testbed::conf::Answer::Normal;
        });
        SetUser(refusal.user, refusal.password);
        LoopbackEntryWindow window;
        EXPECT_EQ(LogIn(window), (Heard{"result " + std::to_string(refusal.heard)}));
    }
}

TEST_F(EntryLoopbackTest, TheRoomListWithEveryFieldOfTwoRoomsAndAnEmptyOne)
{
    Serve(PresetInput(), [](testbed::conf::FrontBehaviour& front) {
        testbed::conf::TestRoom weekly;
        weekly.roomID = 101;
        weekly.appID = 31;
        // Two characters of three UTF-8 bytes each, to show that the name is decoded as UTF-8 on
        // its way to the window.
        weekly.name = "Weekly \xE4\xBC\x9A\xE8\xAD\xB0";
        weekly.maxUsers = 50;
        weekly.curUsers = 3;
        weekly.services = {{"TCP:127.0.0.1:9000;", "room"}};
        testbed::conf::TestRoom other;
        // Above 2147483647, so an ID that passed through a signed 32-bit value would come out
        // negative. The application ID and the user limit below are the largest values of 16 and
        // 32 bits.
        other.roomID = 4000000000u;
        other.appID = 65535;
        other.name = "Other";
        other.maxUsers = 4294967295u;
        other.curUsers = 0;
        front.rooms = {weekly, other};
        // Set once for the whole server, not per room; both rooms are expected to carry this node
        // ID.
        front.roomNodeID = "node-7";
        front.isTopNode = 1;
    });
    LoopbackEntryWindow window;
    ASSERT_EQ(LogIn(window), (Heard{"result 0"}));
    // The recorded login result counts as final, so leaving it in would end the next wait at once,
    // before the rooms arrive.
    window.heard.clear();
    SelectRoomStateAdaptor select(&window);
    select.StartSelectRoom();
    ASSERT_TRUE(RunUntil([&] { return window.HasFinal(); }));
    EXPECT_EQ(window.heard, (Heard{"rooms 2"}));
    EXPECT_EQ(adaptor.getAppStep(), 2);
    // Has to stop the test on a mismatch, as the lines below index into the list.
    ASSERT_EQ(window.rooms.size(), 2);
    const RoomInfoObj& weekly = *window.rooms[0];
    EXPECT_EQ(weekly.dwRoomID, 101u);
    EXPECT_EQ(weekly.wRoomAppID, 31u);
    EXPECT_EQ(weekly.strRoomName, QString::fromUtf8("Weekly \xE4\xBC\x9A\xE8\xAD\xB0"));
    EXPECT_EQ(weekly.dwMaxUserCount, 50u);
    EXPECT_EQ(weekly.dwCurUserCount, 3u);
    EXPECT_EQ(weekly.strRoomNodeID, QStringLiteral("node-7"));
    EXPECT_EQ(weekly.bIsTopNode, 1);
    const RoomInfoObj& other = *window.rooms[1];
    EXPECT_EQ(other.dwRoomID, 4000000000u);
    EXPECT_EQ(other.wRoomAppID, 65535u);
    EXPECT_EQ(other.strRoomName, QStringLiteral("Other"));
    EXPECT_EQ(other.dwMaxUserCount, 4294967295u);
    EXPECT_EQ(other.dwCurUserCount, 0u);
    EXPECT_EQ(other.strRoomNodeID, QStringLiteral("node-7"));
    select.CancelSelectRoom();

    // An empty list arrives as an empty array.
    Serve(PresetInput(), [](testbed::conf::FrontBehaviour& front) { front.rooms.clear(); });
    window.heard.clear();
    // A room left in the window on purpose: the list can be empty afterwards only if the empty
    // answer really replaced it.
    window.rooms = {std::make_shared<RoomInfoObj>()};
    ASSERT_EQ(LogIn(window), (Heard{"result 0"}));
    window.heard.clear();
    select.StartSelectRoom();
    ASSERT_TRUE(RunUntil([&] { return window.HasFinal(); }));
    EXPECT_EQ(window.heard, (Heard{"rooms 0"}));
    EXPECT_TRUE(window.rooms.isEmpty());
}

TEST_F(EntryLoopbackTest, EveryUpdateResultWithItsVersionsAndAddresses)
{
    using Kind = testbed::conf::UpdateBehaviour::Kind;
    struct UpdateCase
    {
        const char* what;
        Kind kind;
        std::string newVersion, minVersion;
        Heard heard;
        QStringList urls; // what getDownloadUrl: gives afterwards
    };
    const QStringList kUrls{"https://dl.example/a", "https://dl.example/b"};
    // The checker keeps the addresses of its last answer: the refusal comes first.
    const UpdateCase cases[] = {
        {"refused", Kind::Refuse, "2.4", "2.0", {"update failed 2"}, {}},
        {"no update", Kind::Normal, "2.3.1.0", "2.0", {"no update"}, kUrls},
        {"optional", Kind::Normal, "2.4", "2.3.1", {"optional 2.4 https://dl.example/a https://dl.example/b"}, kUrls},
        {"forced", Kind::Normal, "3.0", "2.3.1.1", {"forced 3.0 https://dl.example/a https://dl.example/b"}, kUrls},
    };
    LoopbackRequestWindow prompts;
    // One adaptor serves the whole table, so what it remembers from one answer is still there in
    // the next round; the order of the rows matters.
    ClientUpdateAdaptor update(&prompts);
    for (const UpdateCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        testbed::conf::UpdateBehaviour behaviour;
        behaviour.kind = c.kind;
        behaviour.newVersion = c.newVersion;
        behaviour.minVersion = c.minVersion;
        behaviour.downloadUrls = {"https://dl.example/a", "https://dl.example/b"};
        login.SetUpdate(behaviour);
        auto loginParam = std::make_shared<LoginParamObj>();
        adaptor.getLoginParamFromCache(loginParam);
        auto network = std::make_shared<NetworkParamObj>();
        adaptor.getNetworkParamFromCache(network);
        prompts.heard.clear();
        ASSERT_TRUE(update.startUpdate(loginParam, network));
        ASSERT_TRUE(RunUntil([&] { return !prompts.heard.empty(); }));
        EXPECT_EQ(prompts.heard, c.heard);
        const bool answered = c.kind == Kind::Normal;
        // After a refusal both versions are empty. QString's comparison treats null and empty as
        // equal, so this does not say which of the two comes back.
        EXPECT_EQ(update.getLastVersion(), answered ? QString::fromStdString(c.newVersion) : QString());
        EXPECT_EQ(update.getMinVersion(), answered ? QString::fromStdString(c.minVersion) : QString());
        // The entry put in beforehand shows that getDownloadUrl replaces the list, also when it
        // has no addresses to give, rather than appending to it.
        QStringList urls{"stale"};
        update.getDownloadUrl(&urls);
        EXPECT_EQ(urls, c.urls);
        // Ends the round before startUpdate is called again on the same adaptor.
        update.stop();
    }

    // A login without a server address has nowhere to ask.
    auto typedNothing = std::make_shared<LoginParamObj>();
    typedNothing->bSetServerAddr = 1;
    prompts.heard.clear();
    // The start still answers true; the failure comes as a message, with code 1 where a refusal by
    // the server gave 2.
    ASSERT_TRUE(update.startUpdate(typedNothing, std::make_shared<NetworkParamObj>()));
    ASSERT_TRUE(RunUntil([&] { return !prompts.heard.empty(); }));
    EXPECT_EQ(prompts.heard, (Heard{"update failed 1"}));
    update.stop();
}

} // namespace
