// The participant adaptor over the core's real user manager: the participant order as the list
// and compareUser give it, which participants the list holds, and the answers for unknown ids,
// the main speaker and the department tree.
#include "bridge/UserMgrAdaptor.h"
#include "meetingcore/records/UserManager.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fixture gives this id to the manager, which is how the adaptor knows whom to put first.
constexpr uint32_t kLocalParticipant = 1;

// The values the participant order looks at, in the order the cases list them: {2, 0, 5} is id 2,
// online, seat 5, the rest at their defaults. Two participants therefore tie on whatever a case
// leaves out, and the values it names decide. A new field belongs at the end, or the positional
// cases shift.
struct OrderKeys
{
    uint32_t id;
    uint8_t state = 0; // 0 online, 1 offline
    // 0 means no seat and sorts behind the seated ones, not in front of seat 1.
    int32_t seat = 0;
    uint8_t level = 0;
    uint8_t right = RoomUserInfo::RIGHT_ATTENDER;
    std::string name = "Name";
};

// The record form, for the core's manager. It must set the same fields as ParticipantObject, so
// that the sorted list and compareUser are tested on the same participants.
RoomUserInfo ParticipantRecord(const OrderKeys& keys)
{
    RoomUserInfo user;
    user.dwUserID = keys.id;
    user.bUserState = keys.state;
    user.nSeatList = keys.seat;
    user.bUserLevel = keys.level;
    user.bUserRight = keys.right;
    user.strNickName = keys.name;
    return user;
}

std::shared_ptr<RoomUserInfoObj> ParticipantObject(const OrderKeys& keys)
{
    auto object = std::make_shared<RoomUserInfoObj>();
    object->dwUserID = keys.id;
    object->bUserState = keys.state;
    object->nSeatList = keys.seat;
    object->bUserLevel = keys.level;
    object->bUserRight = keys.right;
    // Reads the bytes as UTF-8, so the non-ASCII names of the cases arrive as the same text that
    // the record holds.
    object->strNickName = QString::fromStdString(keys.name);
    return object;
}

class UserMgrAdaptorTest : public ::testing::Test
{
protected:
    // Set before any participant is added or compared, since the local user's place in the order
    // depends on it.
    UserMgrAdaptorTest() { users.SetLocalUserID(kLocalParticipant); }

    void Add(const OrderKeys& keys) { users.AddUser(ParticipantRecord(keys)); }

    CUserManager users;
    // Declared after the manager whose address it takes: members are built in this order and
    // destroyed in reverse, so the manager outlives the adaptor.
    UserMgrAdaptor adaptor{&users};
};

// In each case, first has to sort before second.
struct OrderCase
{
    const char* what;
    OrderKeys first;
    OrderKeys second;
};

