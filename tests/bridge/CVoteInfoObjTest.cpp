// The vote holder: a new vote's values, items in and out through the value objects, answers,
// taking over the room's results, owning its vote alone, and the vote file (read back by
// xmllint and by a new holder).
#include "bridge/objects/CVoteInfoObj.h"

#include "QStringPrinter.h"
#include "TempDir.h"
#include "XmlLint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace
{

// Item() passes no count, so the options it builds start with 0 votes.
std::shared_ptr<VoteOptionObj> Option(const QString& text, qint32 count = 0)
{
    auto option = std::make_shared<VoteOptionObj>();
    option->strText = text;
    option->nVotedCount = count;
    return option;
}

// Makes new objects on each call, so votes built from the same texts share nothing. The item
// carries no answers yet.
std::shared_ptr<VoteItemObj> Item(qint32 type, const QString& content, const QStringList& options)
{
    auto item = std::make_shared<VoteItemObj>();
    item->nType = type;
    item->strContent = content;
    for (const QString& text : options)
        item->lsOption.append(Option(text));
    return item;
}

// `item` and the entries of `selected` are indexes from 0: Answer(0, {1}) picks the second option
// of the first item.
std::shared_ptr<VoteItemResultObj> Answer(qint32 item, QList<qint32> selected)
{
    auto answer = std::make_shared<VoteItemResultObj>();
    answer->nItem = item;
    answer->lsSel = std::move(selected);
    return answer;
}

// What a vote item carries, compared whole.
struct VoteItemView
{
    // The order of the members matters, because ViewOf and one test fill them by position.
    qint32 type;
    QString content;
    QStringList options;
    QList<qint32> counts;
    VoteRetMap answers;
    // Compares texts, counts and answers by value. The items hold their options through shared
    // pointers, so comparing those lists directly would compare addresses. bLocalSel is not part
    // of the view, and tests that care about it look at the options themselves.
    bool operator==(const VoteItemView&) const = default;
    // GoogleTest finds this friend by its argument type and uses it in failure messages. Counts
    // and answers are compared but not printed.
    friend void PrintTo(const VoteItemView& v, std::ostream* out)
    {
        *out << v.type << " " << v.content.toStdString() << " ["
             << v.options.join(u',').toStdString() << "]";
    }
};

VoteItemView ViewOf(const VoteItemObj& item)
{
    VoteItemView view{item.nType, item.strContent, {}, {}, item.mapVoteRet};
    for (const auto& option : item.lsOption)
    {
        view.options.append(option->strText);
        view.counts.append(option->nVotedCount);
    }
    return view;
}

// Reads into a new list each time, since getVoteItemList appends. The views are copies, so a list
// taken before a change can be compared with one taken after it.
QList<VoteItemView> ItemsOf(const CVoteInfoObj& vote)
{
    VoteItemObjList items;
    vote.getVoteItemList(&items);
    QList<VoteItemView> views;
    for (const auto& item : items)
        views.append(ViewOf(*item));
    return views;
}

// The vote's name and description as the holder reads them out.
std::pair<QString, QString> VoteTexts(const CVoteInfoObj& vote)
{
    // Both texts start filled, so a getter that wrote nothing would be noticed.
    QString name = QStringLiteral("replaced");
    QString desc = QStringLiteral("replaced");
    vote.getName(&name);
    vote.getDesc(&desc);
    return {name, desc};
}

// Two items in the holder, the second with three options.
std::shared_ptr<CVoteInfoObj> TwoItemVote()
{
    auto vote = std::make_shared<CVoteInfoObj>();
    // The items have different numbers of options, two and three, which the takeover test relies
    // on. The last option's text is a four-byte UTF-8 sequence, which a QString stores as two
    // units, so conversions are tried on that too.
    vote->setVoteItemList(
        {Item(1, QStringLiteral("Lunch?"), {QStringLiteral("yes"), QStringLiteral("no")}),
         Item(2, QString::fromUtf8("\xe5\x93\xaa\xe5\xa4\xa9\xef\xbc\x9f"),
              {QStringLiteral("Mon"), QStringLiteral("Tue"),
               QString::fromUtf8("\xf0\x9f\x8e\x89")})});
    return vote;
}

TEST(CVoteInfoObj, NewHolderHoldsAFreshVote)
{
    CVoteInfoObj vote;
    ASSERT_NE(vote.voteInfo(), nullptr);
    EXPECT_EQ(vote.getDurationMinute(), 15u);
    EXPECT_FALSE(vote.isVoting());
    // The duration is already 15 minutes, but no time remains to be counted until the vote is
    // started.
    EXPECT_EQ(vote.getVoteRemainSecond(), 0u);
    EXPECT_TRUE(ItemsOf(vote).isEmpty());
    EXPECT_EQ(vote.getVoteUserCount(), 0u);
    EXPECT_EQ(vote.getGiveupUserCount(), 0u);
    EXPECT_EQ(vote.getAllUserCount(), 0u);
    EXPECT_FALSE(vote.getRememNameVote());
    // Two holders made right after each other must still get different ids.
    EXPECT_NE(CVoteInfoObj().getVoteID(), vote.getVoteID());
}

TEST(CVoteInfoObj, DescriptionValuesAreStoredIn32Bits)
{
    CVoteInfoObj vote;
    vote.setName(QString::fromUtf8("\xe6\x8a\x95\xe7\xa5\xa8 \xf0\x9f\x97\xb3"));
    vote.setDesc(QStringLiteral("Pick one"));
    // 4294967296 is 2 to the power of 32, so cutting to 32 bits leaves 30. The vote id and the
    // voted count below are cut the same way, to 7 and 3.
    vote.setDurationMinute(4294967296ull + 30);
    vote.setRememNameVote(true);
    // The largest value that fits. It has to come back as 4294967295 and not as a negative number.
    vote.setCreateUserID(0xFFFFFFFFull);
    vote.setVoteID(4294967296ull + 7);
    vote.setAllUserCnt(12);
    vote.setVotedUserCount(4294967296ull + 3);
    vote.setGiveupUserCount(2);
    EXPECT_EQ(VoteTexts(vote),
              std::make_pair(QString::fromUtf8("\xe6\x8a\x95\xe7\xa5\xa8 \xf0\x9f\x97\xb3"),
                             QStringLiteral("Pick one")));
    EXPECT_EQ(vote.getDurationMinute(), 30u);
    EXPECT_TRUE(vote.getRememNameVote());
    EXPECT_EQ(vote.getCreateUserID(), 4294967295u);
    EXPECT_EQ(vote.getVoteID(), 7u);
    EXPECT_EQ(vote.getAllUserCount(), 12u);
    EXPECT_EQ(vote.getVoteUserCount(), 3u);
    EXPECT_EQ(vote.getGiveupUserCount(), 2u);
    // An empty name empties the text it is read into.
    vote.setName(NewText());
    EXPECT_TRUE(VoteTexts(vote).first.isEmpty());
    // Nothing is checked after this: the call only has to accept a null text and return.
    vote.getName(nullptr);
}

TEST(CVoteInfoObj, ItemListIsReplacedWholeAndAppendedOnRead)
{
    auto vote = TwoItemVote();
    VoteItemObjList items;
    vote->getVoteItemList(&items);
    // The second read into the same list adds two more items, giving four, with items 2 and 3
    // equal to 0 and 1.
    vote->getVoteItemList(&items);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(ViewOf(*items[0]), ViewOf(*items[2]));
    EXPECT_EQ(ViewOf(*items[1]), ViewOf(*items[3]));
    EXPECT_EQ(items[1]->strContent, QString::fromUtf8("\xe5\x93\xaa\xe5\xa4\xa9\xef\xbc\x9f"));
    EXPECT_EQ(items[1]->lsOption[2]->strText, QString::fromUtf8("\xf0\x9f\x8e\x89"));

    // The null entry is skipped, and the one real item replaces both earlier ones.
    vote->setVoteItemList({Item(3, QStringLiteral("only"), {QStringLiteral("a")}), nullptr});
    ASSERT_EQ(ItemsOf(*vote).size(), 1);
    EXPECT_EQ(ItemsOf(*vote)[0].type, 3);
    vote->setVoteItemList({});
    EXPECT_TRUE(ItemsOf(*vote).isEmpty());
}

TEST(CVoteInfoObj, UserSevenAnswersTheSecondOption)
{
    CVoteInfoObj vote;
    vote.setVoteItemList(
        {Item(1, QStringLiteral("Q"), {QStringLiteral("a"), QStringLiteral("b")})});
    vote.startVote();
    EXPECT_TRUE(vote.isVoting());
    EXPECT_GT(vote.getVoteRemainSecond(), 0u);
    // Only a range can be checked because the clock runs on: 15 minutes are at most 900 seconds.
    EXPECT_LE(vote.getVoteRemainSecond(), 15u * 60);
    // User 7 picks index 1, so the second option goes from 0 to 1 and the item's answers gain the
    // entry 7 with {1}.
    vote.addVoteResult(7, false, {Answer(0, {1})});
    auto item = std::make_shared<VoteItemObj>();
    ASSERT_TRUE(vote.findItem(0, item));
    ASSERT_EQ(item->lsOption.size(), 2);
    EXPECT_EQ(item->lsOption[0]->nVotedCount, 0);
    EXPECT_EQ(item->lsOption[1]->nVotedCount, 1);
    EXPECT_EQ(item->mapVoteRet, (VoteRetMap{{7, {1}}}));
    EXPECT_EQ(vote.getVoteUserCount(), 1u);

    // The same user again, answering or giving up, is counted once each way.
    vote.addVoteResult(7, false, {Answer(0, {0})});
    // The id is cut to 32 bits and becomes 9, so the next line is the same user giving up again
    // and the count stays 1.
    vote.addVoteResult(4294967296ull + 9, true, {});
    vote.addVoteResult(9, true, {});
    EXPECT_EQ(vote.getVoteUserCount(), 1u);
    EXPECT_EQ(vote.getGiveupUserCount(), 1u);
    auto again = std::make_shared<VoteItemObj>();
    ASSERT_TRUE(vote.findItem(0, again));
    // The first answer stands: user 7's later choice of option 0 was not counted.
    EXPECT_EQ(again->lsOption[0]->nVotedCount, 0);

    vote.stopVote();
    EXPECT_FALSE(vote.isVoting());
    EXPECT_EQ(vote.getVoteRemainSecond(), 0u);
}

TEST(CVoteInfoObj, LocalResultMarksTheChosenOptions)
{
    auto vote = TwoItemVote();
    // The answers come in the opposite order to the items, so they must be matched by their item
    // index and not by their position in the list.
    vote->updateLocalResult({Answer(1, {0, 2}), Answer(0, {1})});
    VoteItemObjList objects;
    vote->getVoteItemList(&objects);
    ASSERT_EQ(objects.size(), 2);
    EXPECT_EQ(objects[0]->lsOption[0]->bLocalSel, 0);
    EXPECT_EQ(objects[0]->lsOption[1]->bLocalSel, 1);
    EXPECT_EQ(objects[1]->lsOption[0]->bLocalSel, 1);
    EXPECT_EQ(objects[1]->lsOption[1]->bLocalSel, 0);
    EXPECT_EQ(objects[1]->lsOption[2]->bLocalSel, 1);
}

TEST(CVoteInfoObj, IndexesOutOfRangeChangeNothing)
{
    auto vote = TwoItemVote();
    const auto before = ItemsOf(*vote);
    // One below the range, the first index past the two items, and one far outside.
    for (int index : {-1, 2, 1000})
    {
        SCOPED_TRACE(index);
        vote->deleteItem(index);
        vote->updateItem(index, Item(9, QStringLiteral("new"), {QStringLiteral("x")}));
        EXPECT_EQ(ItemsOf(*vote), before);

        // findItem out of range: false, and the object filled from an empty item.
        auto item = Item(5, QStringLiteral("stale"), {});
        EXPECT_FALSE(vote->findItem(index, item));
        EXPECT_EQ(item->nType, 0);
        EXPECT_TRUE(item->strContent.isEmpty());
        // QString tells a null text from an empty one. The stale text has been overwritten with an
        // empty text, not reset to null.
        EXPECT_FALSE(item->strContent.isNull());
        EXPECT_TRUE(item->lsOption.isEmpty());
    }
    // The index is valid here, so it is the null item alone that makes the call do nothing.
    vote->updateItem(0, nullptr);
    EXPECT_EQ(ItemsOf(*vote), before);
}

TEST(CVoteInfoObj, ItemsAreUpdatedFoundAndDeletedByIndex)
{
    auto vote = TwoItemVote();
    // The item is replaced whole: its two options give way to one, whose count is 0.
    vote->updateItem(0, Item(8, QStringLiteral("Dinner?"), {QStringLiteral("y")}));
    auto item = std::make_shared<VoteItemObj>();
    ASSERT_TRUE(vote->findItem(0, item));
    EXPECT_EQ(ViewOf(*item),
              (VoteItemView{8, QStringLiteral("Dinner?"), {QStringLiteral("y")}, {0}, {}}));
    EXPECT_TRUE(vote->findItem(QStringLiteral("Dinner?")));
    EXPECT_TRUE(vote->findItem(QString::fromUtf8("\xe5\x93\xaa\xe5\xa4\xa9\xef\xbc\x9f")));
    // The search by text is exact, including upper and lower case.
    EXPECT_FALSE(vote->findItem(QStringLiteral("dinner?")));
    // A null text finds no item.
    EXPECT_FALSE(vote->findItem(QString()));

    vote->deleteItem(0);
    const auto items = ItemsOf(*vote);
    ASSERT_EQ(items.size(), 1);
    // The second item has moved up to index 0, so indexes held from before a deletion no longer
    // fit.
    EXPECT_EQ(items[0].type, 2);
    vote->removeAllItem();
    EXPECT_TRUE(ItemsOf(*vote).isEmpty());
}

TEST(CVoteInfoObj, RemoveAllStartsAFreshVoteButKeepsItsTexts)
{
    auto vote = TwoItemVote();
    vote->setName(QStringLiteral("name"));
    vote->setDesc(QStringLiteral("desc"));
    // This value and the ones set after it are moved away from those of a new vote, so that the
    // checks after removeAll show a real reset: 40 goes back to 15 and 5 to 0.
    vote->setDurationMinute(40);
    vote->setAllUserCnt(5);
    vote->setCreateUserID(3);
    vote->setRememNameVote(true);
    vote->startVote();
    vote->addVoteResult(1, false, {});
    const quint64 id = vote->getVoteID();
    vote->removeAll();
    EXPECT_TRUE(ItemsOf(*vote).isEmpty());
    EXPECT_EQ(vote->getDurationMinute(), 15u);
    EXPECT_EQ(vote->getAllUserCount(), 0u);
    EXPECT_EQ(vote->getCreateUserID(), 0u);
    EXPECT_EQ(vote->getVoteUserCount(), 0u);
    EXPECT_FALSE(vote->getRememNameVote());
    EXPECT_FALSE(vote->isVoting());
    EXPECT_NE(vote->getVoteID(), id);
    EXPECT_EQ(VoteTexts(*vote), std::make_pair(QStringLiteral("name"), QStringLiteral("desc")));
}

TEST(CVoteInfoObj, RoomResultsAreTakenOverOnlyFromAVoteOfTheSameShape)
{
    auto room = TwoItemVote();
    // Ten users in all, one of whom answers and one gives up. These three numbers must all arrive
    // in the local vote.
    room->setAllUserCnt(10);
    room->startVote();
    room->addVoteResult(7, false, {Answer(0, {1}), Answer(1, {0, 2})});
    room->addVoteResult(8, true, {});

    // Fewer items, or fewer options in an item, than this vote: nothing changes.
    auto fewerItems = std::make_shared<CVoteInfoObj>();
    fewerItems->setVoteItemList(
        {Item(1, QStringLiteral("X"), {QStringLiteral("a"), QStringLiteral("b")})});
    fewerItems->setAllUserCnt(3);
    auto fewerOptions = std::make_shared<CVoteInfoObj>();
    fewerOptions->setVoteItemList(
        {Item(1, QStringLiteral("X"), {QStringLiteral("a"), QStringLiteral("b")}),
         Item(2, QStringLiteral("Y"), {QStringLiteral("a"), QStringLiteral("b")})});
    // Serves as a marker: if anything were taken over before the shape had been checked, the local
    // vote would read 3 and not 0. In this vote the first item fits and only the second is an
    // option short, so both items have to be looked at first.
    fewerOptions->setAllUserCnt(3);
    for (const auto& other : {fewerItems, fewerOptions})
    {
        auto local = TwoItemVote();
        const auto before = ItemsOf(*local);
        local->updateVoteResult(other);
        EXPECT_EQ(ItemsOf(*local), before);
        EXPECT_EQ(local->getAllUserCount(), 0u);
    }

    auto local = TwoItemVote();
    local->updateVoteResult(room);
    // A null vote is ignored and must not disturb the results just taken over.
    local->updateVoteResult(nullptr);
    EXPECT_EQ(ItemsOf(*local), ItemsOf(*room));
    EXPECT_EQ(local->getAllUserCount(), 10u);
    EXPECT_EQ(local->getVoteUserCount(), 1u);
    EXPECT_EQ(local->getGiveupUserCount(), 1u);
    // Each user's choices are taken over as well as the totals.
    EXPECT_EQ(ItemsOf(*local)[1].answers, (VoteRetMap{{7, {0, 2}}}));
}

TEST(CVoteInfoObj, HolderOwnsItsVoteAlone)
{
    CVoteInfoObj vote;
    // Each vote handed over replaces and frees the one held before; LeakSanitizer would
    // report a vote left behind.
    auto first = std::make_unique<CVoteInfo>();
    first->strName = "first";
    vote.setVoteInfo(std::move(first));
    auto second = std::make_unique<CVoteInfo>();
    second->strName = "second";
    // Taken before the move, since `second` is empty afterwards. It shows that the holder keeps
    // this very object and not a copy.
    CVoteInfo* const held = second.get();
    vote.setVoteInfo(std::move(second));
    EXPECT_EQ(vote.voteInfo(), held);
    EXPECT_EQ(VoteTexts(vote).first, QStringLiteral("second"));

    // Without a vote every operation does nothing.
    vote.setVoteInfo(nullptr);
    vote.setName(QStringLiteral("x"));
    vote.setVoteItemList({Item(1, QStringLiteral("Q"), {QStringLiteral("a")})});
    vote.startVote();
    vote.addVoteResult(1, false, {Answer(0, {0})});
    vote.updateVoteResult(TwoItemVote());
    EXPECT_FALSE(vote.isVoting());
    // There is no vote to ask, so this is 0 and not the 15 of a new vote.
    EXPECT_EQ(vote.getDurationMinute(), 0u);
    EXPECT_TRUE(ItemsOf(vote).isEmpty());
    EXPECT_FALSE(vote.findItem(0, std::make_shared<VoteItemObj>()));
    EXPECT_FALSE(vote.findItem(QStringLiteral("Q")));
    EXPECT_FALSE(vote.save(QStringLiteral("/nonexistent/never")));
    EXPECT_FALSE(vote.load(QStringLiteral("/nonexistent/never")));
    TwoItemVote()->updateVoteResult(std::make_shared<CVoteInfoObj>()); // holds no items: fine
}

TEST(CVoteInfoObj, SaveResultDoesNothing)
{
    EXPECT_FALSE(TwoItemVote()->saveResult(QStringLiteral("/tmp/never-written")));
    // The path is a fixed one, so a file left there by anything else would fail this check too.
    EXPECT_FALSE(std::filesystem::exists("/tmp/never-written"));
}

TEST(CVoteInfoObjConversions, ItemObjectToCoreAndBack)
{
    auto item =
        Item(-4, QString::fromUtf8("\xe2\x9c\x93 ok"), {QStringLiteral("a"), QStringLiteral("b")});
    // The changes are made to the second option, so that a mix-up of the two would show. The
    // negative numbers check that signs survive.
    item->lsOption[1]->bLocalSel = 1;
    item->lsOption[1]->nVotedCount = -2;
    // Four keys but only two ids after the cut: -1 and 4294967295 both give 0xFFFFFFFF, while 1
    // and 4294967297 both give 1.
    item->mapVoteRet = {{-1, {2, -3}}, {1, {0}}, {4294967297, {9}}, {4294967295, {5}}};
    VoteItem param;
    ASSERT_TRUE(CVoteInfoObj::VoteItemObject(item, &param));
    EXPECT_EQ(param.nType, -4);
    EXPECT_EQ(param.strContent, "\xe2\x9c\x93 ok");
    ASSERT_EQ(param.lsOption.size(), 2u);
    EXPECT_EQ(param.lsOption[1].bLocalSel, 1);
    EXPECT_EQ(param.lsOption[1].nVotedCount, -2);
    // Keys cut to 32 bits; of two that give one id the first in order keeps its list: -1 before
    // 4294967295, 1 before 4294967297.
    const std::map<uint32_t, std::list<int32_t>> expected{{0xFFFFFFFFu, {2, -3}}, {1u, {0}}};
    EXPECT_EQ(param.mapVoteRet, expected);

    // Back into an object that already holds an option and an answer: both are added to.
    auto back = Item(0, QStringLiteral("old"), {QStringLiteral("kept")});
    back->mapVoteRet = {{2, {1}}};
    ASSERT_TRUE(CVoteInfoObj::VoteItemParam(param, back));
    EXPECT_EQ(back->nType, -4);
    EXPECT_EQ(back->strContent, QString::fromUtf8("\xe2\x9c\x93 ok"));
    // The kept option stays at index 0 and the two converted ones follow, so index 2 is the option
    // marked as selected.
    ASSERT_EQ(back->lsOption.size(), 3);
    EXPECT_EQ(back->lsOption[0]->strText, QStringLiteral("kept"));
    EXPECT_EQ(back->lsOption[2]->bLocalSel, 1);
    // Ids are widened without a sign, so the key that went in as -1 comes back as 4294967295.
    EXPECT_EQ(back->mapVoteRet, (VoteRetMap{{1, {0}}, {2, {1}}, {4294967295, {2, -3}}}));

    EXPECT_FALSE(CVoteInfoObj::VoteItemObject(nullptr, &param));
    EXPECT_FALSE(CVoteInfoObj::VoteItemObject(item, nullptr));
    EXPECT_FALSE(CVoteInfoObj::VoteItemParam(param, nullptr));
}

TEST(CVoteInfoObjConversions, AnswersAreAppendedInOrder)
{
    // The list already holds one element, which must stay in front of the answers added.
    std::list<VoteItemResult> list(1);
    ASSERT_TRUE(CVoteInfoObj::ArrayVoteResult({Answer(2, {1, -1}), nullptr, Answer(0, {})}, &list));
    // One element from before and two answers. The null entry adds nothing.
    ASSERT_EQ(list.size(), 3u);
    auto it = std::next(list.begin());
    EXPECT_EQ(it->nItem, 2);
    EXPECT_EQ(it->lsSel, (std::list<int32_t>{1, -1}));
    EXPECT_EQ(std::next(it)->nItem, 0);
    // An answer without a selection is still an entry of its own.
    EXPECT_TRUE(std::next(it)->lsSel.empty());
    EXPECT_FALSE(CVoteInfoObj::ArrayVoteResult({}, nullptr));
}

class VoteFileTest : public testing::Test
{
protected:
    kes_test::TempDir dir{"bridge-vote"};

    // A path of exactly the given UTF-8 length inside the folder, through sub-folders so that no
    // part of it exceeds the file system's name limit.
    std::string PathOfLength(size_t length)
    {
        std::filesystem::path path = dir.Path();
        // Each round adds 101 bytes, a slash and a 100-byte folder, as long as more than 20 are
        // left for the last part. From a 40-byte folder, 255 gives one round to 141, since 141 +
        // 121 is no longer below 255.
        while (path.string().size() + 1 + 100 + 20 < length)
        {
            path /= std::string(100, 'd');
            // An existing folder is no error here, so asking for 255 and then 256 bytes can go
            // through the same sub-folders.
            std::filesystem::create_directory(path);
        }
        std::string result = path.string() + "/";
        // Fills the rest exactly: with 142 bytes so far and 4 for the ending, 255 needs 109
        // letters. The subtraction is unsigned, so the test folder's path must be at least 5 bytes
        // shorter than the length asked for.
        result += std::string(length - result.size() - 4, 'v') + ".xml";
        return result;
    }
};

TEST_F(VoteFileTest, SavedVoteIsWellFormedAndLoadsIntoANewHolder)
{
    auto vote = TwoItemVote();
    // Angle brackets and the ampersand are markup in XML, so the name comes back whole only if it
    // is escaped on writing.
    vote->setName(QString::fromUtf8("Team <vote> & \xe6\x8a\x95\xe7\xa5\xa8"));
    vote->setDesc(QStringLiteral("\"quoted\""));
    vote->setDurationMinute(25);
    vote->setRememNameVote(true);
    const std::string path = dir.File("vote.xml");
    ASSERT_TRUE(vote->save(QString::fromStdString(path)));

    // A separate parser judges the file, because the holder's own reader could accept a mistake
    // that its writer makes.
    ASSERT_TRUE(kes_test::XmlLintAccepts(path));
    EXPECT_EQ(kes_test::XPath(path, "string(/Vote/Name)"),
              "Team <vote> & \xe6\x8a\x95\xe7\xa5\xa8");
    EXPECT_EQ(kes_test::XPath(path, "count(/Vote/VoteItem)"), "2");
    // XPath counts from 1, so this is the option at index 2 of the item at index 1.
    EXPECT_EQ(kes_test::XPath(path, "string(/Vote/VoteItem[2]/Option[3])"), "\xf0\x9f\x8e\x89");

    CVoteInfoObj loaded;
    ASSERT_TRUE(loaded.load(QString::fromStdString(path)));
    EXPECT_EQ(ItemsOf(loaded), ItemsOf(*vote));
    EXPECT_EQ(VoteTexts(loaded),
              std::make_pair(QString::fromUtf8("Team <vote> & \xe6\x8a\x95\xe7\xa5\xa8"),
                             QStringLiteral("\"quoted\"")));
    EXPECT_EQ(loaded.getDurationMinute(), 25u);
    EXPECT_TRUE(loaded.getRememNameVote());
}

TEST_F(VoteFileTest, PathsOf256BytesAreRefused)
{
    auto vote = TwoItemVote();
    vote->setName(QStringLiteral("name")); // the file's reader requires one
    const std::string path255 = PathOfLength(255);
    ASSERT_EQ(path255.size(), 255u);
    EXPECT_TRUE(vote->save(QString::fromStdString(path255)));
    EXPECT_TRUE(std::filesystem::exists(path255));
    CVoteInfoObj loaded;
    EXPECT_TRUE(loaded.load(QString::fromStdString(path255)));

    const std::string path256 = PathOfLength(256);
    ASSERT_EQ(path256.size(), 256u);
    EXPECT_FALSE(vote->save(QString::fromStdString(path256)));
    EXPECT_FALSE(std::filesystem::exists(path256));
    // Puts a good file at the longer path, so that load can fail only because of the length and
    // not because the file is missing.
    std::filesystem::copy_file(path255, path256);
    EXPECT_FALSE(loaded.load(QString::fromStdString(path256)));

    // Counted in UTF-8 bytes, not characters: 85 three-byte characters make 255 bytes.
    const std::string wide =
        dir.File("") + std::string(255 - dir.File("").size() - 4 - 3, 'w') + "\xe6\x96\x87.xml";
    ASSERT_EQ(wide.size(), 255u);
    EXPECT_TRUE(vote->save(QString::fromStdString(wide)));
    // One more three-byte character makes 258 bytes but fewer than 256 characters, so a limit
    // counted in characters would let it through.
    EXPECT_FALSE(
        vote->save(QString::fromStdString(wide).insert(dir.File("").size(), QChar(0x6587))));
}

TEST_F(VoteFileTest, MissingOrUnusablePathsAnswerFalse)
{
    auto vote = TwoItemVote();
    EXPECT_FALSE(vote->save(QString()));
    EXPECT_FALSE(vote->load(QString()));
    EXPECT_FALSE(vote->save(NewText()));
    EXPECT_FALSE(vote->load(QString::fromStdString(dir.File("missing.xml"))));
    // save does not create a missing folder.
    EXPECT_FALSE(vote->save(QString::fromStdString(dir.File("no-such-folder/vote.xml"))));
    // A zero inside the path would end it early and name another file.
    const QString cut = QString::fromStdString(dir.File("a")) + QChar(0) + QStringLiteral("b.xml");
    EXPECT_FALSE(vote->save(cut));
    // "a" is the name that would be left if the path ended at the zero.
    EXPECT_FALSE(std::filesystem::exists(dir.File("a")));
    // The failed loads above have left the items in place.
    EXPECT_EQ(ItemsOf(*vote).size(), 2);
}

} // namespace
