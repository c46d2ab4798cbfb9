// The room switches end to end: a client in the test room server's meeting is sent into a group
// room that the same server hosts, switches into it with the container's preparation and the
// switch state, works there, and is called back to the main room. The group rooms are created
// and filled with the server's own operations in place of a chair.
#include "RoomEntryFixture.h"

#include "ConfLoginFixture.h"

#include "meetingcore/confctrl/actions/ConfMainAction.h"
#include "testbed/conf/ConfWire.h"

namespace {

using namespace roomentry;
using testbed::conf::Command;
using testbed::room::GroupLoginBehaviour;
using testbed::room::kRightChair;
using testbed::room::ParticipantRecord;
using testbed::room::RoomServerLog;

constexpr uint32_t kSwitchChair = 4242;
constexpr uint32_t kMainRoomPeer = 9100;

// What the application's switch adaptor hears, in order.
template <typename Base>
struct SwitchListener : Base
{
    Heard heard;
    void OnActionResult(int result) override { heard.push_back("result " + std::to_string(result)); }
    void OnSessionClosed() override { heard.push_back("closed"); }
    void OnSessionCreateFailed() override { heard.push_back("create failed"); }
    void OnState(int step) override { heard.push_back("state " + std::to_string(step)); }
    bool InputRoomPassword() override
    {
        heard.push_back("password?");
        return true;
    }
    void OnSwitch() override { heard.push_back("OnSwitch"); }
    void OnCancelSwitch() override { heard.push_back("OnCancelSwitch"); }
    void OnSwitchSuccess() override { heard.push_back("OnSwitchSuccess"); }
    bool HasFinal() const
    {
        return std::any_of(heard.begin(), heard.end(), [](const std::string& h) {
            return h.starts_with("result ") || h == "closed" || h == "create failed" || h == "password?";
        });
    }
    Heard Without(const char* prefix) const
    {
        Heard out;
        for (const std::string& h : heard)
            if (!h.starts_with(prefix))
                out.push_back(h);
        return out;
    }
};

class RoomSwitchLoopbackTest : public RoomEntryTest
{
protected:
    void SetUp() override
    {
        RoomEntryTest::SetUp();
        room.Groups().SetServices(
            {{"AVServer", testbed::room::Values{{"AppID", "32"}, {"CheckCode", "2222"}, {"Addr", "TCP:127.0.0.1:4100;"}}}});
        groupState()->SetUICallback(&toGroup);
        mainState()->SetUICallback(&toMain);
    }
    void TearDown() override
    {
        groupState()->SetUICallback(nullptr);
        mainState()->SetUICallback(nullptr);
        main()->SetUICallback(nullptr);
        RoomEntryTest::TearDown();
    }

    SwitchGroupConfState* groupState()
    {
        return static_cast<SwitchGroupConfState*>(container.GetStateController()->GetState(8));
    }
    SwitchMainConfState* mainState()
    {
        return static_cast<SwitchMainConfState*>(container.GetStateController()->GetState(9));
    }

