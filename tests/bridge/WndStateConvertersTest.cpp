// The layout state between RoomWndState and RoomWndStateObj: generated states both ways, lists
// replaced only by non-empty sources, ids cut to 32 bits, and the targets' own sub-objects.
#include "bridge/converters/WndStateConverters.h"

#include "MeetingRecordGenerator.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace
{

using BlockTuple = std::tuple<int, int, quint64, quint32>;

// Tuples let the tests compare whole blocks with one ==. The order of the members is pos,
// dataType, dataID, userData, and the literal tuples in the tests follow it.
BlockTuple BlockFields(const DataBlock& b)
{
    return {b.pos, b.dataType, b.dataID, b.userData};
}

std::vector<BlockTuple> AreaFields(const AreaData& a)
{
    // The first entry carries the area's own values and the blocks follow, so a different number
    // or order of blocks also makes two areas unequal. The casts through quint32 keep the 32-bit
    // pattern of a negative style: -1 becomes 4294967295 and is not sign-extended to 64 bits.
    std::vector<BlockTuple> fields{
        {a.id, a.screenID, quint64(quint32(a.style)), quint32(a.userData)}};
    for (const DataBlock& b : a.dataBlockList)
        fields.push_back(BlockFields(b));
    return fields;
}

auto WndStateFields(const RoomWndState& s)
{
    return std::make_tuple(s.screenID, s.layoutMode, s.fullArea.style, s.fullArea.userData,
                           s.fullArea.idSet, AreaFields(s.tabArea), AreaFields(s.splitArea),
                           BlockFields(s.fullDataBlock));
}

TEST(WndStateConverters, GeneratedStatesRoundTripThroughObjects)
{
    MeetingRecordGenerator generate(76);
    for (int i = 0; i < 200; ++i)
    {
        const RoomWndState record = generate.WndState();
        // The object and the record below are new in each pass. An empty source list leaves the
        // target's list alone, so reused targets would carry blocks over from the pass before.
        auto object = std::make_shared<RoomWndStateObj>();
        ASSERT_TRUE(CPPTOOC_RoomWndState(record, object));
        // Checked halfway, so that blocks lost on the way into the object are not blamed on the
        // way back.
        EXPECT_EQ(object->splitArea->dataBlockList.size(),
                  qsizetype(record.splitArea.dataBlockList.size()));
        RoomWndState back;
        ASSERT_TRUE(OCTOCPP_RoomWndState(object, &back));
        EXPECT_EQ(WndStateFields(back), WndStateFields(record));
    }
}

TEST(WndStateConverters, ObjectValuesReachTheRecordInOrder)
{
    auto state = std::make_shared<RoomWndStateObj>();
    state->screenID = 2;
    state->layoutMode = -3;
    state->fullArea->style = 8;
    state->fullArea->userData = -9;
    state->fullArea->idSet = {3, 200};
    // Two blocks with different values, so that a swapped order shows at the front and back of the
    // record's list.
    state->tabArea->dataBlockList = {std::make_shared<DataBlockObj>(),
                                     std::make_shared<DataBlockObj>()};
    state->tabArea->dataBlockList[0]->pos = 1;
    state->tabArea->dataBlockList[0]->dataType = 2;
    state->tabArea->dataBlockList[1]->pos = 2;
    // 4294967296 is 2^32, so the record receives 5.
    state->tabArea->dataBlockList[1]->dataID = 4294967296ull + 5; // the low 32 bits travel
    state->splitArea->userData = 9;
    state->fullDataBlock->dataID = 0xFFFFFFFFull;
    state->fullDataBlock->userData = 0xFFFFFFFFu;

    RoomWndState record;
    ASSERT_TRUE(OCTOCPP_RoomWndState(state, &record));
    EXPECT_EQ(record.screenID, 2);
    EXPECT_EQ(record.layoutMode, -3);
    EXPECT_EQ(record.fullArea.style, 8);
    EXPECT_EQ(record.fullArea.userData, -9);
    EXPECT_EQ(record.fullArea.idSet, (std::vector<uint8_t>{3, 200}));
    // The test never sets the ids or the tab area's style, so these values are the object's own
    // defaults, copied like any others.
    EXPECT_EQ(record.tabArea.id, 1);
    EXPECT_EQ(record.tabArea.style, 1);
    EXPECT_EQ(record.splitArea.id, 2);
    EXPECT_EQ(record.splitArea.userData, 9);
    ASSERT_EQ(record.tabArea.dataBlockList.size(), 2u);
    EXPECT_EQ(BlockFields(record.tabArea.dataBlockList.front()), (BlockTuple{1, 2, 0, 0}));
    EXPECT_EQ(BlockFields(record.tabArea.dataBlockList.back()), (BlockTuple{2, 0, 5, 0}));
    // The 6 is the data type a new object's full block starts with. The two largest 32-bit values
    // must arrive without turning negative.
    EXPECT_EQ(BlockFields(record.fullDataBlock), (BlockTuple{0, 6, 0xFFFFFFFFull, 0xFFFFFFFFu}));

    auto object = std::make_shared<RoomWndStateObj>();
    ASSERT_TRUE(CPPTOOC_RoomWndState(record, object));
    EXPECT_EQ(object->fullArea->idSet, (QList<quint8>{3, 200}));
    EXPECT_EQ(object->fullDataBlock->dataID, 4294967295ull); // widened without sign
    EXPECT_TRUE(object->IsHaveFullArea());
}

TEST(WndStateConverters, EmptySourceListsLeaveTheTargetsLists)
{
    // Record to object: an empty block list or id vector keeps what the object held.
    auto object = std::make_shared<RoomWndStateObj>();
    // The list comparison below compares pointers, so it passes only if this very block is still
    // there and not an equal copy.
    auto kept = std::make_shared<DataBlockObj>();
    object->splitArea->dataBlockList = {kept};
    object->fullArea->idSet = {7};
    RoomWndState empty;
    // A plain value set beside the empty list shows that only the list is passed over, while the
    // rest of the area is still copied.
    empty.splitArea.style = 5;
    ASSERT_TRUE(CPPTOOC_RoomWndState(empty, object));
    EXPECT_EQ(object->splitArea->dataBlockList, DataBlockObjList{kept});
    EXPECT_EQ(object->splitArea->style, 5);
    EXPECT_EQ(object->fullArea->idSet, QList<quint8>{7});

    // A new object receiving an empty split area has an empty list.
    auto fresh = std::make_shared<RoomWndStateObj>();
    ASSERT_TRUE(CPPTOOC_RoomWndState(empty, fresh));
    EXPECT_TRUE(fresh->splitArea->dataBlockList.isEmpty());
    EXPECT_FALSE(fresh->IsHaveFullArea());

    // Object to record: an empty array or id list keeps what the record held.
    RoomWndState record;
    // Reads as pos 9, dataType 1, dataID 2, userData 3, values a new object's parts could not
    // supply since its block list is empty.
    record.tabArea.dataBlockList = {{9, 1, 2, 3}};
    record.fullArea.idSet = {4};
    ASSERT_TRUE(OCTOCPP_RoomWndState(std::make_shared<RoomWndStateObj>(), &record));
    ASSERT_EQ(record.tabArea.dataBlockList.size(), 1u);
    EXPECT_EQ(BlockFields(record.tabArea.dataBlockList.front()), (BlockTuple{9, 1, 2, 3}));
    EXPECT_EQ(record.fullArea.idSet, std::vector<uint8_t>{4});

    // A non-empty source replaces, never appends.
    RoomWndState two;
    two.tabArea.dataBlockList = {{1, 1, 1, 1}, {2, 2, 2, 2}};
    // Converted twice on purpose: appending would leave four blocks in the object. The record
    // below still holds its one kept block, so appending there would give three, not two.
    ASSERT_TRUE(CPPTOOC_RoomWndState(two, object));
    ASSERT_TRUE(CPPTOOC_RoomWndState(two, object));
    EXPECT_EQ(object->tabArea->dataBlockList.size(), 2);
    ASSERT_TRUE(OCTOCPP_RoomWndState(object, &record));
    EXPECT_EQ(record.tabArea.dataBlockList.size(), 2u);
}

TEST(WndStateConverters, RecordsFillTheObjectsOwnPartsWithNewBlocks)
{
    auto object = std::make_shared<RoomWndStateObj>();
    // These extra references are taken before the conversion, so the comparisons afterwards can
    // tell whether the parts were filled in place or swapped for new ones. Code that holds on to a
    // part relies on the first.
    const auto tabArea = object->tabArea;
    const auto fullDataBlock = object->fullDataBlock;
    auto old = std::make_shared<DataBlockObj>();
    tabArea->dataBlockList = {old};
    RoomWndState record;
    record.tabArea.dataBlockList = {{1, 2, 3, 4}};
    record.fullDataBlock.dataID = 12;
    ASSERT_TRUE(CPPTOOC_RoomWndState(record, object));
    EXPECT_EQ(object->tabArea, tabArea);
    EXPECT_EQ(object->fullDataBlock, fullDataBlock);
    EXPECT_EQ(fullDataBlock->dataID, 12u);
    ASSERT_EQ(tabArea->dataBlockList.size(), 1);
    // Blocks are the exception to filling in place: the list gets new ones, and the old block
    // keeps pos 0 although the record's has pos 1. Whoever still holds an old block sees no change
    // in it.
    EXPECT_NE(tabArea->dataBlockList[0], old);
    EXPECT_EQ(old->pos, 0);
}

TEST(WndStateConverters, NullArgumentsAnswerFalseAndChangeNothing)
{
    RoomWndState record;
    // A value unlike the default, to be found unchanged after all the refused calls.
    record.layoutMode = 9;
    EXPECT_FALSE(OCTOCPP_RoomWndState(nullptr, &record));
    EXPECT_FALSE(OCTOCPP_RoomWndState(std::make_shared<RoomWndStateObj>(), nullptr));
    EXPECT_FALSE(CPPTOOC_RoomWndState(record, nullptr));
    EXPECT_FALSE(CPPTOOC_AreaData(record.tabArea, nullptr));
    EXPECT_FALSE(OCTOCPP_AreaData(nullptr, &record.tabArea));
    EXPECT_FALSE(CPPTOOC_FullArea(record.fullArea, nullptr));
    EXPECT_FALSE(OCTOCPP_FullArea(nullptr, &record.fullArea));
    EXPECT_FALSE(CPPTOOC_DataBlock(record.fullDataBlock, nullptr));
    EXPECT_FALSE(OCTOCPP_DataBlock(nullptr, &record.fullDataBlock));
    EXPECT_EQ(record.layoutMode, 9);
    EXPECT_EQ(record.fullDataBlock.dataType, RoomWndState::kVideoDataType);

    // A state whose parts are gone still converts what it has.
    auto object = std::make_shared<RoomWndStateObj>();
    // The missing part is skipped and does not make the whole conversion fail. The record's id 7
    // set below would have become 1 if a tab area had been written.
    object->tabArea = nullptr;
    object->layoutMode = 4;
    record.tabArea.id = 7;
    EXPECT_TRUE(OCTOCPP_RoomWndState(object, &record));
    EXPECT_EQ(record.layoutMode, 4);
    EXPECT_EQ(record.tabArea.id, 7);
    // The other direction also answers true while the object has no tab area to fill.
    EXPECT_TRUE(CPPTOOC_RoomWndState(record, object));
}

} // namespace