// The rows go from the local user and the online state through seat, level and right to the name.
// A later value counts when the earlier ones tie: level 2 against 1 puts the listener before the
// chair in the last row. A bare 2 in fifth place is the right, equal on both sides so that the
// name decides. The "\xC3\x96" "d" literal is split because a hex escape takes in every hex digit
// after it, and d is one.
const OrderCase kOrderCases[] = {
    {"the local user even offline and without a seat", {kLocalParticipant, 1, 0}, {2, 0, 1}},
    {"online without a seat before offline with seat 1", {2, 0, 0}, {3, 1, 1}},
    {"seat 2 before seat 5", {2, 0, 2}, {3, 0, 5}},
    {"seat 5 before no seat", {2, 0, 5}, {3, 0, 0}},
    {"the higher level", {2, 0, 0, 3}, {3, 0, 0, 1}},
    {"the chair before the attender", {2, 0, 0, 0, RoomUserInfo::RIGHT_CHAIR}, {3, 0, 0, 0, RoomUserInfo::RIGHT_ATTENDER}},
    {"the attender before the listener", {2, 0, 0, 0, RoomUserInfo::RIGHT_ATTENDER}, {3, 0, 0, 0, RoomUserInfo::RIGHT_LISTENER}},
    {"Ann before Bob", {2, 0, 0, 0, 2, "Ann"}, {3, 0, 0, 0, 2, "Bob"}},
    {"an upper-case initial before a lower-case one", {2, 0, 0, 0, 2, "Zed"}, {3, 0, 0, 0, 2, "abe"}},
    {"a prefix before the longer name", {2, 0, 0, 0, 2, "Ann"}, {3, 0, 0, 0, 2, "Anna"}},
    // "Zoë" and "Émile" differ in their first byte: 'Z' (0x5A) against 0xC3.
    {"ASCII before a non-ASCII initial", {2, 0, 0, 0, 2, "Zo\xC3\xAB"}, {3, 0, 0, 0, 2, "\xC3\x89mile"}},
    // "Émile" (C3 89) before "Ödön" (C3 96): the second byte decides.
    {"non-ASCII names by their UTF-8 bytes", {2, 0, 0, 0, 2, "\xC3\x89mile"}, {3, 0, 0, 0, 2, "\xC3\x96" "d\xC3\xB6n"}},
    // The seat outranks level, right and name; the level outranks the right.
    {"a seat before a higher level", {2, 0, 4, 0}, {3, 0, 0, 9}},
    {"a higher level before a higher right", {2, 0, 0, 2, RoomUserInfo::RIGHT_LISTENER}, {3, 0, 0, 1, RoomUserInfo::RIGHT_CHAIR}},
};

TEST_F(UserMgrAdaptorTest, CompareUserAndTheListFollowTheParticipantOrder)
{
    for (const OrderCase& c : kOrderCases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_LT(adaptor.compareUser(ParticipantObject(c.first), ParticipantObject(c.second)), 0);
        // The reverse call makes sure that the sign follows the arguments; a comparison that
        // answered below zero for both would pass the line above.
        EXPECT_GT(adaptor.compareUser(ParticipantObject(c.second), ParticipantObject(c.first)), 0);

        // The list shows the same order where both are online (an offline one is not listed).
        if (c.first.state != 0 || c.second.state != 0)
            continue;
        // A new manager for each row, because the rows use the ids 2 and 3 again with other
        // values.
        CUserManager pair;
        pair.SetLocalUserID(kLocalParticipant);
        // Added in the reverse of the expected order, so that plain insertion order cannot pass
        // for sorting.
        pair.AddUser(ParticipantRecord(c.second));
        pair.AddUser(ParticipantRecord(c.first));
        UserMgrAdaptor listed(&pair);
        QList<std::shared_ptr<RoomUserInfoObj>> list;
        listed.getUserList(&list);
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(list[0]->dwUserID, c.first.id);
        EXPECT_EQ(list[1]->dwUserID, c.second.id);
    }
}

// The ids 2 and 3 differ and everything else ties. The id is no tie-breaker, so 0 means the same
// rank and not the same participant.
TEST_F(UserMgrAdaptorTest, EqualKeysAndNamesCompareEqual)
{
    EXPECT_EQ(adaptor.compareUser(ParticipantObject({2, 0, 3, 1, 2, "Kim"}), ParticipantObject({3, 0, 3, 1, 2, "Kim"})),
              0);
}

TEST_F(UserMgrAdaptorTest, TheListHoldsOnlineParticipantsOutsideGroupsWithTheLocalUserFirst)
{
    // Added out of order. The local user leads although it has no seat, then comes id 3 with seat
    // 2, then id 5 without one.
    Add({5, 0, 0, 0, 2, "Eve"});
    Add({4, 1, 1, 0, 2, "Offline"});
    Add({kLocalParticipant, 0, 0, 0, 1, "Me"});
    Add({3, 0, 2, 0, 2, "Seated"});
    RoomUserInfo grouped = ParticipantRecord({6, 0, 0, 0, 2, "InAGroup"});
    // This participant is online, so the group state alone keeps it out of the list.
    grouped.bGroupState = 1;
    users.AddUser(grouped);

    QList<std::shared_ptr<RoomUserInfoObj>> list{std::make_shared<RoomUserInfoObj>()};
    adaptor.getUserList(&list);
    std::vector<quint64> ids;
    for (const auto& user : list)
        ids.push_back(user->dwUserID);
    // The stale entry is gone; offline and grouped participants are left out.
    EXPECT_EQ(ids, (std::vector<quint64>{kLocalParticipant, 3, 5}));
    EXPECT_EQ(list[2]->strNickName, QStringLiteral("Eve"));
    // Ids 5, 1, 3 and the grouped 6: the count takes in the participant that the list leaves out,
    // so it is not the list's size.
    EXPECT_EQ(adaptor.getOnlineCount(), 4u);
}

