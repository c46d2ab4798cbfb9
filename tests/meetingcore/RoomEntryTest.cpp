// The room entry end to end on loopback: the front server's user and room logins, the room
// session and the meeting login at the test room server, the room's data in the container, the
// fake components' logins, and what the application hears on the way.
#include "RoomEntryFixture.h"

#include "meetingcore/confctrl/actions/ConfMainAction.h"

namespace {

using namespace roomentry;

const Heard kFullEntrySteps = {"state 2", "state 2", "state 3", "state 4", "state 5",
                               "state 6", "state 7", "state 8"};

TEST_F(RoomEntryTest, FullEntryReportsEveryStepAndSendsTheMeetingLoginOfTheTable)
{
    LoginParam param;
    container.GetLoginInfoFromCache(param);
    param.strRoomPassword = "";
    container.SetLoginInfoToCache(param);
    SysParam sys;
    container.m_pConfConfig->ReadSysParam(sys);
    sys.wLanguage = 2;
    container.m_pConfConfig->WriteSysParam(sys);

    Enter(0);
    EXPECT_EQ(listener.States(), kFullEntrySteps);
    EXPECT_EQ(listener.Finals(), (Heard{"result 0"}));
    EXPECT_EQ(action()->GetLoginModuleCount(), 0);

    const std::vector<testbed::room::RoomRequest> logins = RoomLogins();
    ASSERT_EQ(logins.size(), 1u);
    const testbed::room::RoomRequest& sent = logins[0];
    const std::vector<std::pair<const char*, std::string>> table = {
        {"ClientType", "3"},
        {"TerminalType", "1"},
        {"RoomSrvNodeID", preset.grant.roomSrvNodeID},
        {"RoomID", std::to_string(kRoomID)},
        {"UserID", std::to_string(kRoomUserID)},
        {"UserName", "alice"},
        {"UserType", "1"},
        {"Token", preset.grant.token},
        {"VerifyMode", "1"},
        {"RoomPassword", ""},
        {"LanCode", "2"},
        {"Capability/Mode", "2"},
    };
    for (const auto& [path, value] : table)
        EXPECT_EQ(sent.Value(path).value_or("<absent>"), value) << path;

    // The front server saw the user login and one room login for the room, and no room logout.
    const testbed::conf::LoginServerLog front = login.Log();
    ASSERT_EQ(front.roomLogins.size(), 1u);
    EXPECT_EQ(front.roomLogins[0].roomID.value_or(0), kRoomID);
    EXPECT_EQ(front.roomLogins[0].roomAppID.value_or(0), kRoomApp);
    EXPECT_TRUE(front.roomLogouts.empty());
    // The front session is closed once the room server is known.
    EXPECT_EQ(container.GetLoginSessionID(), 0);
    EXPECT_NE(container.GetMainSessionID(), 0);
}

TEST_F(RoomEntryTest, TheLocalUserRecordFollowsItsTable)
{
    Enter(0);
    ASSERT_EQ(listener.Finals(), (Heard{"result 0"}));
    RoomUserInfo local;
    ASSERT_TRUE(container.m_userManager.GetLocalUser(local));
    EXPECT_EQ(local.dwUserID, kRoomUserID);
    EXPECT_EQ(container.m_userManager.GetLocalUserID(), kRoomUserID);
    EXPECT_EQ(local.bUserState, 0);
    EXPECT_EQ(local.bUserRight, 2);   // from the reply's record
    EXPECT_EQ(local.bSex, 1);
    EXPECT_EQ(local.strTel, "555-1");
    EXPECT_EQ(local.strNodeID, "room-node-1");
    EXPECT_EQ(local.TerminalType, 1); // the product's
    EXPECT_EQ(local.bUserType, 1);
    EXPECT_EQ(local.strUserName, "alice");
    EXPECT_EQ(local.strNickName, "Alice A.");
    EXPECT_EQ(local.audioChannel.nOperation, 1);
    EXPECT_EQ(local.audioChannel.bHasAudio, 1);
    EXPECT_EQ(local.bEnableChat, 1);
    EXPECT_EQ(local.bEnableWaterMark, 1);
    EXPECT_EQ(local.bDataState, 0);
    EXPECT_EQ(local.dwPrivateTalkDstUserID, 0u);
    // One camera: one channel named after it.
    VideoChannel camera;
    ASSERT_TRUE(local.vclMgr.GetChannel(0, camera));
    EXPECT_EQ(camera.nOperation, 1);
    EXPECT_EQ(camera.strName, "Cam A");
    EXPECT_EQ(local.vclMgr.GetChannelCount(), 1u);

    // The room's data was taken over; the right stays the front server's.
    EXPECT_EQ(container.m_curRoomInfo.strRoomName, "Weekly");
    EXPECT_EQ(container.m_curRoomInfo.bEnableRecord, 1);
    EXPECT_EQ(container.m_curRoomInfo.strToken, preset.grant.token);
    EXPECT_EQ(container.m_roomConfig.dwVideoWidth, 640u);
    EXPECT_EQ(container.m_serverInfo.AVServer.wAppID, 31);
    EXPECT_EQ(container.m_serverInfo.FilesServer.strAddr, "TCP:127.0.0.1:4004;");
}

TEST_F(RoomEntryTest, GuestEntryUsesTheNickNameAndTheDisplayName)
{
    LoginAtFront(); // the front server knows no guests
    LoginParam param;
    container.GetLoginInfoFromCache(param);
    param.bLoginWithUnRegister = 1;
    param.strLastNickName = "Guest G.";
    container.SetLoginInfoToCache(param);
    Enter(1);
    ASSERT_EQ(listener.Finals(), (Heard{"result 0"}));
    const testbed::room::RoomRequest sent = RoomLogins().at(0);
    EXPECT_EQ(sent.Value("UserName").value_or(""), "Guest G.");
    EXPECT_EQ(sent.Value("UserType").value_or(""), "0");
    RoomUserInfo local;
    ASSERT_TRUE(container.m_userManager.GetLocalUser(local));
    EXPECT_EQ(local.bUserType, 0);
    EXPECT_EQ(local.strUserName, "Alice A.");
}

TEST_F(RoomEntryTest, ModuleLoginsAreCountedAndSuccessIsToldOnce)
{
    Enter(0);
    ASSERT_EQ(listener.Finals(), (Heard{"result 0"}));
    // Both logins were started with the room's blocks.
    EXPECT_FALSE(CallsOf({"MultiAVMP.Login"}).empty());
    EXPECT_FALSE(CallsOf({"FileManager2.Login("}).empty());
    // A late media result (the media session closing) drives the count below zero; nobody hears it.
    action()->OnAVMPLoginResult(0x1001);
    DefaultMainLoop().Pump();
    EXPECT_EQ(action()->GetLoginModuleCount(), -1);
    EXPECT_EQ(listener.Finals(), (Heard{"result 0"}));
}

TEST_F(RoomEntryTest, ARepeatedMeetingLoginReplyIsNotTakenAgain)
{
    Enter(0);
    ASSERT_EQ(listener.Finals(), (Heard{"result 0"}));
    IMultiAVMP* media = container.m_pMultiAVMP;
    const size_t calls = components.log.Calls().size();
    const Heard heard = listener.heard;
    RoomUserInfo other;
    other.strNickName = "Mallory";
    action()->OnLoginRep(0, {}, {}, RoomInfo{}, RoomConfig{}, other, VideoParam{}, LoginServerInfo{});
    action()->OnLoginRep(8480, {}, {}, RoomInfo{}, RoomConfig{}, other, VideoParam{}, LoginServerInfo{});
    DefaultMainLoop().Pump();
    EXPECT_EQ(listener.heard, heard);
    EXPECT_EQ(container.m_pMultiAVMP, media);
    EXPECT_EQ(components.log.Calls().size(), calls);
    EXPECT_NE(container.GetMainSessionID(), 0);
    EXPECT_EQ(container.m_curRoomInfo.strRoomName, "Weekly");
}

TEST_F(RoomEntryTest, FrontServerRepliesAfterTheFrontSessionClosedDoNotStartTheEntryOver)
{
    Enter(0);
    ASSERT_EQ(listener.Finals(), (Heard{"result 0"}));
    IMultiAVMP* media = container.m_pMultiAVMP;
    const uint16_t session = container.GetMainSessionID();
    const size_t calls = components.log.Calls().size();
    const Heard heard = listener.heard;
    // What a room server may send on the room session, where only the front server's session
    // carried these: a room grant naming other room servers, and a user login, accepted and
    // refused.
    RoomInfo grant;
    grant.dwRoomID = kRoomID;
    grant.lsService = {RoomServiceInfo{"TCP:127.0.0.1:1;", "room"}};
    action()->OnFrontRoomLoginRep(0, grant);
    action()->OnFrontUserLoginRep(0, FrontUserLoginInfo{kFrontUserID, "node-alice"});
    action()->OnFrontUserLoginRep(8201, FrontUserLoginInfo{});
    DefaultMainLoop().Pump();
    EXPECT_EQ(listener.heard, heard);
    EXPECT_EQ(container.m_pMultiAVMP, media);
    EXPECT_EQ(container.GetMainSessionID(), session);
    EXPECT_EQ(components.log.Calls().size(), calls);
    EXPECT_EQ(container.m_curRoomInfo.strRoomName, "Weekly");
}

TEST_F(RoomEntryTest, WithoutModuleLoginsSuccessFollowsTheDevices)
{
    components.settings.failCreate = {"MultiAVMP", "FileManager"};
    Enter(0);
    EXPECT_EQ(listener.States(), kFullEntrySteps);
    EXPECT_EQ(listener.Finals(), (Heard{"result 0"}));
    EXPECT_EQ(action()->GetLoginModuleCount(), 0);
}

TEST_F(RoomEntryTest, AFailedModuleLoginDoesNotStopTheEntry)
{
    components.settings.avmpLoginReport = 0;
    AnswerFileLogins(4101);
    Enter(0);
    EXPECT_EQ(listener.Finals(), (Heard{"result 0"}));
    // The refused file login logs the file manager out again, after its login.
    const std::vector<std::string> files = CallsOf({"FileManager2.Log"});
    ASSERT_GE(files.size(), 2u);
    EXPECT_TRUE(files[files.size() - 2].starts_with("FileManager2.Login("));
    EXPECT_EQ(files.back(), "FileManager2.Logout()");
}

TEST_F(RoomEntryTest, EntryAfterTheRoomSelectionSkipsTheUserLogin)
{
    LoginAtFront();
    const size_t userLogins = login.Log().logins.size();
    const uint16_t frontSession = container.GetLoginSessionID();
    ASSERT_NE(frontSession, 0);
    // A session-created event for the front session in this mode changes nothing.
    action()->SetMode(1);
    action()->OnSessionCreated(frontSession);

    Enter(1);
    EXPECT_EQ(listener.States(), (Heard{"state 2", "state 3", "state 4", "state 5", "state 6", "state 7", "state 8"}));
    EXPECT_EQ(listener.Finals(), (Heard{"result 0"}));
    EXPECT_EQ(login.Log().logins.size(), userLogins);
    EXPECT_EQ(login.Log().roomLogins.size(), 1u);
    EXPECT_EQ(RoomLogins().size(), 1u);
}

// A full entry and the entry after "update later" open a front session of their own; one still
// open from the login is not closed under the user (no logout was sent for it): the front
// server still serves it after the entry.
class FrontSessionOfTheLoginTest : public RoomEntryTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(FrontSessionOfTheLoginTest, StaysOpenThroughAnEntryOnItsOwnSession)
{
    LoginAtFront();
    const uint16_t loginSession = container.GetLoginSessionID();
    ASSERT_NE(loginSession, 0);