    // In the main room's meeting, with a second participant the main room listed.
    void StartMeeting()
    {
        Enter(0);
        ASSERT_EQ(listener.Finals(), (Heard{"result 0"}));
        startup()->StartupSuccess();
        main()->SetUICallback(&window);
        main()->StartMeetingRoom();
        ASSERT_TRUE(room.WaitFor([](const RoomServerLog& log) { return log.Has(6517); }));
        mainSession = room.Log().Of(6501).back().session;
        clientMainSession = container.m_wMainSessionID;

        Command users(6602);
        tinyxml2::XMLElement* user = users.Group("User");
        for (auto [name, value] : {std::pair{"UserID", std::to_string(kMainRoomPeer)}, {"Right", "2"}, {"UserLevel", "1"},
                                   {"Name", "bob"}, {"DisplayName", "Bob"}, {"DataState", "0"}, {"VNCState", "0"}})
            Command::AddTo(user, name, value);
        ASSERT_EQ(room.Push(kRoomUserID, users.Pack()), 1u);
        ASSERT_TRUE(PumpUntil([&] { return HasUser(kMainRoomPeer); }));
    }
    bool HasUser(uint32_t id)
    {
        RoomUserInfo user;
        return container.m_userManager.GetUser(id, user);
    }
    // A group room made by the server and the local user sent into it; the client learns it.
    uint32_t SendIntoGroupRoom()
    {
        testbed::room::GroupRoomSpec spec;
        spec.theme = "Breakout";
        const std::vector<uint32_t> ids = room.Groups().Create(kSwitchChair, {spec});
        EXPECT_EQ(ids.size(), 1u);
        const uint32_t id = ids.empty() ? 0 : ids.front();
        EXPECT_EQ(room.Groups().SendInto(kSwitchChair, id, {{kRoomUserID, 2}}), 1u);
        EXPECT_TRUE(PumpUntil([&] {
            GroupRoomInfo info;
            return container.GetGroupRoomInfo(id, info) && !info.strToken.empty();
        }));
        return id;
    }
    void SwitchIntoGroup(uint32_t id)
    {
        ASSERT_TRUE(container.ReadySwitchGroupRoom(id));
        groupState()->Switch();
        ASSERT_TRUE(PumpUntil([&] { return toGroup.HasFinal(); })) << ::testing::PrintToString(toGroup.heard);
    }
    // The group room's meeting after a switch that succeeded.
    void WorkInGroup(uint32_t id)
    {
        SwitchIntoGroup(id);
        ASSERT_EQ(toGroup.Without("state ").back(), "result 0");
        groupState()->SwitchSuccess();
        main()->StartMeetingRoom();
        ASSERT_TRUE(room.WaitFor([&](const RoomServerLog& log) {
            return !log.Of(6501).empty() && log.Of(6501).back().session != mainSession && RequestOn(log, 6517, log.Of(6501).back().session);
        }));
        groupSession = room.Log().Of(6501).back().session;
    }
    static bool RequestOn(const RoomServerLog& log, uint16_t id, uint16_t session)
    {
        for (const testbed::room::RoomRequest& request : log.Of(id))
            if (request.session == session)
                return true;
        return false;
    }
    static size_t CountOn(const RoomServerLog& log, uint16_t id, uint16_t session)
    {
        size_t count = 0;
        for (const testbed::room::RoomRequest& request : log.Of(id))
            count += request.session == session ? 1 : 0;
        return count;
    }