TEST_F(UserMgrAdaptorTest, AnUnknownIdAnswersNoAndAnEmptyParticipant)
{
    Add({7, 0, 3, 0, 3, "Known"});
    auto info = std::make_shared<RoomUserInfoObj>();
    ASSERT_TRUE(adaptor.getUser(7, info));
    EXPECT_EQ(info->dwUserID, 7u);
    EXPECT_EQ(info->nSeatList, 3);
    // Differs from the 1 of an empty participant, so that the reset after the failed lookup shows.
    info->TerminalType = 4;

    // A miss overwrites the object with an empty participant, so a caller loses what it held
    // before. getDataUser differs: with no main speaker it leaves the object alone.
    EXPECT_FALSE(adaptor.getUser(8, info));
    EXPECT_EQ(info->dwUserID, 0u);
    EXPECT_EQ(info->nSeatList, 0);
    EXPECT_EQ(info->TerminalType, 1);
    // Only the low 32 bits of an id count.
    EXPECT_TRUE(adaptor.getUser((quint64{1} << 32) | 7, info));
    // The call asked for 4294967303, which is 2^32 + 7; the object gets the stored id and not the
    // one passed in.
    EXPECT_EQ(info->dwUserID, 7u);
}

TEST_F(UserMgrAdaptorTest, TheLocalUserAndTheMainSpeaker)
{
    Add({kLocalParticipant, 0, 0, 0, 2, "Me"});
    auto info = std::make_shared<RoomUserInfoObj>();
    EXPECT_EQ(adaptor.getLocalUserID(), kLocalParticipant);
    ASSERT_TRUE(adaptor.getLocalUser(info));
    EXPECT_EQ(info->strNickName, QStringLiteral("Me"));

    // Nobody holds the main-speaker state: the object stays as it was.
    EXPECT_FALSE(adaptor.hasDataUser());
    EXPECT_FALSE(adaptor.getDataUser(info));
    EXPECT_EQ(info->strNickName, QStringLiteral("Me"));

    RoomUserInfo speaker = ParticipantRecord({9, 0, 0, 0, 2, "Speaker"});
    // Adding a record that carries this state is enough to make the participant the main speaker;
    // no separate call names it.
    speaker.bDataState = RoomUserInfo::STATE_DONE;
    users.AddUser(speaker);
    EXPECT_TRUE(adaptor.hasDataUser());
    ASSERT_TRUE(adaptor.getDataUser(info));
    EXPECT_EQ(info->dwUserID, 9u);
    EXPECT_EQ(info->strNickName, QStringLiteral("Speaker"));
}

TEST_F(UserMgrAdaptorTest, ModifyRemoveAndOffline)
{
    Add({2, 0, 0, 0, 2, "Before"});
    auto info = std::make_shared<RoomUserInfoObj>();
    ASSERT_TRUE(adaptor.getUser(2, info));
    info->strNickName = QString::fromUtf8("After \xE4\xBC\x9A");
    info->bUserRight = RoomUserInfo::RIGHT_CHAIR;
    EXPECT_TRUE(adaptor.modifyUser(2, info));
    // There is no participant 3, and modifying does not add one: the online count of 0 further
    // down would otherwise include it.
    EXPECT_FALSE(adaptor.modifyUser(3, info));
    EXPECT_FALSE(adaptor.modifyUser(2, nullptr));
    // Read from the core's manager directly, so that the check does not lean on the adaptor's own
    // conversion back.
    RoomUserInfo stored;
    ASSERT_TRUE(users.GetUser(2, stored));
    EXPECT_EQ(stored.strNickName, "After \xE4\xBC\x9A");
    EXPECT_EQ(stored.bUserRight, RoomUserInfo::RIGHT_CHAIR);

    // Going offline changes the state and keeps the record: it can still be read, with state 1,
    // but no longer counts as online.
    EXPECT_TRUE(adaptor.modifyUserOffline(2));
    ASSERT_TRUE(users.GetUser(2, stored));
    EXPECT_EQ(stored.bUserState, 1);
    EXPECT_EQ(adaptor.getOnlineCount(), 0u);
    EXPECT_TRUE(adaptor.removeUser(2));
    // Removing the same id again answers true as well, so the result does not tell whether anybody
    // was there.
    EXPECT_TRUE(adaptor.removeUser(2));
    EXPECT_FALSE(users.GetUser(2, stored));
}

