// The call-out table: the number index, call states, the sets and queues, and the rules of
// updates that keep stored values.
#include "meetingcore/records/CallUserManager.h"

#include <gtest/gtest.h>

namespace {

CallUserInfo Callee(uint32_t id, const char* number, uint32_t state = CallUserInfo::kStateNew)
{
    CallUserInfo user;
    user.dwCallID = id;
    user.strCalleeNum = number;
    user.dwCallState = state;
    // The kind starts at 1, so the change to 2 made by SetUserCallKind can be seen.
    user.bCalleeFlag = user.bHideUserID = user.bCallKind = 1;
    return user;
}

TEST(CallUserManagerTest, TheNumberIndexKeepsOneEntryPerAdd)
{
    CCallUserManager manager;
    const CallUserInfo a = Callee(5, "100");
    manager.AddUser(a);
    // Adding the same callee twice leaves one record, but the number index gains a second entry
    // for id 5.
    manager.AddUser(a);
    CallUserMap users;
    ASSERT_TRUE(manager.GetUserMap(users));
    EXPECT_EQ(users.size(), 1u);
    CallUserInfo found;
    EXPECT_TRUE(manager.GetUserByNumber("100", found));
    manager.RemoveUser(a);
    // The second index entry points at an erased id and is skipped.
    EXPECT_FALSE(manager.GetUserByNumber("100", found));
    EXPECT_FALSE(manager.HasUsers());
    // With id 5 back in the table, the number leads to a live record again.
    manager.AddUser(a);
    EXPECT_TRUE(manager.GetUserByNumber("100", found));
    // Replacing keeps the number reachable and brings in the new state, which is why the number
    // now counts as in a call.
    manager.ReplaceUser(Callee(5, "100", 801));
    EXPECT_TRUE(manager.IsNumberInCall("100"));
}

TEST(CallUserManagerTest, OnlyStates801802And804AreInACall)
{
    CCallUserManager manager;
    manager.AddUser(Callee(1, "200"));
    const struct
    {
        uint32_t state;
        bool inCall;
    } cases[] = {{800, false}, {801, true}, {802, true}, {803, false}, {804, true}, {805, false}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(manager.SetUserState(1, c.state));
        EXPECT_EQ(manager.IsNumberInCall("200"), c.inCall) << c.state;
    }
    // Setting a state never creates a callee: id 2 is unknown and the call answers false.
    EXPECT_FALSE(manager.SetUserState(2, 801));
    EXPECT_FALSE(manager.IsNumberInCall("201"));

    // UpdateCallingUser changes only a callee in a call, and answers false either way.
    manager.SetUserState(1, 800);
    // As the return value is false in both cases, only reading the record back shows whether the
    // update took place. At 800 the nickname stays empty; at 804 it is written.
    EXPECT_FALSE(manager.UpdateCallingUser(1, "nick", 3));
    CallUserInfo stored;
    manager.GetUser(1, stored);
    EXPECT_EQ(stored.strCalleeNickName, "");
    manager.SetUserState(1, 804);
    EXPECT_FALSE(manager.UpdateCallingUser(1, "nick", 3));
    manager.GetUser(1, stored);
    EXPECT_EQ(stored.strCalleeNickName, "nick");
    EXPECT_EQ(stored.dwCalleeInfo, 3u);
}

TEST(CallUserManagerTest, UpdatesCopyTheStoredRecordOut)
{
    CCallUserManager manager;
    CallUserInfo a = Callee(256, "300");
    a.dwCalleeUserID = 77;
    a.dwRoomUserID = 9000;
    manager.AddUser(a);

    CallUserInfo change = Callee(256, "300", 802);
    // This value must not reach the table. UpdateUser keeps the stored 77 and writes it back into
    // the argument, while the state and the extra text are taken from the change.
    change.dwCalleeUserID = 1;
    change.strCalleeExtra = "x";
    change.dwRoomUserID = 9000;
    ASSERT_TRUE(manager.UpdateUser(change));
    EXPECT_EQ(change.dwCalleeUserID, 77u);
    CallUserInfo stored;
    ASSERT_TRUE(manager.GetUser(256, stored));
    EXPECT_EQ(stored.dwCalleeUserID, 77u);
    EXPECT_EQ(stored.dwCallState, 802u);
    EXPECT_EQ(stored.strCalleeExtra, "x");

    // The empty number shows the direction of the copy: the record is found by id 256, and the
    // stored number 300 is filled into the argument.
    CallUserInfo asked = Callee(256, "");
    ASSERT_TRUE(manager.SetUserStateEx(asked, 804));
    EXPECT_EQ(asked.strCalleeNum, "300");
    ASSERT_TRUE(manager.SetUserCallKind(asked, 2));
    EXPECT_EQ(asked.bCallKind, 2);
    CallUserInfo missing = Callee(4, "");
    EXPECT_FALSE(manager.SetUserStateEx(missing, 1));
    // An update of an unknown id fails instead of adding it.
    EXPECT_FALSE(manager.UpdateUser(missing));

    ASSERT_TRUE(manager.GetUserByRoomUserID(9000, stored));
    EXPECT_EQ(stored.dwCallID, 256u);
    // Zero finds no callee, either as a room user id or as a call id.
    EXPECT_FALSE(manager.GetUserByRoomUserID(0, stored));
    EXPECT_FALSE(manager.GetUser(0, stored));
}

TEST(CallUserManagerTest, SetsFilterListsAndRemoveClearsTwoOfThem)
{
    CCallUserManager manager;
    for (uint32_t id : {1u, 2u, 3u})
        manager.AddUser(Callee(id, "n"));
    manager.AddToFirstSet(2);
    manager.AddToSecondSet(2);
    manager.AddToThirdSet(3);
    const CallUserList all = {Callee(1, "n"), Callee(2, "n"), Callee(3, "n")};
    // The filters shorten the list they are given, so a full copy is needed before each one.
    CallUserList list = all;
    manager.FilterBySecondSet(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().dwCallID, 2u);
    list = all;
    manager.FilterByThirdSet(list);
    EXPECT_EQ(list.size(), 1u);

    manager.RemoveUser(Callee(2, "n"));
    list = all;
    // The filter compares ids with the set and does not ask the table, so callee 2 still passes
    // after its removal. The second set lost the id in the same removal and lets nothing through.
    manager.FilterByFirstSet(list);
    EXPECT_EQ(list.size(), 1u) << "the first set keeps a removed id";
    list = all;
    manager.FilterBySecondSet(list);
    EXPECT_TRUE(list.empty());

    list = {Callee(1, "n", 800), Callee(2, "n", 801)};
    // The states come from the list's own records: callee 2 is no longer in the table, yet its 801
    // matches. The answer is true if something is left and false if the list ends up empty.
    EXPECT_TRUE(manager.FilterByState(list, 801));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_FALSE(manager.FilterByState(list, 803));
}

TEST(CallUserManagerTest, QueuesRecordsAndClearing)
{
    CCallUserManager manager;
    uint32_t id = 42;
    // Popping from an empty queue answers false and leaves the caller's value alone.
    EXPECT_FALSE(manager.PopFirstQueue(id));
    EXPECT_EQ(id, 42u);
    manager.PushFirstQueue({3, 4});
    manager.PushSecondQueue({9});
    manager.AddUser(Callee(1, "n"));
    manager.ClearUsers();
    // ClearUsers empties the table but not the queues. Values come out in the order they were
    // pushed, so 3 is first and 4 remains.
    ASSERT_TRUE(manager.PopFirstQueue(id));
    EXPECT_EQ(id, 3u);
    // Unlike ClearUsers, this also drops the waiting 4 and the 9 in the second queue.
    manager.ClearAll();
    EXPECT_FALSE(manager.PopFirstQueue(id));
    EXPECT_FALSE(manager.PopSecondQueue(id));

    CallUserList records;
    EXPECT_FALSE(manager.AppendRecords({}));
    EXPECT_TRUE(manager.AppendRecords({Callee(1, "a"), Callee(2, "b")}));
    // GetRecords replaces the list's contents: the 9 put in here is gone and two records are left,
    // not three.
    records = {Callee(9, "z")};
    ASSERT_TRUE(manager.GetRecords(records));
    EXPECT_EQ(records.size(), 2u);
    manager.ClearRecords();
    EXPECT_FALSE(manager.GetRecords(records));
    // When there are no records the call answers false and still empties the caller's list.
    EXPECT_TRUE(records.empty());
    manager.SetSecondValue(-3);
    EXPECT_EQ(manager.GetSecondValue(), -3);
}

} // namespace
