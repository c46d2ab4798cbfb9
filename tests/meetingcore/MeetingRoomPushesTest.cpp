// The room's switches, group rooms, the OSD parameters and the room session's events as the
// in-meeting action stores them and hands them to the window.
#include "MeetingFixture.h"

#include "meetingcore/confctrl/actions/ConfMainAction.h"

#include <functional>

namespace {

using conftest::MeetingTest;
using Heard = std::vector<std::string>;

// Pushes values straight into the main action, with no server involved, and checks both ends: what
// the action leaves in the container and what it tells the window. RoomWindow turns each callback
// into one short text in a list, so a single comparison covers the values, their order and the
// absence of further calls. The fixture attaches this window to an action that works on the
// fixture's container. One test runs the room switches from a table; the others follow group
// rooms, the OSD parameters and session events, where the container's main session id decides what
// gets through.
struct RoomWindow : IConfMainNotify
{
    void OnSetRoomMode(uint8_t v) override { Hear("mode", v); }
    void OnSetRoomLock(uint8_t v) override { Hear("lock", v); }
    void OnSetRoomRecord(uint8_t v) override { Hear("record", v); }
    void OnRoomEnableChatMsgCheck(int8_t v) override { Hear("chat check", v); }
    void OnRoomEnableChat(int8_t v) override { Hear("chat", v); }
    void OnRoomEnableP2PChat(int8_t v) override { Hear("p2p chat", v); }
    void OnRoomEnablePubChat(int8_t v) override { Hear("public chat", v); }
    void OnRoomEnableSendFile(int8_t v) override { Hear("send file", v); }
    void OnRoomEnableSaveWB(int8_t v) override { Hear("save wb", v); }
    void OnRoomReservePresenterVideo(int8_t v) override { Hear("keep video", v); }
    void OnRoomEnableVoiceMotivation(int8_t v) override { Hear("voice", v); }
    void OnH323VideoMode(int32_t v) override { Hear("h323", v); }
    void OnGroupRoomList(const std::list<GroupRoomInfo>& rooms) override { Hear("group rooms", rooms.size()); }
    void OnEnterGroupRoomRep(uint32_t src, const GroupRoomInfo&, uint8_t) override { Hear("enter group from", src); }
    void OnCloseGroupRoom(const std::list<uint32_t>& rooms) override { Hear("close group rooms", rooms.size()); }
    void OnUserEnterMainRoomRep(uint32_t src) override { Hear("back to main", src); }
    void OnOSDParam(const VideoOSDParam& osd) override { Hear("osd", osd.UserName.nSize); }
    void OnSessionReconnecting(uint16_t id) override { Hear("reconnecting", id); }
    void OnSessionReconnected(uint16_t id) override { Hear("reconnected", id); }
    void OnSessionClosed(uint16_t id) override { Hear("closed", id); }
    // Type and message are joined without a space, so type 2 with "maintenance" is recorded as
    // "sys 2maintenance".
    void OnSysMsg(int32_t type, const char* msg) override { heard.push_back("sys " + std::to_string(type) + msg); }
    // Packs both numbers into one so that swapped arguments show up: source 3 and vote 4 give 3 *
    // 100 + 4 = 304, while the reverse would give 403. This stays unambiguous as long as the vote
    // is below 100.
    void OnStopVote(uint32_t src, uint32_t vote) override { Hear("stop vote", src * 100 + vote); }
    // The 64-bit parameter takes the signed and unsigned callback types alike, so a large uint32_t
    // user id keeps its value and the 8-bit switches are written as numbers, not characters.
    void Hear(const char* what, int64_t value) { heard.push_back(std::string(what) + " " + std::to_string(value)); }
    Heard heard;
};

// Adds a local user to the container before the window is attached. The window is declared ahead
// of the action and so outlives it, which matters because the action holds a pointer to it.
class MeetingRoomPushesTest : public MeetingTest
{
protected:
    void SetUp() override
    {
        MeetingTest::SetUp();
        AddLocalUser();
        action.SetNotify(&window);
    }
    // Returns a reference, so an assignment through it resets the very record that the action
    // writes to.
    RoomInfo& Room() { return container.m_curRoomInfo; }