    if (std::string(GetParam()) == "update later")
        startup()->StartupMeetingRoomWhenUpdateLater();
    else
        startup()->StartupMeetingRoom();
    ASSERT_TRUE(PumpUntil([&] { return listener.HasFinal(); })) << ::testing::PrintToString(listener.heard);
    EXPECT_EQ(listener.Finals(), (Heard{"result 0"}));
    EXPECT_EQ(listener.States(), kFullEntrySteps);
    EXPECT_EQ(login.Log().logins.size(), 2u) << "the entry logged in again on its own session";

    SESSION_INFO info{};
    EXPECT_EQ(container.m_pSessionManager->GetSessionInfo(loginSession, &info), S_OK);
    // The front server still answers on the login's session: a room list asked there arrives.
    container.m_confMsgProcessor.SetSessionID(loginSession);
    container.m_confMsgProcessor.WriteFrontRoomListReq(1);
    EXPECT_TRUE(login.WaitFor([](const testbed::conf::LoginServerLog& log) { return log.roomListRequests > 0; }));
    EXPECT_EQ(login.Log().logouts, 0u);
}

INSTANTIATE_TEST_SUITE_P(Entries, FrontSessionOfTheLoginTest, ::testing::Values("full entry", "update later"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "full entry" ? "FullEntry" : "UpdateLater";
                         });

TEST(RoomServerAddresses, EachAddressEndsInOneSeparator)
{
    struct Row
    {
        std::list<RoomServiceInfo> services;
        std::string link;
    };
    const std::vector<Row> rows = {
        {{}, ""},
        {{{"TCP:10.0.0.1:1089", "a"}}, "TCP:10.0.0.1:1089;"},
        {{{"TCP:10.0.0.1:1089;", "a"}}, "TCP:10.0.0.1:1089;"},
        {{{"TCP:10.0.0.1:1089", "a"}, {"UDP:10.0.0.2:1089;", "b"}, {"TCP:10.0.0.3:80", "c"}},
         "TCP:10.0.0.1:1089;UDP:10.0.0.2:1089;TCP:10.0.0.3:80;"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(JoinRoomServerAddresses(row.services), row.link);
}

} // namespace

namespace {

using namespace roomentry;

// The meeting window: the calls it hears, in order.
struct WindowListener : MainRoomConfStateCallback
{
    Heard heard;
    void OnSetRoomLock(uint8_t lock) override { heard.push_back("lock " + std::to_string(lock)); }
    void OnRoomEnableChat(int8_t on) override { heard.push_back("chat " + std::to_string(on)); }
    void OnRoomEnableP2PChat(int8_t on) override { heard.push_back("p2p " + std::to_string(on)); }
    void OnRoomEnablePubChat(int8_t on) override { heard.push_back("pub " + std::to_string(on)); }
    void OnRoomEnableSendFile(int8_t on) override { heard.push_back("sendfile " + std::to_string(on)); }
    void OnRoomEnableSaveWB(int8_t on) override { heard.push_back("savewb " + std::to_string(on)); }
    void OnRoomReservePresenterVideo(int8_t on) override { heard.push_back("presenter " + std::to_string(on)); }
    void OnRoomStarted() override { heard.push_back("started"); }
    void OnRoomExit() override { heard.push_back("exit"); }
};

class RoomMeetingTest : public RoomEntryTest
{
protected:
    // Enters the room and starts the meeting with the window listening.
    void StartMeeting()
    {
        Enter(0);
        ASSERT_EQ(listener.Finals(), (Heard{"result 0"}));
        startup()->StartupSuccess();
        main()->SetUICallback(&window);
        main()->StartMeetingRoom();
        ASSERT_TRUE(PumpUntil([&] { return !window.heard.empty() && window.heard.back() == "started"; }));
    }
    void TearDown() override
    {
        main()->SetUICallback(nullptr);
        RoomEntryTest::TearDown();
    }
    WindowListener window;
};

TEST_F(RoomMeetingTest, StartingTheMeetingTellsTheRoomAndReplaysTheSwitches)
{
    StartMeeting();
    ASSERT_TRUE(room.WaitFor([](const testbed::room::RoomServerLog& log) { return log.Has(6508); }));
    const testbed::room::RoomServerLog log = room.Log();
    std::vector<uint16_t> after;
    for (const testbed::room::RoomRequest& request : log.requests)
        if (request.id != 6501)
            after.push_back(request.id);
    // Ready, no departments known, then the local devices again.
    EXPECT_EQ(after, (std::vector<uint16_t>{6517, 6528, 6508}));
    // The preset's room: chat on, files on, no saving, no reserved video, unlocked.
    EXPECT_EQ(window.heard, (Heard{"sendfile 1", "savewb 0", "presenter 0", "started"}));
    auto* action = static_cast<CConfMainAction*>(main()->GetMainAction());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(GetSessionEventProcessor(container.GetSessionProcessorMap(), 6)->GetEventCallback(), action);
    EXPECT_TRUE(action->HasModuleReceiver());
}

TEST_F(RoomMeetingTest, LeavingTheMeetingLogsOutClosesTheSessionAndReleasesTheComponents)
{
    StartMeeting();
    components.log.Clear();
    main()->ExitMeetingRoom();
    ASSERT_TRUE(room.WaitFor([](const testbed::room::RoomServerLog& log) { return log.Has(6505); }));
    EXPECT_EQ(container.GetMainSessionID(), 0);
    EXPECT_TRUE(room.WaitFor([](const testbed::room::RoomServerLog& log) { return log.sessionsClosed >= 1; }));
    EXPECT_EQ(room.Log().ended, (std::vector<uint32_t>{kRoomUserID}));
    EXPECT_EQ(main()->GetMainAction(), nullptr);
    // The media processor logs out first; the components go in the container's order, the audio
    // device before the media processor that reads it.
    const std::vector<std::string> released = CallsOf({"MultiAVMP.Logout", "MultiAVMP.Released", "AudioDevice.Released",
                                                       "VideoDevice1.Released", "FileManager2.Released",
                                                       "MultiWhiteBoard.Released"});
    EXPECT_EQ(released, (std::vector<std::string>{"MultiAVMP.Logout()", "AudioDevice.Released", "MultiAVMP.Logout()",
                                                  "MultiAVMP.Released", "VideoDevice1.Released",
                                                  "FileManager2.Released", "MultiWhiteBoard.Released"}));
}

} // namespace

namespace {

using namespace roomentry;

// The product's own components in place of the fakes: the room advertises no media, whiteboard
// or file server to log in to. The file manager is made all the same; its login simply fails.
class PlaceholderEntryTest : public RoomEntryTest
{
protected:
    PlaceholderEntryTest() { useFakes = false; }
};

TEST_F(PlaceholderEntryTest, TheEntryCompletesWithoutTheMissingComponents)
{
    Enter(0);
    EXPECT_EQ(listener.Finals(), (Heard{"result 0"}));
    EXPECT_EQ(action()->GetLoginModuleCount(), 0);
    EXPECT_NE(container.m_pFileManager, nullptr);
    EXPECT_EQ(RoomLogins().size(), 1u);
    EXPECT_TRUE(components.log.Calls().empty());
}

} // namespace
