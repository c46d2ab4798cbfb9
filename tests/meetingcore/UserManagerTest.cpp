/*
 * Checks the participant store: how users are ordered, merged, filtered and marked offline, and
 * how department and node trees get their levels. Small builders make the records, the tests push
 * them in through calls such as AddUser, ModifyUser and AddDeptList, and read copies back through
 * out parameters. Two helpers reduce results to plain number lists, so content and order are
 * compared in one step. Some answers depend on state beside the records: the local user id must be
 * set before a sort can put that user first, and the chair and data user follow from the records
 * pushed in.
 */
#include "meetingcore/records/UserManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// An empty nickname is replaced by "user" plus the id, so a record with an empty name cannot be
// built this way. Right 2 is the ordinary case; the tests use 3 for the chair and 1 for listeners.
RoomUserInfo User(uint32_t id, std::string nick = {}, uint8_t right = 2)
{
    RoomUserInfo user;
    user.dwUserID = id;
    user.strNickName = nick.empty() ? "user" + std::to_string(id) : nick;
    user.bUserRight = right;
    return user;
}

std::vector<uint32_t> Ids(const std::vector<RoomUserInfo>& users)
{
    std::vector<uint32_t> ids;
    for (const RoomUserInfo& user : users)
        ids.push_back(user.dwUserID);
    return ids;
}

// The parent is given by id, and an empty parent makes a top node. The level is left for the
// manager to work out.
DeptNodeInfo Node(std::string id, std::string parent)
{
    DeptNodeInfo node;
    node.nNodeType = 2;
    node.strNodeID = std::move(id);
    node.strParentID = std::move(parent);
    return node;
}

std::vector<int32_t> Levels(const std::list<DeptNodeInfo>& nodes)
{
    std::vector<int32_t> levels;
    for (const DeptNodeInfo& node : nodes)
        levels.push_back(node.nLevel);
    return levels;
}

} // namespace

// The expected order shows which key outranks which: local user, then online before offline, seat
// number, level, right and finally name. Users given no seat come after seat 5, level 3 beats the
// chair, and the chair "ww" comes before "a" because right is compared before name.
TEST(UserManager, ParticipantOrder)
{
    CUserManager manager;
    manager.SetLocalUserID(1);
    RoomUserInfo local = User(1, "zz");
    local.bUserState = 1; // first even offline
    RoomUserInfo offline = User(2, "aa");
    offline.bUserState = 1;
    RoomUserInfo seat5 = User(3, "yy");
    seat5.nSeatList = 5;
    RoomUserInfo seat2 = User(4, "yy");
    seat2.nSeatList = 2;
    RoomUserInfo seatNegative = User(5, "yy");
    seatNegative.nSeatList = -1; // signed: before seat 2
    RoomUserInfo level3 = User(6, "xx");
    level3.bUserLevel = 3;
    RoomUserInfo chair = User(7, "ww", 3);
    RoomUserInfo listener = User(8, "ww", 1);
    RoomUserInfo nameB = User(9, "b");
    RoomUserInfo nameA = User(10, "a");

    std::vector<RoomUserInfo> users{nameB, offline, listener, seat5, chair, nameA,
                                    level3, seat2,   local,    seatNegative};
    // The fixed seed keeps the shuffles repeatable, so a failing round can be run again. Differing
    // start orders show that the result does not depend on the input order.
    std::mt19937 random(42);
    for (int round = 0; round < 5; ++round)
    {
        std::shuffle(users.begin(), users.end(), random);
        manager.SortUserList(users);
        EXPECT_EQ(Ids(users), (std::vector<uint32_t>{1, 5, 4, 3, 6, 7, 10, 9, 8, 2}));
    }
}

// Standard sorting needs a comparison that is irreflexive, asymmetric and transitive; otherwise
// its behaviour is undefined. The loops try these rules on all 12 x 12 x 12 = 1728 triples.
TEST(UserManager, ComparisonIsAStrictWeakOrder)
{
    CUserManager manager;
    manager.SetLocalUserID(1);
    std::vector<RoomUserInfo> users;
    for (uint32_t id = 1; id <= 12; ++id)
    {
        // The remainders mix the sort keys. Ties occur too: users 2 and 11 share name, right,
        // state and seat. User 5 is seated and online, user 4 is offline.
        RoomUserInfo user = User(id, id % 3 ? "same" : "other", static_cast<uint8_t>(1 + id % 3));
        user.bUserState = id % 4 == 0 ? 1 : 0;
        user.nSeatList = id % 5 == 0 ? static_cast<int32_t>(id) : 0;
        users.push_back(user);
    }
    auto less = [&](const RoomUserInfo& a, const RoomUserInfo& b) {
        return manager.CompareUser(a, b) < 0;
    };
    for (const auto& a : users)
    {
        EXPECT_FALSE(less(a, a)) << a.dwUserID; // the local user too
        for (const auto& b : users)
        {
            EXPECT_FALSE(less(a, b) && less(b, a)) << a.dwUserID << " " << b.dwUserID;
            for (const auto& c : users)
            {
                if (less(a, b) && less(b, c))
                {
                    EXPECT_TRUE(less(a, c));
                }
            }
        }
    }
}