    RoomWindow window;
    CConfMainAction action{&container};
};

struct SwitchRow
{
    const char* name;
    std::function<void(CConfMainAction&)> push;
    std::function<uint8_t(const RoomInfo&)> stored; // null: nothing is stored
    // Kept apart from the heard text because the two can differ. The chat check is stored as 1 for
    // off and 2 for on, while the window gets the raw value: a push of 0 stores 1 and tells 0, a
    // push of 5 stores 2 and tells 5.
    uint8_t expected;
    const char* heard;
};

TEST_F(MeetingRoomPushesTest, RoomSwitchesAreStoredThenTold)
{
    const std::vector<SwitchRow> rows = {
        {"mode", [](auto& a) { a.OnSetRoomMode(3); }, [](const RoomInfo& r) { return r.bRoomMode; }, 3, "mode 3"},
        {"lock", [](auto& a) { a.OnSetRoomLock(1); }, [](const RoomInfo& r) { return r.bRoomLock; }, 1, "lock 1"},
        {"record", [](auto& a) { a.OnSetRoomRecord(1); }, [](const RoomInfo& r) { return r.bEnableRecord; }, 1, "record 1"},
        {"chat check off", [](auto& a) { a.OnRoomEnableChatMsgCheck(0); },
         [](const RoomInfo& r) { return r.bEnableChatMsgCheck; }, 1, "chat check 0"},
        {"chat check on", [](auto& a) { a.OnRoomEnableChatMsgCheck(5); },
         [](const RoomInfo& r) { return r.bEnableChatMsgCheck; }, 2, "chat check 5"},
        {"chat", [](auto& a) { a.OnRoomEnableChat(0); }, [](const RoomInfo& r) { return r.bEnableChat; }, 0, "chat 0"},
        {"p2p chat", [](auto& a) { a.OnRoomEnableP2PChat(0); }, [](const RoomInfo& r) { return r.bEnableP2PChat; }, 0,
         "p2p chat 0"},
        {"public chat", [](auto& a) { a.OnRoomEnablePubChat(0); }, [](const RoomInfo& r) { return r.bEnablePubChat; },
         0, "public chat 0"},
        {"send file", [](auto& a) { a.OnRoomEnableSendFile(1); }, [](const RoomInfo& r) { return r.bEnableSendFile; },
         1, "send file 1"},
        {"save wb", [](auto& a) { a.OnRoomEnableSaveWB(1); }, [](const RoomInfo& r) { return r.bEnableSaveWB; }, 1,
         "save wb 1"},
        {"keep video", [](auto& a) { a.OnRoomReservePresenterVideo(1); },
         [](const RoomInfo& r) { return r.bReservePresenterVideo; }, 1, "keep video 1"},
        {"voice", [](auto& a) { a.OnRoomEnableVoiceMotivation(1); },
         [](const RoomInfo& r) { return r.bEnableVoiceMotivation; }, 1, "voice 1"},
        {"h323", [](auto& a) { a.OnH323VideoMode(4); }, nullptr, 0, "h323 4"},
    };
    for (const SwitchRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row starts from a default record and an empty list, so that neither a value nor a
        // text left by the row before can satisfy it.
        Room() = RoomInfo{};
        window.heard.clear();
        row.push(action);
        // Comparing the whole list also fails a switch that tells the window twice or sets off a
        // second callback.
        EXPECT_EQ(window.heard, (Heard{row.heard}));
        if (row.stored)
        {
            EXPECT_EQ(row.stored(Room()), row.expected);
        }
        else
        {
            // The record stays as it was in every byte the action could write.
            RoomInfo fresh;
            EXPECT_EQ(Room().bRoomMode, fresh.bRoomMode);
            EXPECT_EQ(Room().bEnableChatMsgCheck, fresh.bEnableChatMsgCheck);
            EXPECT_EQ(Room().bEnableVoiceMotivation, fresh.bEnableVoiceMotivation);
        }
    }
}

// Follows two group rooms through listing, entering and closing, and checks the container's list
// after each push that changes it.
TEST_F(MeetingRoomPushesTest, GroupRoomPushesKeepTheContainersList)
{
    GroupRoomInfo one;
    one.dwRoomID = 11;
    GroupRoomInfo two;
    two.dwRoomID = 12;
    // The braces copy both rooms, so the token given to two afterwards does not reach the list by
    // itself; it can only get there through OnEnterGroupRoomRep.
    action.OnGroupRoomList({one, two});
    ASSERT_EQ(container.m_lstGroupRoom.size(), 2u);
    two.strToken = "group-token";
    action.OnEnterGroupRoomRep(77, two, 2);
    GroupRoomInfo stored;
    ASSERT_TRUE(container.GetGroupRoomInfo(12, stored));
    EXPECT_EQ(stored.strToken, "group-token");
    // Room 99 was never listed and must be passed over, while 11 goes and 12 stays. The window
    // still hears 2, the number of ids in the push and not the number of rooms removed.
    action.OnCloseGroupRoom({11, 99});
    ASSERT_EQ(container.m_lstGroupRoom.size(), 1u);
    EXPECT_EQ(container.m_lstGroupRoom.front().dwRoomID, 12u);
    action.OnUserEnterMainRoomRep(77);
    EXPECT_EQ(window.heard,
              (Heard{"group rooms 2", "enter group from 77", "close group rooms 2", "back to main 77"}));
}

TEST_F(MeetingRoomPushesTest, OsdParametersAreSavedForTheNextMeeting)
{
    VideoOSDParam osd;
    osd.UserName.nSize = 18;
    osd.DateTime.dwColor = 0xFF00FF;
    action.OnOSDParam(osd);
    // A separate object is filled from the configuration, so the values compared are those the
    // action wrote there and not the ones still held in osd.
    VideoOSDParam saved;
    ASSERT_TRUE(container.m_pConfConfig->ReadOSDParam(saved));
    EXPECT_EQ(saved.UserName.nSize, 18);
    EXPECT_EQ(saved.DateTime.dwColor, 0xFF00FFu);
    EXPECT_EQ(window.heard, (Heard{"osd 18"}));
}

// The room session's events reach the window; those of another session that the meeting's
// record hears (the login's front session stays open through the meeting) do not, or the window
// would take the room for lost.
TEST_F(MeetingRoomPushesTest, SessionEventsAndPlainPushesReachTheWindow)
{
    // Makes 9 the meeting's session. Of the twelve session events that follow before the
    // comparison, the six for sessions 0 and 12 must leave no text, so the expected list begins
    // with the first event for 9.
    container.SetMainSessionID(9);
    for (const uint16_t other : {uint16_t{0}, uint16_t{12}})
    {
        action.OnSessionReconnecting(other);
        action.OnSessionReconnected(other);
        action.OnSessionClosed(other);
    }
    action.OnSessionReconnecting(9);
    action.OnSessionReconnected(9);
    action.OnSessionClosed(9);
    action.OnSysMsg(2, "maintenance");
    action.OnStopVote(3, 4);
    EXPECT_EQ(window.heard, (Heard{"reconnecting 9", "reconnected 9", "closed 9", "sys 2maintenance", "stop vote 304"}));
    // Without a window the action must still do its own work: the lock pushed after this has to
    // end up in the room record.
    action.SetNotify(nullptr); // nothing to tell: nothing breaks
    action.OnSessionClosed(9);
    action.OnSetRoomLock(1);
    EXPECT_EQ(Room().bRoomLock, 1);
}

} // namespace