TEST_F(UserMgrAdaptorTest, TheTreeListIsAppendedToEachTime)
{
    // Neither node is given a level here. The levels 1 and 2 checked below follow from the child
    // naming "d1" as its parent.
    DeptNodeInfo root;
    root.nNodeType = 2;
    root.strNodeID = "d1";
    root.strNodeName = "Sales \xE4\xBC\x9A";
    DeptNodeInfo child;
    child.nNodeType = 2;
    child.strNodeID = "d2";
    child.strNodeName = "East";
    child.strParentID = "d1";
    users.AddDeptList({root, child}, true);

    // The flag is left at false, and the node list below is filled all the same, so the flag does
    // not hold it back.
    adaptor.setShowUserTree(true);
    EXPECT_TRUE(adaptor.getShowUserTree());
    adaptor.setShowUserTree(false);
    EXPECT_FALSE(adaptor.getShowUserTree());

    QList<std::shared_ptr<DeptNodeInfoObj>> nodes;
    ASSERT_TRUE(adaptor.getUserTreeNodeList(&nodes));
    // Two nodes from each of two calls make four. getUserList replaces its target, but a caller
    // who refreshes this list has to clear it first.
    ASSERT_TRUE(adaptor.getUserTreeNodeList(&nodes));
    ASSERT_EQ(nodes.size(), 4);
    for (int pass = 0; pass < 2; ++pass)
    {
        // Pass 0 looks at indexes 0 and 1, pass 1 at 2 and 3; within each call the parent comes
        // before its child.
        EXPECT_EQ(nodes[2 * pass]->strNodeID, QStringLiteral("d1"));
        EXPECT_EQ(nodes[2 * pass]->strNodeName, QString::fromUtf8("Sales \xE4\xBC\x9A"));
        EXPECT_EQ(nodes[2 * pass]->nLevel, 1);
        EXPECT_EQ(nodes[2 * pass + 1]->strParentID, QStringLiteral("d1"));
        EXPECT_EQ(nodes[2 * pass + 1]->nNodeType, 2);
        EXPECT_EQ(nodes[2 * pass + 1]->nLevel, 2);
    }
}

// An adaptor may be built without a manager and then answers false, 0 or an empty list. A false
// from getUser can therefore mean a missing manager as well as an unknown id.
TEST(UserMgrAdaptorWithoutManagerTest, AnswersNothing)
{
    UserMgrAdaptor adaptor(nullptr);
    auto info = std::make_shared<RoomUserInfoObj>();
    QList<std::shared_ptr<RoomUserInfoObj>> list;
    adaptor.getUserList(&list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(adaptor.getUser(1, info));
    EXPECT_FALSE(adaptor.getLocalUser(info));
    EXPECT_EQ(adaptor.getLocalUserID(), 0u);
    EXPECT_FALSE(adaptor.hasDataUser());
    EXPECT_FALSE(adaptor.modifyUser(1, info));
    EXPECT_EQ(adaptor.compareUser(info, info), 0);
    QList<std::shared_ptr<DeptNodeInfoObj>> nodes;
    EXPECT_FALSE(adaptor.getUserTreeNodeList(&nodes));
}

} // namespace