    struct Window : MainRoomConfStateCallback
    {
        void OnSetRoomLock(uint8_t lock) override { heard.push_back("lock " + std::to_string(lock)); }
        void OnUserAudioState(uint32_t user, uint8_t, uint8_t state) override
        {
            heard.push_back("audio " + std::to_string(user) + "," + std::to_string(state));
        }
        void OnUserEnterMainRoomRep(uint32_t src) override { heard.push_back("back " + std::to_string(src)); }
        void OnGroupRoomList(const std::list<GroupRoomInfo>& rooms) override
        {
            for (const GroupRoomInfo& room : rooms)
                heard.push_back("group " + room.strTheme);
        }
        void OnEnterGroupRoomRep(uint32_t src, const GroupRoomInfo& room, uint8_t right) override
        {
            heard.push_back("sent in by " + std::to_string(src) + " as " + std::to_string(right) + " to " +
                            room.strTheme);
        }
        void OnCloseGroupRoom(const std::list<uint32_t>& rooms) override
        {
            heard.push_back("closed " + std::to_string(rooms.size()));
        }
        bool Heard(const std::string& what) const
        {
            return std::find(heard.begin(), heard.end(), what) != heard.end();
        }
        roomentry::Heard heard;
    } window;
    SwitchListener<SwitchGroupConfStateCallback> toGroup;
    SwitchListener<SwitchMainConfStateCallback> toMain;
    uint16_t mainSession = 0;       // the server's ids
    uint16_t clientMainSession = 0; // the client's id of the main room's session
    uint16_t groupSession = 0;
};

TEST_F(RoomSwitchLoopbackTest, IntoAGroupRoomAndWorkingThereWhileTheMainSessionStaysOpen)
{
    StartMeeting();
    const uint32_t id = SendIntoGroupRoom();
    const std::string token = room.Groups().Room(id)->token;
    components.log.Clear();

    SwitchIntoGroup(id);
    // The room server's progress (6617) shows as step 4, as in the room entry.
    EXPECT_EQ(toGroup.Without("On"), (Heard{"state 2", "state 9", "state 4", "result 0"}));
    // The server logs a request once it has answered it: the answer can arrive first.
    ASSERT_TRUE(room.WaitFor([](const RoomServerLog& l) { return l.Of(6501).size() >= 2 && !l.Of(6509).empty(); }));
    const RoomServerLog log = room.Log();
    // The main room heard the group state on the main session; the group login came on a new one.
    ASSERT_FALSE(log.Of(6509).empty());
    EXPECT_EQ(log.Of(6509).back().session, mainSession);
    EXPECT_EQ(log.Of(6509).back().Value("GroupState"), "2");
    ASSERT_EQ(log.Of(6501).size(), 2u);
    EXPECT_NE(log.Of(6501).back().session, mainSession);
    EXPECT_EQ(log.Of(6501).back().Value("Token"), token);
    EXPECT_EQ(log.Of(6501).back().Value("RoomID"), std::to_string(id));
    EXPECT_EQ(room.Groups().Log().admitted, (std::vector<std::pair<uint32_t, uint32_t>>{{id, kRoomUserID}}));
    // The media processor went over to the group room's media server.
    const std::vector<std::string> media = CallsOf({"MultiAVMP.Logout", "MultiAVMP.Login"});
    ASSERT_EQ(media.size(), 2u);
    EXPECT_EQ(media[0], "MultiAVMP.Logout()");
    EXPECT_EQ(media[1], R"(MultiAVMP.Login(0,9001,2222,32,"TCP:127.0.0.1:4100;",ptr))");
    EXPECT_EQ(container.m_curRoomInfo.strRoomName, "Breakout");

    groupState()->SwitchSuccess();
    ASSERT_TRUE(PumpUntil([&] { return toGroup.heard.back() == "OnSwitchSuccess"; }));
    main()->StartMeetingRoom();
    ASSERT_TRUE(room.WaitFor([&](const RoomServerLog& l) { return RequestOn(l, 6517, l.Of(6501).back().session); }));
    // Requests go to the group room, its pushes reach the window; the main session stays open.
    main()->GetMainAction()->UserGroupState(kRoomUserID, 2);
    const uint16_t group = room.Log().Of(6501).back().session;
    ASSERT_TRUE(room.WaitFor([&](const RoomServerLog& l) { return CountOn(l, 6509, group) == 1; }));
    ASSERT_EQ(room.Groups().Push(id, kRoomUserID, Command(6610).Add("Lock", 1).Pack()), 1u);
    ASSERT_TRUE(PumpUntil([&] { return window.Heard("lock 1"); }));
    EXPECT_EQ(container.m_curRoomInfo.bRoomLock, 1);
    EXPECT_EQ(room.Participants().count(mainSession), 1u);
    EXPECT_EQ(container.m_wMainRoomSessionID, clientMainSession);
    EXPECT_TRUE(HasUser(kRoomUserID));
    EXPECT_FALSE(HasUser(kMainRoomPeer));
}

TEST_F(RoomSwitchLoopbackTest, BackToTheMainRoomAfterTheCallTakesTheMainSessionAndItsParticipantsBack)
{
    StartMeeting();
    const uint32_t id = SendIntoGroupRoom();
    WorkInGroup(id);

    ASSERT_EQ(room.Groups().CallBack(kSwitchChair, {kRoomUserID}), 1u);
    ASSERT_TRUE(PumpUntil([&] { return window.Heard("back 4242"); }));
    ASSERT_TRUE(container.ReadySwitchMainRoom());
    components.log.Clear();
    mainState()->Switch();
    ASSERT_TRUE(PumpUntil([&] { return toMain.HasFinal(); }));
    EXPECT_EQ(toMain.Without("On"), (Heard{"state 10", "result 0"}));
    EXPECT_EQ(CallsOf({"MultiAVMP.Login"}), (std::vector<std::string>{R"(MultiAVMP.Login(0,9001,)" +
                                                                       std::to_string(preset.checkCodes.at("AVServer")) +
                                                                       R"(,31,"TCP:127.0.0.1:4000;",ptr))"}));
    mainState()->SwitchSuccess();
    main()->StartMeetingRoom();

    // Requests reach the main room on its own session again.
    ASSERT_TRUE(room.WaitFor([&](const RoomServerLog& l) { return CountOn(l, 6517, mainSession) == 2; }));
    EXPECT_EQ(container.m_wMainSessionID, clientMainSession);
    EXPECT_EQ(container.m_wMainRoomSessionID, 0);
    EXPECT_TRUE(room.WaitFor([&](const RoomServerLog& l) { return l.sessionsClosed >= 1; }));
    EXPECT_TRUE(room.Groups().Members().empty());
    // The server echoes the client's channel announcement; a request made after it is handled
    // once that echo has left, so the push below cannot be overtaken by it.
    ASSERT_TRUE(room.WaitFor([&](const RoomServerLog& l) { return CountOn(l, 6508, mainSession) == 2; }));
    container.m_confMsgProcessor.WriteCmd6528();
    ASSERT_TRUE(room.WaitFor([&](const RoomServerLog& l) { return CountOn(l, 6528, mainSession) == 3; }));
    // The main room's pushes reach the window, and its participants are there.
    Command audio(6609);
    audio.Add("UserID", kRoomUserID);
    tinyxml2::XMLElement* state = audio.Group("Audio");
    Command::AddTo(state, "ID", "0");
    Command::AddTo(state, "State", "2");
    ASSERT_EQ(room.Push(kRoomUserID, audio.Pack()), 1u);
    ASSERT_TRUE(PumpUntil([&] { return window.Heard("audio 9001,2"); }));
    EXPECT_TRUE(HasUser(kMainRoomPeer));
    RoomUserInfo local;
    ASSERT_TRUE(container.m_userManager.GetLocalUser(local));
    EXPECT_EQ(local.dwUserID, kRoomUserID);
    EXPECT_EQ(local.audioChannel.bState, 2);
}

TEST_F(RoomSwitchLoopbackTest, TheChairsGroupRoomRequestsComeBackAsPushes)
{
    ParticipantRecord chair;
    chair.userID = kRoomUserID;
    chair.right = kRightChair;
    room.SetParticipant(chair);
    StartMeeting();
    IConfMainAction* action = main()->GetMainAction();
    GroupRoomInfo wanted;
    wanted.strTheme = "Breakout";
    wanted.mapUser[kRoomUserID] = GroupRoomUser{kRoomUserID, 2};
    action->CreateGroupRoom({wanted});
    ASSERT_TRUE(PumpUntil([&] { return window.Heard("group Breakout"); }));
    ASSERT_EQ(container.m_lstGroupRoom.size(), 1u);
    const uint32_t id = container.m_lstGroupRoom.front().dwRoomID;

    action->EnterGroupRoomReq(id, {{kRoomUserID, GroupRoomUser{kRoomUserID, 2}}});
    ASSERT_TRUE(PumpUntil([&] { return window.Heard("sent in by 9001 as 2 to Breakout"); }));
    GroupRoomInfo known;
    ASSERT_TRUE(container.GetGroupRoomInfo(id, known));
    EXPECT_EQ(known.strToken, room.Groups().Room(id)->token);
    EXPECT_EQ(known.strSrvAddr, room.AddressLink());

    action->EnterMainRoomReq({kRoomUserID});
    ASSERT_TRUE(PumpUntil([&] { return window.Heard("back 9001"); }));
    action->CloseGroupRoom({id}, container.m_wMainSessionID);
    ASSERT_TRUE(PumpUntil([&] { return window.Heard("closed 1"); }));
    EXPECT_TRUE(container.m_lstGroupRoom.empty());
    EXPECT_EQ(room.Groups().Log().refused, 0u);
}

TEST_F(RoomSwitchLoopbackTest, ExitRoomFromAGroupRoomLogsOutOfBothSessionsAndClosesThem)
{
    StartMeeting();
    WorkInGroup(SendIntoGroupRoom());
    main()->ExitMeetingRoom();
    ASSERT_TRUE(room.WaitFor([](const RoomServerLog& log) { return log.sessionsClosed >= 2; }));
    const RoomServerLog log = room.Log();
    EXPECT_EQ(CountOn(log, 6505, groupSession), 1u);
    EXPECT_EQ(CountOn(log, 6505, mainSession), 1u);
    EXPECT_EQ(log.ended, (std::vector<uint32_t>{kRoomUserID}));
    EXPECT_EQ(room.Groups().Log().ended.size(), 1u);
    EXPECT_EQ(container.m_wMainSessionID, 0);
    EXPECT_EQ(container.m_wMainRoomSessionID, 0);
}

} // namespace