TEST(UserManager, CompareByIds)
{
    CUserManager manager;
    manager.AddUser(User(1, "a"));
    manager.AddUser(User(2, "b"));
    EXPECT_EQ(manager.CompareUser(9, 8), -1); // an unknown first id wins even over another
    // A known first id against an unknown second gives the opposite sign, so unknown ids come
    // before known ones. With both known, the records decide, here by name.
    EXPECT_EQ(manager.CompareUser(1, 8), 1);
    EXPECT_LT(manager.CompareUser(1, 2), 0);
}

TEST(UserManager, AddModifyRemoveAndTheDataUser)
{
    CUserManager manager;
    RoomUserInfo first = User(5, "first");
    first.audioChannel.dwSourceID = 900;
    manager.AddUser(first);

    // Adding an id that is already stored is not an update: the name stays "first". The data state
    // is still taken from the pushed record, so the two checks below differ on purpose.
    RoomUserInfo again = User(5, "second");
    again.bDataState = 2;
    manager.AddUser(again);
    RoomUserInfo out;
    ASSERT_TRUE(manager.GetUser(5, out));
    EXPECT_EQ(out.strNickName, "first"); // stored record unchanged ...
    EXPECT_TRUE(manager.HasDataUser());  // ... but the pushed data state counts

    RoomUserInfo modified = User(5, "renamed");
    // An update replaces the record, but a source id of 0 must not wipe the stored 900.
    modified.audioChannel.dwSourceID = 0;
    ASSERT_TRUE(manager.ModifyUser(5, modified));
    ASSERT_TRUE(manager.GetUser(5, out));
    EXPECT_EQ(out.strNickName, "renamed");
    EXPECT_EQ(out.audioChannel.dwSourceID, 900u); // kept
    EXPECT_FALSE(manager.HasDataUser());          // no longer presenting

    // An unknown id is refused rather than added, and a failed GetUser leaves the caller's record
    // as it was, still user 5.
    EXPECT_FALSE(manager.ModifyUser(6, modified));
    EXPECT_FALSE(manager.GetUser(6, out));
    EXPECT_EQ(out.dwUserID, 5u); // untouched

    modified.bDataState = 2;
    manager.ModifyUser(5, modified);
    ASSERT_TRUE(manager.GetDataUser(out));
    // Removing the presenting user must also clear the data user, or the manager would go on
    // reporting someone who has left.
    manager.RemoveUser(5);
    EXPECT_FALSE(manager.HasDataUser());
    EXPECT_EQ(manager.GetUserCount(), 0u);
}

// The last slash becomes a space unless it ends the name: "a/b/c" gives "a/b c", while "abc/"
// stays. Adding and modifying must both apply this, so each path is checked.
TEST(UserManager, DisplayNameNormalisation)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a/b/c", "a/b c"}, {"abc/", "abc/"}, {"abc", "abc"}, {"A/B", "A B"}, {"/x", " x"}, {"", ""},
    };
    for (const auto& [in, expected] : cases)
    {
        CUserManager manager;
        manager.AddUser(User(1, in.empty() ? "-" : in));
        // The builder would turn an empty name into "user1", so the empty case calls the
        // normaliser directly.
        if (in.empty())
        {
            std::string name;
            CUserManager::NormaliseNickName(name);
            EXPECT_EQ(name, "");
            continue;
        }
        RoomUserInfo out;
        manager.GetUser(1, out);
        EXPECT_EQ(out.strNickName, expected) << in;
        manager.ModifyUser(1, User(1, in));
        manager.GetUser(1, out);
        EXPECT_EQ(out.strNickName, expected) << in;
    }
}

