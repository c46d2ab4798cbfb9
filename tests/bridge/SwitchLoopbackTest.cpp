// The switch adaptors end to end: from the room server's main room into one of its group rooms
// and back, each switch driven through its adaptor and heard by a recording window, the
// container adaptor preparing each switch.
#include "BridgeLoopbackFixture.h"
#include "bridge/states/EntryStateAdaptors.h"
#include "meetingcore/confctrl/states/ConfStates.h"

#include "QStringPrinter.h"

#include <algorithm>

namespace {

using namespace bridgeloop;

constexpr uint32_t kGroupChair = 4242;

// The meeting window's side of the main room: what the switches need from it.
struct SwitchMeetingWindow : MainRoomConfStateCallback
{
    void OnUserEnterMainRoomRep(uint32_t src) override { heard.push_back("back " + std::to_string(src)); }
    void OnEnterGroupRoomRep(uint32_t src, const GroupRoomInfo& room, uint8_t) override
    {
        heard.push_back("sent in by " + std::to_string(src) + " to " + room.strTheme);
    }
    bool Heard(const std::string& what) const { return std::find(heard.begin(), heard.end(), what) != heard.end(); }
    bridgeloop::Heard heard;
};

class SwitchLoopbackTest : public BridgeLoopbackTest
{
protected:
    void SetUp() override
    {
        BridgeLoopbackTest::SetUp();
        room.Groups().SetServices(
            {{"AVServer", testbed::room::Values{{"AppID", "32"}, {"CheckCode", "2222"}, {"Addr", "TCP:127.0.0.1:4100;"}}}});
    }
    void TearDown() override
    {
        mainRoom()->SetUICallback(nullptr);
        BridgeLoopbackTest::TearDown();
    }
    MainRoomConfState* mainRoom()
    {
        return static_cast<MainRoomConfState*>(container.GetStateController()->GetState(6));
    }
    size_t MeetingStarts() { return room.Log().Of(6517).size(); }

    SwitchMeetingWindow meeting;
};

TEST_F(SwitchLoopbackTest, IntoAGroupRoomAndBackThroughTheSwitchAdaptors)
{
    LoopbackEntryWindow startupWindow;
    StartUpRoomStateAdaptor startup(&startupWindow);
    startup.StartupMeetingRoom();
    ASSERT_TRUE(RunUntil([&] { return startupWindow.HasFinal(); }));
    ASSERT_EQ(startupWindow.heard.back(), "result 0");
    startup.StartupSuccess();
    mainRoom()->SetUICallback(&meeting);
    mainRoom()->StartMeetingRoom();
    ASSERT_TRUE(RunUntil([&] { return MeetingStarts() == 1; }));
    EXPECT_EQ(adaptor.getAppStep(), 4);

    // The server makes a group room and sends the local user into it.
    testbed::room::GroupRoomSpec spec;
    spec.theme = "Breakout";
    const std::vector<uint32_t> ids = room.Groups().Create(kGroupChair, {spec});
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_EQ(room.Groups().SendInto(kGroupChair, ids[0], {{kRoomUserID, 2}}), 1u);
    auto group = std::make_shared<GroupRoomInfoObj>();
    ASSERT_TRUE(RunUntil([&] { return adaptor.getGroupRoomInfo(ids[0], group) && !group->strToken.isEmpty(); }));
    EXPECT_EQ(group->strTheme, QStringLiteral("Breakout"));

    ASSERT_TRUE(adaptor.readySwitchGroupRoom(ids[0]));
    EXPECT_TRUE(adaptor.isGroupRoomMode());
    LoopbackEntryWindow toGroupWindow;
    SwitchGroupRoomStateAdaptor toGroup(&toGroupWindow);
    toGroup.Switch();
    ASSERT_TRUE(RunUntil([&] { return toGroupWindow.HasFinal(); })) << ::testing::PrintToString(toGroupWindow.heard);
    EXPECT_EQ(toGroupWindow.Without("state "), (Heard{"result 0"}));
    toGroup.SwitchSuccess();
    mainRoom()->StartMeetingRoom();
    ASSERT_TRUE(RunUntil([&] { return MeetingStarts() == 2; }));

    // Called back: the way back to the main room.
    ASSERT_EQ(room.Groups().CallBack(kGroupChair, {kRoomUserID}), 1u);
    ASSERT_TRUE(RunUntil([&] { return meeting.Heard("back 4242"); }));
    ASSERT_TRUE(adaptor.readySwitchMainRoom());
    LoopbackEntryWindow toMainWindow;
    SwitchMainRoomStateAdaptor toMain(&toMainWindow);
    toMain.Switch();
    ASSERT_TRUE(RunUntil([&] { return toMainWindow.HasFinal(); })) << ::testing::PrintToString(toMainWindow.heard);
    EXPECT_EQ(toMainWindow.heard, (Heard{"state 10", "result 0"}));
    toMain.SwitchSuccess();
    EXPECT_FALSE(adaptor.isGroupRoomMode());
    mainRoom()->StartMeetingRoom();
    ASSERT_TRUE(RunUntil([&] { return MeetingStarts() == 3; }));
}

} // namespace
