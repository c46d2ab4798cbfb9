// The room's events end to end: the test room server and its scripted participants make them,
// the in-meeting action takes them from the room session, and the meeting window hears each as
// its message with filled value objects.
#include "MeetingRoomLoopbackFixture.h"

#include "testbed/conf/ConfWire.h"

namespace
{

using namespace meetingloop;
using bridgeloop::kRoomUserID;
using testbed::conf::Command;
using testbed::room::RoomPuppet;

constexpr uint32_t kMember = 8303;

TEST_F(MeetingRoomLoopbackTest, TheStartReplaysTheRoomsLockAndChatSwitches)
{
    preset.room.room.Set("Lock", 1)
        .Set("EnableChat", 0)
        .Set("EnableP2PChat", 0)
        .Set("EnablePubChat", 0);
    room.SetRoom(preset.room);
    MeetingWindowRecorder window;
    MeetingRoomStateAdaptor meeting(&window);
    ASSERT_NO_FATAL_FAILURE(EnterAndStart(meeting));
    ASSERT_TRUE(HeardLine(window, "OnRoomReservePresenterVideo"));
    EXPECT_EQ(Only(window.Take(), {"OnSetRoom", "OnRoom"}),
              (Heard{"OnSetRoomLock 1", "OnRoomEnableChat 0", "OnRoomEnableP2PChat 0",
                     "OnRoomEnablePubChat 0", "OnRoomEnableSendFile 1", "OnRoomEnableSaveWB 0",
                     "OnRoomReservePresenterVideo 0"}));
}

TEST_F(MeetingRoomLoopbackTest, ParticipantsEventsReachTheWindowAsTheirMessages)
{
    room.SetMembers({Person(kMember)});
    room.SetChairPassword("chair pw");
    MeetingWindowRecorder window;
    MeetingRoomStateAdaptor meeting(&window);
    ASSERT_NO_FATAL_FAILURE(EnterAndStart(meeting));
    ASSERT_TRUE(HeardLine(window, "OnRoomReservePresenterVideo"));
    window.Take();
    window.users.clear();

    // Arrivals: a newcomer, a member listed as offline, the member coming online.
    RoomPuppet chair = room.AddPuppet(Person(kChair, testbed::room::kRightChair));
    chair.Join();
    ASSERT_TRUE(HeardLine(window, "OnUserEnter 8301"));
    ASSERT_EQ(window.users.size(), 1u);
    EXPECT_EQ(window.users[0]->bUserRight, testbed::room::kRightChair);
    meeting.ReqOfflines();
    ASSERT_TRUE(HeardLine(window, "OnUserEnter 8303"));
    RoomPuppet member = room.AddPuppet(Person(kMember));
    member.Join();
    ASSERT_TRUE(HeardLine(window, "OnUserOnline 8303"));
    EXPECT_EQ(Only(window.Take(), {"OnUserEnter", "OnUserOnline"}),
              (Heard{"OnUserEnter 8301 'user8301'", "OnUserEnter 8303 'user8303'",
                     "OnUserOnline 8303 'user8303'"}));

    // States and rights.
    chair.SetAudioState(2);
    ASSERT_TRUE(HeardLine(window, "OnUserAudioState 8301"));
    member.AskChair("chair pw");
    ASSERT_TRUE(HeardLine(window, "OnUserRight 8303"));
    EXPECT_EQ(Only(window.Take(), {"OnUserAudioState", "OnUserRight"}),
              (Heard{"OnUserAudioState 8301 0 2", "OnUserRight 8303 3"}));

    // A chat message to everybody: the sender is the one the server stamps.
    chair.Request(Command(6512)
                      .Add("SrcUserID", kChair)
                      .Add("DstUserID", 0)
                      .Add("Color", 255)
                      .Add("Text", "hello all"));
    ASSERT_TRUE(HeardLine(window, "OnChatMsg"));
    EXPECT_EQ(Only(window.Take(), {"OnChatMsg"}), (Heard{"OnChatMsg 8301 0 'hello all'"}));

    // The presenter's window state.
    chair.Request(Command(6513)
                      .Add("Mode", 2)
                      .Add("Full", 0)
                      .Add("DataActive", 1)
                      .Add("VideoRelayID", 0)
                      .Add("FullVideoID", 0));
    ASSERT_TRUE(HeardLine(window, "OnWndState"));
    EXPECT_EQ(Only(window.Take(), {"OnWndState"}).size(), 1u);

    // A departure, then the chair closes the room and kicks the local user.
    member.Leave();
    ASSERT_TRUE(HeardLine(window, "OnUserLeave 8303"));
    chair.Request(Command(6507).Add("Reason", 3).Add("Description", "done"));
    ASSERT_TRUE(HeardLine(window, "OnCloseRoom"));
    chair.Request(Command(6506).Add("UserID", kRoomUserID));
    ASSERT_TRUE(HeardLine(window, "OnUserKicked"));
    EXPECT_EQ(Only(window.Take(), {"OnUserLeave", "OnCloseRoom", "OnUserKicked"}),
              (Heard{"OnUserLeave 8303", "OnCloseRoom 3", "OnUserKicked 8301"}));
}

TEST_F(MeetingRoomLoopbackTest, ACutTransportIsReportedAsReconnectingThenReconnected)
{
    auto* sessions = dynamic_cast<CWSessionManager*>(container.m_pSessionManager);
    ASSERT_NE(sessions, nullptr);
    sessions->GetDialerFactory().SetReconnectClockForTesting(&connectClock);
    MeetingWindowRecorder window;
    MeetingRoomStateAdaptor meeting(&window);
    ASSERT_NO_FATAL_FAILURE(EnterAndStart(meeting));
    window.Take();
    ASSERT_TRUE(room.CutTransport(kRoomUserID));
    ASSERT_TRUE(HeardLine(window, "OnSessionReconnected"));
    const Heard heard = Only(window.Take(), {"OnSession"});
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[0].starts_with("OnSessionReconnecting ")) << heard[0];
    EXPECT_TRUE(heard[1].starts_with("OnSessionReconnected ")) << heard[1];
    EXPECT_EQ(heard[0].substr(std::string("OnSessionReconnecting ").size()),
              std::to_string(container.GetMainSessionID()));
    // The server takes the session back with the client's next request.
    meeting.ReqOfflines();
    ASSERT_TRUE(
        room.WaitFor([](const RoomServerLog& log) { return log.sessionsReconnected == 1; }));
}

} // namespace