TEST(UserManager, OfflineListsAndFilters)
{
    CUserManager manager;
    manager.SetLocalUserID(1);
    RoomUserInfo local = User(1, "me");
    RoomUserInfo grouped = User(2, "grp");
    grouped.bGroupState = 1;
    RoomUserInfo leaving = User(3, "bye");
    leaving.bDataState = 2;
    leaving.bVNCState = 2;
    leaving.audioChannel.bState = 2;
    leaving.audioChannel.bHasAudio = 1;
    RoomUserInfo chair = User(4, "chair", 3);
    RoomUserInfo listener = User(5, "listen", 1);
    for (const auto& user : {local, grouped, leaving, chair, listener})
        manager.AddUser(user);
    EXPECT_EQ(manager.GetChairUserID(), 4u);

    // Going offline keeps the record but resets the data, VNC and audio states, so the count stays
    // 5 while the online count drops to 4.
    manager.ModifyUserOffline(3);
    RoomUserInfo out;
    ASSERT_TRUE(manager.GetUser(3, out));
    EXPECT_EQ(out.bUserState, 1);
    EXPECT_EQ(out.bDataState, 0);
    EXPECT_EQ(out.bVNCState, 0);
    EXPECT_EQ(out.audioChannel.bState, 0);
    EXPECT_EQ(out.audioChannel.bHasAudio, 0);
    EXPECT_FALSE(manager.HasDataUser());
    EXPECT_EQ(manager.GetUserCount(), 5u);
    EXPECT_EQ(manager.GetOnlineCount(), 4u);

    std::vector<RoomUserInfo> list;
    // With flags 0 the local user 1, the grouped user 2 and the offline user 3 are left out. Flags
    // 7 bring all three back, in participant order.
    manager.GetUserList(list, 0);
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{4, 5}));
    list.clear();
    manager.GetUserList(list, 7);
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{1, 4, 2, 5, 3}));
    list.clear();
    manager.GetUserListByRight(list, 3, 7);
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{4}));

    list.clear();
    // "me", "bye" and "listen" contain an e, but user 3 is offline and user 5 is a listener. The
    // empty text matches whoever passes those two filters, user 2 in a group included.
    manager.SearchUser("e", list); // online, not listeners, in id order
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{1}));
    list.clear();
    manager.SearchUser("", list);
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{1, 2, 4}));

    // The lookup goes by strUserName, which the builder leaves unset, so neither a nickname nor
    // the "user4" pattern finds anybody.
    ASSERT_TRUE(manager.GetUserByName("user4", out) == false);
    RoomUserInfo named = User(6, "n");
    named.strUserName = "login6";
    manager.AddUser(named);
    ASSERT_TRUE(manager.GetUserByName("login6", out));
    EXPECT_EQ(out.dwUserID, 6u);
    EXPECT_FALSE(manager.GetUserByName(nullptr, out));
}

TEST(UserManager, TreeLevelsFollowEarlierParents)
{
    CUserManager manager;
    EXPECT_FALSE(manager.HasDeptList());
    manager.AddDeptList({Node("root", ""), Node("a", "root")}, false);
    EXPECT_FALSE(manager.HasDeptList()); // not until the last batch
    // A level is the parent's plus one, but just for parents already seen: "a1" finds "a" from the
    // first batch and gets 3. "late" names "b", which follows it, and so gets 1, as does "x" with
    // its unknown parent.
    manager.AddDeptList({Node("a1", "a"), Node("late", "b"), Node("b", "root"), Node("x", "nowhere")},
                        true);
    ASSERT_TRUE(manager.HasDeptList());
    std::list<DeptNodeInfo> depts;
    manager.GetDeptList(depts);
    EXPECT_EQ(Levels(depts), (std::vector<int32_t>{1, 2, 3, 1, 2, 1}));

    // Another round starts from an empty batch list.
    manager.AddDeptList({Node("only", "")}, true);
    manager.GetDeptList(depts);
    EXPECT_EQ(depts.size(), 1u);

    manager.SetNodeList({Node("n", ""), Node("n1", "n"), Node("n11", "n1")});
    std::list<DeptNodeInfo> nodes;
    manager.GetNodeList(nodes);
    EXPECT_EQ(Levels(nodes), (std::vector<int32_t>{1, 2, 3}));
    // The department tree is the user tree.
    manager.GetUserTreeNodeList(nodes);
    EXPECT_EQ(nodes.front().strNodeID, "only");
    RoomUserInfo user = User(1);
    user.strDeptID = "d";
    user.strNodeID = "n";
    EXPECT_EQ(manager.GetUserTreeNodeID(user), "d");
}

// Clear empties users, departments and the local and companion ids. The chair id stays 3 although
// user 3 is gone, so after a Clear it may name a user that is no longer stored.
TEST(UserManager, ClearKeepsTreeModeShowFlagAndChair)
{
    CUserManager manager;
    manager.SetShowUserTree(true);
    manager.AddUser(User(3, "c", 3));
    manager.SetLocalUserID(3);
    manager.SetCompanionUserID(4);
    manager.AddDeptList({Node("d", "")}, true);
    manager.Clear();
    EXPECT_EQ(manager.GetUserCount(), 0u);
    EXPECT_FALSE(manager.HasDeptList());
    EXPECT_EQ(manager.GetLocalUserID(), 0u);
    EXPECT_EQ(manager.GetCompanionUserID(), 0u);
    EXPECT_TRUE(manager.GetShowUserTree());
    EXPECT_EQ(manager.GetChairUserID(), 3u);
    CUserManager fresh;
    EXPECT_EQ(fresh.GetChairUserID(), 0xFFFFFFFFu);
}

TEST(UserManager, CopyForTheGroupRoomAndClearRecvVideo)
{
    CUserManager manager;
    RoomUserInfo user = User(1);
    VideoChannel channel;
    channel.bID = 0;
    channel.bRecvVideo = 1;
    user.vclMgr.AddChannel(channel);
    manager.AddUser(user);
    // The copy must own its channels: clearing the receive flags in the original afterwards may
    // not reach it.
    CUserManager mainRoom = manager;
    manager.ClearRecvVideo();
    RoomUserInfo out;
    manager.GetUser(1, out);
    EXPECT_FALSE(out.vclMgr.IsRecvVideo());
    mainRoom.GetUser(1, out);
    EXPECT_TRUE(out.vclMgr.IsRecvVideo());
}
