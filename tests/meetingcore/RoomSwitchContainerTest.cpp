// The data container's moves between the main room and a group room, on the fake meeting
// components: what each ready step refuses, what it saves, restores and tells the main room,
// and the media login of each switch step.
#include "MeetingFixture.h"

#include "meetingcore/recording/AudioEnergy.h"

namespace {

using conftest::MeetingTest;

constexpr uint32_t kGroupRoom = 5001;
constexpr uint16_t kMainSession = 9;

class RoomSwitchContainerTest : public MeetingTest
{
protected:
    void SetUp() override
    {
        MeetingTest::SetUp();
        RoomUserInfo& local = AddLocalUser();
        local.vclMgr.AddChannel(VideoChannel{});
        RoomUserInfo other;
        other.dwUserID = 777;
        VideoChannel watched;
        watched.bRecvVideo = 1;
        other.vclMgr.AddChannel(watched);
        container.m_userManager.AddUser(other);

        container.m_curRoomInfo.dwRoomID = 101;
        container.m_curRoomInfo.strRoomName = "Weekly";
        container.m_curRoomInfo.dwRoomUserID = kLocalUser;
        container.m_curRoomInfo.strRoomSrvNodeID = "main-srv";
        container.m_curRoomInfo.strToken = "main-token";
        container.m_curRoomInfo.lsService = {RoomServiceInfo{"TCP:10.0.0.1:1089;", "room"}};
        container.m_serverInfo.AVServer.wAppID = 31;
        container.m_serverInfo.AVServer.dwCheckCode = 1111;
        container.m_serverInfo.AVServer.strAddr = "TCP:10.0.0.1:4000;";
        container.m_roomConfig.dwVideoWidth = 1280;
        container.SetMainSessionID(kMainSession);
        container.AddGroupRoom({Group(kGroupRoom, "group-srv", "TCP:10.0.0.2:1089;")});
        container.CreateComponent();
        container.InitFileComponent();
        ASSERT_TRUE(container.InitWBComponent());
        ASSERT_NE(container.m_pWhiteBoard, nullptr);
        Sent();
        components.log.Clear();
    }
    static GroupRoomInfo Group(uint32_t id, const std::string& node, const std::string& addr)
    {
        GroupRoomInfo group;
        group.dwRoomID = id;
        group.strTheme = "Breakout " + std::to_string(id);
        group.strRoomSrvNodeID = node;
        group.strSrvAddr = addr;
        group.strToken = "group-token";
        return group;
    }
};

TEST_F(RoomSwitchContainerTest, ReadySwitchGroupRoomRefusesAndChangesNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(CConfDataContainer&)> arrange;
        uint32_t room;
    };
    const Case cases[] = {
        {"already in a group room", [](CConfDataContainer& c) { c.m_bGroupRoomMode = true; }, kGroupRoom},
        {"no main session", [](CConfDataContainer& c) { c.m_wMainSessionID = 0; }, kGroupRoom},
        {"unknown group room", [](CConfDataContainer&) {}, kGroupRoom + 1},
        {"no server node", [](CConfDataContainer& c) { c.m_lstGroupRoom.front().strRoomSrvNodeID.clear(); }, kGroupRoom},
        {"no server address", [](CConfDataContainer& c) { c.m_lstGroupRoom.front().strSrvAddr.clear(); }, kGroupRoom},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::list<GroupRoomInfo> rooms = container.m_lstGroupRoom;
        const bool mode = container.m_bGroupRoomMode;
        const uint16_t session = container.m_wMainSessionID;
        c.arrange(container);
        const uint16_t arrangedSession = container.m_wMainSessionID;
        EXPECT_FALSE(container.ReadySwitchGroupRoom(c.room));
        EXPECT_EQ(container.m_curRoomInfo.dwRoomID, 101u);
        EXPECT_EQ(container.m_wMainSessionID, arrangedSession);
        EXPECT_EQ(container.m_wMainRoomSessionID, 0);
        EXPECT_EQ(container.m_userManager.GetUserCount(), 2u);
        EXPECT_TRUE(Sent().empty());
        EXPECT_TRUE(components.log.Calls().empty());
        container.m_lstGroupRoom = rooms;
        container.m_bGroupRoomMode = mode;
        container.m_wMainSessionID = session;
    }
}