namespace {

// One row of the switch's failure table: what the test changes, what the adaptor hears.
struct SwitchFailureRow
{
    const char* name;
    std::function<void(RoomSwitchLoopbackTest&)> beforeSend; // before the user is sent in
    bool dropServers;                                        // the group room's servers emptied after the preparation
    Heard heard;                                             // without the OnSwitch… calls
};

class RoomSwitchFailureTest : public RoomSwitchLoopbackTest,
                              public ::testing::WithParamInterface<SwitchFailureRow>
{
public:
    testbed::room::GroupRooms& Groups() { return room.Groups(); }
    void FastConnects() { UseFastConnects(); }
};

TEST_P(RoomSwitchFailureTest, GroupSwitchFailsAsTheTableSaysAndTheMainRoomStaysParked)
{
    const SwitchFailureRow& row = GetParam();
    StartMeeting();
    if (row.beforeSend)
        row.beforeSend(*this);
    const uint32_t id = SendIntoGroupRoom();
    ASSERT_TRUE(container.ReadySwitchGroupRoom(id));
    if (row.dropServers)
        container.m_curRoomInfo.lsService.clear();
    groupState()->Switch();
    ASSERT_TRUE(PumpUntil([&] { return toGroup.HasFinal(); })) << ::testing::PrintToString(toGroup.heard);
    EXPECT_EQ(toGroup.Without("On"), row.heard);
    // Nothing else: the main room's session and participation stay.
    EXPECT_EQ(container.m_wMainRoomSessionID, clientMainSession);
    EXPECT_EQ(room.Participants().count(mainSession), 1u);
    EXPECT_TRUE(room.Groups().Members().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RoomSwitchFailureTest,
    ::testing::
        Values(SwitchFailureRow{"SessionRefused",
                                [](RoomSwitchLoopbackTest& t)
                                {
                                    auto& test = static_cast<RoomSwitchFailureTest&>(t);
                                    test.FastConnects();
                                    test.Groups().SetServerAddress(
                                        "TCP:127.0.0.1:" + std::to_string(conflogin::ClosedPort()) +
                                        ";");
                                },
                                false, Heard{"state 2", "state 9", "create failed"}},
               SwitchFailureRow{
                   "SessionClosed",
                   [](RoomSwitchLoopbackTest& t)
                   {
                       static_cast<RoomSwitchFailureTest&>(t).Groups().SetLogin(
                           GroupLoginBehaviour{GroupLoginBehaviour::Login::Close, 0});
                   },
                   false, Heard{"state 2", "state 9", "state 4", "closed"}},
               SwitchFailureRow{"NoServerListed", nullptr, true, Heard{"create failed", "state 9"}},
               SwitchFailureRow{
                   "LoginRefused",
                   [](RoomSwitchLoopbackTest& t)
                   {
                       static_cast<RoomSwitchFailureTest&>(t).Groups().SetLogin(
                           GroupLoginBehaviour{GroupLoginBehaviour::Login::Refuse, 8480});
                   },
                   false, Heard{"state 2", "state 9", "state 4", "result 8480"}},
               SwitchFailureRow{
                   "RoomPassword",
                   [](RoomSwitchLoopbackTest& t)
                   {
                       static_cast<RoomSwitchFailureTest&>(t).Groups().SetLogin(
                           GroupLoginBehaviour{GroupLoginBehaviour::Login::Refuse, 8457});
                   },
                   false, Heard{"state 2", "state 9", "state 4", "password?"}}),
    [](const ::testing::TestParamInfo<SwitchFailureRow>& info)
    { return std::string(info.param.name); });

TEST_F(RoomSwitchLoopbackTest, CancellingTheGroupSwitchOnlyStopsListening)
{
    StartMeeting();
    const uint32_t id = SendIntoGroupRoom();
    ASSERT_TRUE(container.ReadySwitchGroupRoom(id));
    groupState()->Switch();
    groupState()->CancelSwitch();
    ASSERT_TRUE(PumpUntil([&] { return toGroup.heard.back() == "OnCancelSwitch"; }));
    SessionEventProcessor* record = GetSessionEventProcessor(container.GetSessionProcessorMap(), 6);
    EXPECT_EQ(record->GetEventCallback(), nullptr);
    // The room is not left: the main session stays parked, nothing logs out.
    EXPECT_TRUE(container.m_bGroupRoomMode);
    EXPECT_EQ(container.m_wMainRoomSessionID, clientMainSession);
    EXPECT_FALSE(room.Log().Has(6505));
    EXPECT_EQ(room.Participants().count(mainSession), 1u);
}

TEST_F(RoomSwitchLoopbackTest, CancellingTheWayBackLeavesTheRoom)
{
    StartMeeting();
    WorkInGroup(SendIntoGroupRoom());
    ASSERT_TRUE(container.ReadySwitchMainRoom());
    mainState()->Switch();
    mainState()->CancelSwitch();
    ASSERT_TRUE(PumpUntil([&] { return !toMain.heard.empty() && toMain.heard.back() == "OnCancelSwitch"; }));
    ASSERT_TRUE(room.WaitFor([&](const RoomServerLog& log) { return CountOn(log, 6505, mainSession) == 1; }));
    EXPECT_EQ(container.m_wMainSessionID, 0);
    EXPECT_EQ(container.m_wMainRoomSessionID, 0);
    EXPECT_EQ(container.m_pMultiAVMP, nullptr);
}

class RoomSwitchWithoutMediaTest : public RoomSwitchLoopbackTest
{
protected:
    void SetUp() override
    {
        RoomSwitchLoopbackTest::SetUp();
        components.settings.failCreate = {"MultiAVMP"};
    }
};

TEST_F(RoomSwitchWithoutMediaTest, BothSwitchesCompleteWithoutAMediaProcessor)
{
    StartMeeting();
    ASSERT_EQ(container.m_pMultiAVMP, nullptr);
    const uint32_t id = SendIntoGroupRoom();
    // The group switch completes once the local user record is handed over.
    WorkInGroup(id);
    EXPECT_EQ(toGroup.Without("On"), (Heard{"state 2", "state 9", "state 4", "result 0"}));
    RoomUserInfo local;
    ASSERT_TRUE(container.m_userManager.GetLocalUser(local));
    EXPECT_EQ(local.strUserName, "alice");
    EXPECT_EQ(local.bVNCAudioID, 0);
    EXPECT_EQ(local.audioChannel.bHasAudio, 1);

    // The way back completes inside the switch itself.
    ASSERT_TRUE(container.ReadySwitchMainRoom());
    mainState()->Switch();
    EXPECT_EQ(toMain.heard, (Heard{"state 10", "result 0"}));
}

TEST_F(RoomSwitchLoopbackTest, RunningTheGroupSwitchTwiceKeepsOneReceiverAndOneGroupSession)
{
    StartMeeting();
    const uint32_t id = SendIntoGroupRoom();
    std::optional<conftest::ModuleLogCapture> log;
    log.emplace();
    ASSERT_TRUE(container.ReadySwitchGroupRoom(id));
    groupState()->Switch();
    ASSERT_EQ(groupState()->GetAction()->Excute(), 1);
    ASSERT_TRUE(PumpUntil([&] { return toGroup.HasFinal(); })) << ::testing::PrintToString(toGroup.heard);
    // Every receiver hears the one media report in the same dispatch that gave the result.
    DefaultMainLoop().Pump();
    const std::vector<std::string> lines = log->Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.starts_with("CStartupRoomAction::OnAVMPLoginResult");
                            }),
              1);
    EXPECT_EQ(std::count(toGroup.heard.begin(), toGroup.heard.end(), "result 0"), 1);
    EXPECT_EQ(room.Groups().Log().admitted.size(), 1u);
    EXPECT_EQ(room.Groups().Members().size(), 1u);
}

} // namespace
