// Call-out events as the in-meeting action applies them to the call-out user table: the state
// each invitation result stands for, hang-ups, callee state changes and the list of callees who
// are in the room.
#include "MeetingFixture.h"

#include "meetingcore/confctrl/actions/ConfMainAction.h"

namespace {

using conftest::MeetingTest;

// Keeps a copy of what the action announces. Three different callbacks append to the same states
// list, so a test sees their order and number but not which callback delivered an entry.
struct CallWindow : IConfMainNotify
{
    void OnCallInvitationRep(const CallUserList& callees) override { invitations.push_back(callees); }
    void OnCallUserStateNotify(const CallUserInfo& callee) override { states.push_back(callee); }
    void OnCalleeStateNotify(const CallUserInfo& callee) override { states.push_back(callee); }
    void OnCallUserListNotify(const CallUserInfo& callee, int32_t) override { states.push_back(callee); }
    std::vector<CallUserList> invitations;
    std::vector<CallUserInfo> states;
};

class CallOutEventsTest : public MeetingTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as the local user and the action work on the meeting
        // it prepares.
        MeetingTest::SetUp();
        AddLocalUser();
        action.SetNotify(&window);
    }
    void AddCallee(uint32_t callID, const char* number, uint32_t state, uint32_t roomUserID = 0)
    {
        CallUserInfo callee;
        callee.dwCallID = callID;
        callee.strCalleeNum = number;
        callee.dwCallState = state;
        callee.dwRoomUserID = roomUserID;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(Calls().AddUser(callee));
    }
    ICallUserManager& Calls() { return *container.GetCallUserManager(); }

    CallWindow window;
    // The container belongs to the base class, so it is already constructed when its address is
    // taken here.
    CConfMainAction action{&container};
};

TEST_F(CallOutEventsTest, InvitationResultsGiveTheCalleesState)
{
    struct Row
    {
        int32_t result;
        uint32_t state;
        uint8_t kind;
        bool kept; // still in the table afterwards
    };
    // The state alone does not tell whether a callee stays: 0 and 0x3009 both give 802, but only 0
    // keeps the entry and gives kind 2. The other results remove the callee and give kind 1.
    const std::vector<Row> rows = {
        {0, 802, 2, true},       {0x3001, 808, 1, false}, {0x3003, 810, 1, false},
        {0x3008, 815, 1, false}, {0x3009, 802, 1, false}, {0x1001, 803, 1, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.result);
        // The first row leaves callee 5 in the table, so each row has to start from an empty one.
        Calls().ClearAll();
        window.invitations.clear();
        AddCallee(5, "100", 802);
        CallUserInfo pushed;
        // The pushed record carries no call id. The callee is found by number, and what the window
        // is told combines the id from the table, 5, with the tag from the push, 9.
        pushed.strCalleeNum = "100";
        pushed.dwCallTag = 9;
        CallUserInfo unknown;
        unknown.strCalleeNum = "999";
        unknown.dwCallID = 77;
        action.OnCallInvitationRep(row.result, {pushed, unknown});
        ASSERT_EQ(window.invitations.size(), 1u);
        const CallUserList& told = window.invitations[0];
        ASSERT_EQ(told.size(), 2u);
        EXPECT_EQ(told.front().dwCallID, 5u);
        EXPECT_EQ(told.front().dwCallTag, 9u);
        EXPECT_EQ(told.front().dwCallState, row.state);
        EXPECT_EQ(told.front().bCallKind, row.kind);
        // A number missing from the table is still passed on, but its own id 77 is replaced by 0.
        EXPECT_EQ(told.back().dwCallID, 0u); // no such callee
        CallUserInfo stored;
        EXPECT_EQ(Calls().GetUser(5, stored), row.kept);
    }
}

TEST_F(CallOutEventsTest, HangUpsAndCalleeStatesUpdateTheTable)
{
    AddCallee(5, "100", 802);
    AddCallee(6, "200", 800);
    CallUserInfo callee;
    callee.strCalleeNum = "100";
    action.OnCallUserStateNotify(true, callee);
    ASSERT_EQ(window.states.size(), 1u);
    EXPECT_EQ(window.states[0].dwCallState, 805u);
    CallUserInfo stored;
    // The hang-up is announced with state 805 and the entry is dropped from the table.
    EXPECT_FALSE(Calls().GetUser(5, stored));
    callee.strCalleeNum = "nobody";
    action.OnCallUserStateNotify(false, callee);
    // The count is still 1: a hang-up for a number that is not in the table is not announced.
    EXPECT_EQ(window.states.size(), 1u);

    window.states.clear();
    action.OnCalleeStateNotify(5, "200"); // ringing
    action.OnCalleeStateNotify(5, "200"); // unchanged: nothing more
    action.OnCalleeStateNotify(7, "200"); // no meaning
    action.OnCalleeStateNotify(5, nullptr);
    // Four calls give one announcement. The first moves the callee from 800 to 801; the repeat
    // finds 801 already stored, code 7 maps to no state, and a null number is ignored.
    ASSERT_EQ(window.states.size(), 1u);
    EXPECT_EQ(window.states[0].dwCallState, 801u);
    EXPECT_EQ(window.states[0].bCallKind, 2);
    action.OnCalleeStateNotify(6, "200"); // gone back to idle: removed
    ASSERT_EQ(window.states.size(), 2u);
    EXPECT_EQ(window.states[1].dwCallState, 800u);
    EXPECT_FALSE(Calls().GetUser(6, stored));
}

TEST_F(CallOutEventsTest, TheCalleeListNamesCalleesWhoAreInTheRoom)
{
    RoomUserInfo guest;
    guest.dwUserID = 700;
    guest.strNickName = "Guest";
    guest.bSex = 1;
    // The guest has to be in the room's user list, because the callee's nickname is looked up
    // there through the room user id.
    container.m_userManager.AddUser(guest);
    AddCallee(5, "100", 802, 700);
    CallUserInfo inRoom;
    inRoom.dwCallID = 5;
    inRoom.strCalleeNum = "100";
    inRoom.dwCallState = 801;
    inRoom.dwRoomUserID = 700;
    CallUserInfo elsewhere = inRoom;
    elsewhere.dwCallID = 6;
    // No user 4242 is in the room, so this callee is left out of the announcements.
    elsewhere.dwRoomUserID = 4242;
    // With true as the first argument nothing is announced, although this callee is in the room;
    // the next call passes the same record with false and it is.
    action.OnCallUserListNotify(true, {inRoom});
    EXPECT_TRUE(window.states.empty());
    action.OnCallUserListNotify(false, {inRoom, elsewhere});
    ASSERT_EQ(window.states.size(), 1u);
    EXPECT_EQ(window.states[0].strCalleeNickName, "Guest");
    // This is the guest's bSex value, copied along with the nickname.
    EXPECT_EQ(window.states[0].dwCalleeInfo, 1u);
    EXPECT_EQ(window.states[0].bCallKind, 2);
    CallUserInfo stored;
    ASSERT_TRUE(Calls().GetUser(5, stored));
    // The list's state replaces the 802 the callee was added with, and the nickname is stored as
    // well as announced.
    EXPECT_EQ(stored.dwCallState, 801u);
    EXPECT_EQ(stored.strCalleeNickName, "Guest");
}

} // namespace