TEST_F(RoomSwitchContainerTest, ReadySwitchGroupRoomParksTheMainRoomAndMakesTheGroupRoomCurrent)
{
    // A front session still open is logged out of first.
    container.SetLoginSessionID(7);
    ASSERT_TRUE(container.ReadySwitchGroupRoom(kGroupRoom));
    EXPECT_EQ(container.GetLoginSessionID(), 0);
    // Then the main room hears that its participant went to a group room, on the main session.
    const std::vector<conftest::SentPayload> raw = sessions.Sent();
    ASSERT_EQ(raw.size(), 3u);
    EXPECT_EQ(raw[0].session, 7);
    EXPECT_EQ(raw[1].session, 7);
    EXPECT_EQ(raw[2].session, kMainSession);
    const std::vector<std::string> texts = Sent();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_TRUE(texts[0].starts_with(R"(<cmd id="30008")")) << texts[0];
    EXPECT_TRUE(texts[1].starts_with(R"(<cmd id="30010")")) << texts[1];
    EXPECT_EQ(texts[2], R"(<cmd id="6509"><UserID val="501"/><GroupState val="2"/></cmd>)");
    EXPECT_EQ(container.m_wMainRoomSessionID, kMainSession);
    EXPECT_EQ(container.m_wMainSessionID, 0);
    EXPECT_TRUE(container.m_bGroupRoomMode);
    // Media and the whiteboard's boards end; the components stay.
    EXPECT_EQ(CallsOf({"MultiAVMP.", "MultiWhiteBoard.Destroy"}),
              (std::vector<std::string>{"MultiAVMP.Logout()", "MultiWhiteBoard.Destroy()"}));
    EXPECT_NE(container.m_pMultiAVMP, nullptr);

    EXPECT_EQ(container.m_mainRoomInfo.dwRoomID, 101u);
    EXPECT_EQ(container.m_mainRoomInfo.strToken, "main-token");
    EXPECT_EQ(container.m_mainServerInfo.AVServer.dwCheckCode, 1111u);
    EXPECT_EQ(container.m_mainRoomConfig.dwVideoWidth, 1280u);
    EXPECT_EQ(container.m_mainUserManager.GetUserCount(), 2u);
    EXPECT_EQ(container.m_mainUserManager.GetLocalUserID(), kLocalUser);
    RoomUserInfo watched;
    ASSERT_TRUE(container.m_mainUserManager.GetUser(777, watched));
    EXPECT_EQ(watched.vclMgr.GetChannelMap()->begin()->second.bRecvVideo, 0);

    const RoomInfo& room = container.m_curRoomInfo;
    EXPECT_EQ(room.dwRoomID, kGroupRoom);
    EXPECT_EQ(room.strRoomName, "Breakout 5001");
    EXPECT_EQ(room.strRoomSrvNodeID, "group-srv");
    EXPECT_EQ(room.strToken, "group-token");
    EXPECT_EQ(room.dwRoomUserID, kLocalUser);
    ASSERT_EQ(room.lsService.size(), 1u);
    EXPECT_EQ(room.lsService.front().strSrvAddr, "TCP:10.0.0.2:1089;");
    EXPECT_EQ(container.m_userManager.GetUserCount(), 0u);

    // Only one group room at a time.
    EXPECT_FALSE(container.ReadySwitchGroupRoom(kGroupRoom));
}

TEST_F(RoomSwitchContainerTest, ReadySwitchMainRoomRestoresTheSavedRoomAndLeavesTheMainSessionParked)
{
    EXPECT_FALSE(container.ReadySwitchMainRoom());
    ASSERT_TRUE(container.ReadySwitchGroupRoom(kGroupRoom));
    container.m_serverInfo.AVServer.dwCheckCode = 2222;
    container.m_roomConfig.dwVideoWidth = 320;
    container.m_userManager.AddUser(RoomUserInfo{});
    container.SetMainSessionID(44); // the group room's session
    Sent();
    components.log.Clear();

    ASSERT_TRUE(container.ReadySwitchMainRoom());
    EXPECT_FALSE(container.m_bGroupRoomMode);
    EXPECT_EQ(container.m_wMainSessionID, 0);
    EXPECT_EQ(container.m_wMainRoomSessionID, kMainSession);
    EXPECT_EQ(container.m_curRoomInfo.dwRoomID, 101u);
    EXPECT_EQ(container.m_curRoomInfo.strToken, "main-token");
    EXPECT_EQ(container.m_serverInfo.AVServer.dwCheckCode, 1111u);
    EXPECT_EQ(container.m_roomConfig.dwVideoWidth, 1280u);
    EXPECT_EQ(container.m_userManager.GetUserCount(), 0u);
    EXPECT_EQ(CallsOf({"MultiAVMP."}), (std::vector<std::string>{"MultiAVMP.Logout()"}));
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(container.ReadySwitchMainRoom());
}

TEST_F(RoomSwitchContainerTest, EachSwitchLogsTheMediaProcessorInToTheCurrentRoomOnlyInItsMode)
{
    WBASE_NOTIFY target{};
    EXPECT_FALSE(container.SwitchGroupRoom(&target));
    EXPECT_TRUE(CallsOf({"MultiAVMP.Login"}).empty());

    ASSERT_TRUE(container.ReadySwitchGroupRoom(kGroupRoom));
    EXPECT_FALSE(container.SwitchMainRoom(&target));
    container.m_serverInfo.AVServer.wAppID = 32;
    container.m_serverInfo.AVServer.dwCheckCode = 2222;
    container.m_serverInfo.AVServer.strAddr = "TCP:10.0.0.2:4000;";
    components.log.Clear();
    EXPECT_TRUE(container.SwitchGroupRoom(&target));
    std::vector<std::string> logins = CallsOf({"MultiAVMP.Login"});
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0], R"(MultiAVMP.Login(0,501,2222,32,"TCP:10.0.0.2:4000;",ptr))");
    EXPECT_TRUE(Logged("Starting SwitchGroupRoom.\n"));
    EXPECT_FALSE(Logged("CConfDataContainer::LoginMediaAVMP.\n"));

    ASSERT_TRUE(container.ReadySwitchMainRoom());
    components.log.Clear();
    EXPECT_TRUE(container.SwitchMainRoom(&target));
    logins = CallsOf({"MultiAVMP.Login"});
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0], R"(MultiAVMP.Login(0,501,1111,31,"TCP:10.0.0.1:4000;",ptr))");

    // Without a media processor the switch still succeeds: the meeting goes on without media.
    container.DestroyComponent();
    EXPECT_TRUE(container.SwitchMainRoom(&target));
}

} // namespace
