// Votes: counting results once, skipping bad indexes, taking over the room's results only
// when their shape fits, the remaining time, and the vote file (read back by xmllint).
#include "ConfigTestDir.h"

#include "meetingcore/records/VoteInfo.h"
#include "wbase/WClock.h"

#include <gtest/gtest.h>

using conftest::ConfigDir;
using conftest::XPath;
using conftest::XmlLintAccepts;

namespace {

// Builds a vote whose texts carry their own indexes, such as "Option 1.2", so a mixed-up item or
// option shows in a comparison. The description holds an ampersand, which the file tests need to
// see escaped.
CVoteInfo MakeVote(int items, int options)
{
    CVoteInfo vote;
    vote.strName = "Lunch";
    vote.strDesc = "Where & when";
    vote.dwDurationMinute = 5;
    vote.bRememNameVote = 1;
    for (int i = 0; i < items; ++i)
    {
        VoteItem item;
        item.nType = i + 1;
        item.strContent = "Question " + std::to_string(i);
        for (int j = 0; j < options; ++j)
            item.lsOption.push_back(VoteOption{"Option " + std::to_string(i) + "." + std::to_string(j), 0, 0});
        vote.vecVoteItem.push_back(item);
    }
    return vote;
}

// Shorthand for one user's answers: pairs of an item index and the chosen option indexes. Bad
// indexes are passed through unchanged, since the tests need them.
std::list<VoteItemResult> Results(std::initializer_list<std::pair<int32_t, std::list<int32_t>>> results)
{
    std::list<VoteItemResult> out;
    for (const auto& [item, sel] : results)
        out.push_back(VoteItemResult{item, sel});
    return out;
}

// The clock offset is global, so it is put back in a destructor; that also happens when an ASSERT
// leaves the test early.
struct ClockOffset
{
    ~ClockOffset() { WBASELIB::SetClockOffsetForTesting(0); }
};

TEST(VoteInfoTest, EachUserCountsOnceAndBadIndexesAreSkipped)
{
    CVoteInfo vote = MakeVote(2, 3);
    vote.StartVote();
    // Items -1 and 5 do not exist and are skipped, and so is option 9 of item 1, but the option 1
    // after it still counts.
    vote.AddVoteResult(7, false, Results({{0, {0, 2}}, {-1, {0}}, {5, {1}}, {1, {9, 1}}}));
    // User 7 has already voted, so this has no effect and option 1 of item 0 stays at 0.
    vote.AddVoteResult(7, false, Results({{0, {1}}}));
    // A give-up has its own counter, which rises even though user 7 voted before.
    vote.AddVoteResult(7, true, {});
    // User 8 is counted as a voter although its one answer names a bad item, which makes the voter
    // count 2.
    vote.AddVoteResult(8, false, Results({{-1, {0}}}));
    EXPECT_EQ(vote.GetVoteUserCount(), 2u);
    EXPECT_EQ(vote.GetGiveupUserCount(), 1u);
    EXPECT_EQ(vote.vecVoteItem[0].lsOption[0].nVotedCount, 1);
    EXPECT_EQ(vote.vecVoteItem[0].lsOption[1].nVotedCount, 0);
    EXPECT_EQ(vote.vecVoteItem[0].lsOption[2].nVotedCount, 1);
    EXPECT_EQ(vote.vecVoteItem[1].lsOption[1].nVotedCount, 1);
    EXPECT_EQ(vote.vecVoteItem[0].mapVoteRet.at(7), (std::list<int32_t>{0, 2}));

    // The local choices end at the first bad index instead of skipping it.
    vote.UpdateLocalResult(Results({{0, {1}}, {1, {0, 7, 2}}, {0, {0}}}));
    EXPECT_EQ(vote.vecVoteItem[0].lsOption[1].bLocalSel, 1);
    EXPECT_EQ(vote.vecVoteItem[1].lsOption[0].bLocalSel, 1);
    EXPECT_EQ(vote.vecVoteItem[1].lsOption[2].bLocalSel, 0);
    EXPECT_EQ(vote.vecVoteItem[0].lsOption[0].bLocalSel, 0);

    // A new start clears every count and choice.
    vote.StartVote();
    EXPECT_EQ(vote.GetVoteUserCount(), 0u);
    EXPECT_TRUE(vote.lsVotedUser.empty());
    EXPECT_EQ(vote.vecVoteItem[0].lsOption[0].nVotedCount, 0);
    EXPECT_EQ(vote.vecVoteItem[0].lsOption[1].bLocalSel, 0);
    EXPECT_TRUE(vote.vecVoteItem[0].mapVoteRet.empty());
}

// The room's copy fits when it has the same two items and at least as many options as the local
// one. Counts, texts and the voter map are taken over, while the user's own choice stays local.
TEST(VoteInfoTest, RoomResultsAreTakenOnlyWhenTheirShapeFits)
{
    CVoteInfo local = MakeVote(2, 2);
    local.vecVoteItem[0].lsOption[1].bLocalSel = 1;
    CVoteInfo room = MakeVote(2, 3);
    room.dwVotedUserCount = 4;
    room.dwGiveupUserCount = 1;
    room.dwAllUserCount = 9;
    room.lsVotedUser = {1, 2, 3, 4};
    room.vecVoteItem[0].lsOption[1].nVotedCount = 3;
    room.vecVoteItem[0].lsOption[1].strText = "renamed";
    room.vecVoteItem[1].mapVoteRet[2] = {0};
    ASSERT_TRUE(local.UpdateVoteResult(room));
    EXPECT_EQ(local.GetVoteUserCount(), 4u);
    EXPECT_EQ(local.GetGiveupUserCount(), 1u);
    EXPECT_EQ(local.GetAllUserCount(), 9u);
    EXPECT_EQ(local.vecVoteItem[0].lsOption[1].nVotedCount, 3);
    EXPECT_EQ(local.vecVoteItem[0].lsOption[1].strText, "renamed");
    EXPECT_EQ(local.vecVoteItem[0].lsOption[1].bLocalSel, 1);
    EXPECT_EQ(local.vecVoteItem[1].mapVoteRet.at(2), std::list<int32_t>{0});
    // The room's third option is not added; the local vote keeps its two.
    EXPECT_EQ(local.vecVoteItem[0].lsOption.size(), 2u);

    // One candidate has too few items, the other too few options. Both must be refused.
    for (const CVoteInfo& bad : {MakeVote(1, 3), MakeVote(2, 1)})
    {
        CVoteInfo before = MakeVote(2, 2);
        CVoteInfo after = before;
        EXPECT_FALSE(after.UpdateVoteResult(bad));
        EXPECT_EQ(after.GetVoteUserCount(), before.GetVoteUserCount());
        EXPECT_EQ(after.vecVoteItem[0].lsOption[0].strText, before.vecVoteItem[0].lsOption[0].strText);
    }
}

// The default of 15 minutes is 900 seconds, and a vote that is not running reports 0.
TEST(VoteInfoTest, RemainingSecondsFollowTheClock)
{
    ClockOffset restore;
    CVoteInfo vote;
    EXPECT_EQ(vote.dwDurationMinute, 15u);
    EXPECT_EQ(vote.GetVoteRemainSecond(), 0u) << "not voting";
    vote.StartVote();
    // After 61.4 seconds, 61 whole ones have passed and 900 - 61 = 839 remain. The extra 400 ms
    // keep the reading away from a second boundary while the test itself takes a little time.
    WBASELIB::SetClockOffsetForTesting(61 * 1000 + 400);
    EXPECT_EQ(vote.GetVoteRemainSecond(), 839u);
    WBASELIB::SetClockOffsetForTesting(900 * 1000);
    EXPECT_EQ(vote.GetVoteRemainSecond(), 0u);
    // Far past the end the answer must stay 0; a plain unsigned subtraction would wrap round to a
    // huge number.
    WBASELIB::SetClockOffsetForTesting(5000 * 1000);
    EXPECT_EQ(vote.GetVoteRemainSecond(), 0u);
    vote.StopVote();
    // With the clock back at the start there would be time left, so the 0 comes from StopVote.
    WBASELIB::SetClockOffsetForTesting(0);
    EXPECT_EQ(vote.GetVoteRemainSecond(), 0u);
}

TEST(VoteInfoTest, ItemsAndResetKeepTheirRules)
{
    CVoteInfo vote = MakeVote(3, 1);
    const uint32_t id = vote.dwVoteID;
    EXPECT_TRUE(vote.FindItem("Question 1"));
    // The whole text has to match; a common beginning is not enough.
    EXPECT_FALSE(vote.FindItem("Question"));
    EXPECT_FALSE(vote.FindItem(nullptr));
    VoteItem item;
    EXPECT_FALSE(vote.FindItemItem(3, item));
    EXPECT_FALSE(vote.FindItemItem(-1, item));
    ASSERT_TRUE(vote.FindItemItem(2, item));
    // The item is a copy, so this edit reaches the vote only through UpdateItem. The entry it came
    // from still reads "Question 2" below.
    item.strContent = "changed";
    vote.UpdateItem(0, item);
    // Indexes outside the list are ignored by UpdateItem and DeleteItem alike. Of three items,
    // only the deletion of index 1 takes effect, leaving the former items 0 and 2.
    vote.UpdateItem(5, item);
    vote.DeleteItem(-1);
    vote.DeleteItem(3);
    vote.DeleteItem(1);
    ASSERT_EQ(vote.vecVoteItem.size(), 2u);
    EXPECT_EQ(vote.vecVoteItem[0].strContent, "changed");
    EXPECT_EQ(vote.vecVoteItem[1].strContent, "Question 2");

    // Leaves a vote that can be filled again: it gets a new id, no items and the default duration,
    // while name and description remain.
    vote.RemoveAll();
    EXPECT_NE(vote.dwVoteID, id);
    EXPECT_TRUE(vote.vecVoteItem.empty());
    EXPECT_EQ(vote.strName, "Lunch");
    EXPECT_EQ(vote.strDesc, "Where & when");
    EXPECT_EQ(vote.dwDurationMinute, 15u);
}

class VoteFileTest : public ConfigDir
{
protected:
    // Lies under the fixture's directory, so the tests need no fixed path.
    std::string File() const { return (m_root / "vote.xml").string(); }
};

TEST_F(VoteFileTest, SavedVoteReadsBackWithCountsCleared)
{
    CVoteInfo vote = MakeVote(2, 3);
    // A count that must not come back: the file describes the vote, not its results.
    vote.vecVoteItem[1].lsOption[2].nVotedCount = 5;
    ASSERT_TRUE(vote.Save(File().c_str()));
    ASSERT_TRUE(XmlLintAccepts(File()));
    EXPECT_EQ(XPath(File(), "string(/Vote/Desc)"), "Where & when");
    EXPECT_EQ(XPath(File(), "string(/Vote/Duration)"), "5");
    EXPECT_EQ(XPath(File(), "string(/Vote/RememName)"), "1");
    EXPECT_EQ(XPath(File(), "count(/Vote/VoteItem)"), "2");
    // XPath counts from 1, so item 2 and option 3 are indexes 1 and 2 here.
    EXPECT_EQ(XPath(File(), "string(/Vote/VoteItem[2]/Option[3])"), "Option 1.2");
    EXPECT_EQ(XPath(File(), "name(/Vote/*[1])"), "Name");

    CVoteInfo loaded;
    ASSERT_TRUE(loaded.Load(File().c_str()));
    EXPECT_EQ(loaded.strName, "Lunch");
    EXPECT_EQ(loaded.strDesc, "Where & when");
    EXPECT_EQ(loaded.dwDurationMinute, 5u);
    EXPECT_EQ(loaded.bRememNameVote, 1);
    ASSERT_EQ(loaded.vecVoteItem.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(loaded.vecVoteItem[i].nType, vote.vecVoteItem[i].nType);
        EXPECT_EQ(loaded.vecVoteItem[i].strContent, vote.vecVoteItem[i].strContent);
        ASSERT_EQ(loaded.vecVoteItem[i].lsOption.size(), 3u);
        for (size_t j = 0; j < 3; ++j)
        {
            EXPECT_EQ(loaded.vecVoteItem[i].lsOption[j].strText, vote.vecVoteItem[i].lsOption[j].strText);
            EXPECT_EQ(loaded.vecVoteItem[i].lsOption[j].nVotedCount, 0);
        }
    }
    EXPECT_FALSE(vote.Save(nullptr));
    // Save does not create the missing directory; it reports failure.
    EXPECT_FALSE(vote.Save((m_root / "missing" / "vote.xml").c_str()));
}

// A false result does not mean an untouched vote. The name is replaced as soon as it is read, the
// old items survive a missing Duration, and they are gone once reading reaches the items. A wrong
// root or broken XML changes neither name nor items.
TEST_F(VoteFileTest, FilesThatBreakTheRulesLoadAsFalse)
{
    const std::string longName(300, 'n');
    struct Case
    {
        const char* what;
        std::string xml;
        bool ok;
        std::string name; // strName afterwards
        // The starting vote has 9 items, so 9 means the old ones were kept and 0 means they were
        // cleared without a replacement.
        size_t items;
    } cases[] = {
        {"items without options", "<Vote><Name>N</Name><Duration>3</Duration><RememName>0</RememName>"
                                  "<VoteItem><Type>1</Type><Content>C</Content></VoteItem></Vote>",
         false, "N", 0},
        {"no Duration", "<Vote><Name>N2</Name><RememName>0</RememName></Vote>", false, "N2", 9},
        {"another root", "<Poll><Name>X</Name></Poll>", false, "old", 9},
        {"not XML", "<Vote><Name>", false, "old", 9},
        {"items missing Type or Content are skipped",
         "<Vote><Name>N</Name><Duration>3</Duration><RememName>0</RememName>"
         "<VoteItem><Content>C</Content><Option>o</Option></VoteItem>"
         "<VoteItem><Type>2</Type><Content>D</Content><Option/><Option>p</Option></VoteItem></Vote>",
         true, "N", 1},
        {"long texts are cut", "<Vote><Name>" + longName + "</Name><Duration>99999999999</Duration>"
                               "<RememName>257</RememName><VoteItem><Type>1</Type><Content>C</Content>"
                               "<Option>o</Option></VoteItem></Vote>",
         true, std::string(255, 'n'), 1},
    };
    // Every case starts from a fresh vote named "old", so what an earlier load left behind cannot
    // hide a difference.
    for (const Case& c : cases)
    {
        conftest::WriteFile(File(), c.xml);
        CVoteInfo vote = MakeVote(9, 1);
        vote.strName = "old";
        EXPECT_EQ(vote.Load(File().c_str()), c.ok) << c.what;
        EXPECT_EQ(vote.strName, c.name) << c.what;
        EXPECT_EQ(vote.vecVoteItem.size(), c.items) << c.what;
    }
    CVoteInfo vote;
    EXPECT_FALSE(vote.Load((m_root / "none.xml").c_str()));
}

} // namespace
