// Pushes of a real room session: the test room server pushes to the participant on loopback,
// the conference reader parses them and the in-meeting action stores them and tells the window.
#include "RoomEntryFixture.h"

#include "meetingcore/confctrl/actions/ConfMainAction.h"
#include "testbed/conf/ConfWire.h"

#include <algorithm>

namespace {

using namespace roomentry;
using testbed::conf::Command;

class RoomPushesLoopbackTest : public RoomEntryTest
{
protected:
    struct : MainRoomConfStateCallback
    {
        void OnSetRoomLock(uint8_t lock) override { heard.push_back("lock " + std::to_string(lock)); }
        void OnRoomEnableChatMsgCheck(int8_t v) override { heard.push_back("chat check " + std::to_string(v)); }
        void OnUserAudioState(uint32_t user, uint8_t, uint8_t state) override
        {
            heard.push_back("audio " + std::to_string(user) + "," + std::to_string(state));
        }
        void OnUserAVInfoState(uint32_t user) override { heard.push_back("channels " + std::to_string(user)); }
        Heard heard;
    } window;
};

TEST_F(RoomPushesLoopbackTest, RoomSwitchesAndStatesPushedByTheServerReachTheWindow)
{
    StartMeeting(&window);
    // The client announces its own channels once the meeting starts, and the room sends the
    // announcement back (6608, "add"): an added channel takes the state the push carries, so
    // the echo must be in before a state is pushed, or it would undo that state.
    const std::string echo = "channels " + std::to_string(kRoomUserID);
    ASSERT_TRUE(PumpUntil([&] { return std::count(window.heard.begin(), window.heard.end(), echo) > 0; }))
        << ::testing::PrintToString(window.heard);
    window.heard.clear();
    ASSERT_EQ(room.Push(0, Command(6610).Add("Lock", 1).Add("EnableChatMsgCheck", 0).Pack()), 1u);
    ASSERT_TRUE(PumpUntil([&] { return window.heard.size() >= 2; })) << ::testing::PrintToString(window.heard);
    EXPECT_EQ(container.m_curRoomInfo.bRoomLock, 1);
    EXPECT_EQ(container.m_curRoomInfo.bEnableChatMsgCheck, 1);

    window.heard.clear();
    Command audio(6609);
    audio.Add("UserID", kRoomUserID);
    tinyxml2::XMLElement* state = audio.Group("Audio");
    Command::AddTo(state, "ID", "0");
    Command::AddTo(state, "State", "2");
    ASSERT_EQ(room.Push(kRoomUserID, audio.Pack()), 1u);
    ASSERT_TRUE(PumpUntil([&] { return !window.heard.empty(); }));
    EXPECT_EQ(window.heard, (Heard{"audio 9001,2"}));
    RoomUserInfo local;
    ASSERT_TRUE(container.m_userManager.GetLocalUser(local));
    EXPECT_EQ(local.audioChannel.bState, 2);
}

} // namespace
