// The layout state's own operations: a new state's defaults, copy and isEqualTo (block lists
// compared by object identity), newCopy, and the older form's copyTo.
#include "bridge/objects/RecordMediaObjects.h"
#include "bridge/objects/RoomWndStateObj.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace
{

// A generated copy constructor would copy the shared pointers and leave two states working on the
// same parts. With none available, copies have to go through copy, newCopy or copyTo.
static_assert(!std::is_copy_constructible_v<RoomWndStateObj> &&
              !std::is_copy_constructible_v<AreaDataObj>);
static_assert(!std::is_copy_constructible_v<DataBlockObj> &&
              !std::is_copy_constructible_v<FullAreaObj>);
static_assert(!std::is_copy_constructible_v<RoomWndStateObj1> &&
              !std::is_copy_constructible_v<RecordVideoItemPosObj>);

// Each call makes a new object, so two blocks with the same values are still different blocks to a
// comparison by identity.
std::shared_ptr<DataBlockObj> WndBlock(quint8 pos, qint32 type, quint64 id, quint32 value)
{
    auto block = std::make_shared<DataBlockObj>();
    block->pos = pos;
    block->dataType = type;
    block->dataID = id;
    block->userData = value;
    return block;
}

// A state with every part set away from its defaults.
std::shared_ptr<RoomWndStateObj> FilledWndState()
{
    // The new state brings its own parts, so they are filled in place. A field added to the state
    // should get a value other than its default here, or the copy tests cannot show that it was
    // left out.
    auto state = std::make_shared<RoomWndStateObj>();
    state->screenID = 3;
    state->layoutMode = 7;
    state->fullArea->style = 4;
    state->fullArea->userData = -5;
    state->fullArea->idSet = {2, 200};
    state->tabArea->screenID = 1;
    state->tabArea->userData = 2;
    state->tabArea->dataBlockList = {WndBlock(0, 1, 11, 0), WndBlock(1, 2, 12, 0)};
    state->splitArea->style = 9;
    state->splitArea->userData = 16;
    state->splitArea->dataBlockList = {WndBlock(0, 6, 4294967295u, 1), WndBlock(1, 6, 77, 2),
                                       WndBlock(2, 0, 0, 0)};
    // Repeats the id and user data of the second split block; the type keeps its default 6, which
    // is that block's type as well.
    state->fullDataBlock->dataID = 77;
    state->fullDataBlock->userData = 2;
    return state;
}

TEST(RoomWndStateObj, NewStateHoldsItsDefaults)
{
    auto state = std::make_shared<RoomWndStateObj>();
    EXPECT_FALSE(state->IsHaveFullArea());
    EXPECT_EQ(state->screenID, 0);
    EXPECT_EQ(state->layoutMode, 1);
    ASSERT_TRUE(state->fullArea && state->tabArea && state->splitArea && state->fullDataBlock);
    EXPECT_EQ(state->fullArea->style, 0);
    EXPECT_TRUE(state->fullArea->idSet.isEmpty());
    // The tab and split areas differ at the start just in id and style, 1 and 1 against 2 and 2,
    // so one loop checks both.
    struct
    {
        std::shared_ptr<AreaDataObj> area;
        quint8 id;
        qint32 style;
    } areas[] = {{state->tabArea, 1, 1}, {state->splitArea, 2, 2}};
    for (const auto& c : areas)
    {
        EXPECT_EQ(c.area->id, c.id);
        EXPECT_EQ(c.area->style, c.style);
        EXPECT_EQ(c.area->userData, 0);
        EXPECT_TRUE(c.area->dataBlockList.isEmpty());
    }
    EXPECT_EQ(state->fullDataBlock->dataType, 6);
    EXPECT_EQ(state->fullDataBlock->dataID, 0u);
    EXPECT_EQ(state->fullDataBlock->pos, 0);
    EXPECT_EQ(state->fullDataBlock->userData, 0u);
    // Each state its own parts.
    auto other = std::make_shared<RoomWndStateObj>();
    // Shared pointers compare by address. A part common to two states would let a change in one
    // show up in the other.
    EXPECT_NE(other->tabArea, state->tabArea);
    EXPECT_NE(other->fullDataBlock, state->fullDataBlock);
}

TEST(RoomWndStateObj, CopyMakesStatesEqualUntilOneBlockIsReplacedByAnEqualOne)
{
    auto source = FilledWndState();
    auto state = std::make_shared<RoomWndStateObj>();
    EXPECT_FALSE(state->isEqualTo(source));
    state->copy(source);
    EXPECT_TRUE(state->isEqualTo(source));
    // Asked from both sides, as equality must not depend on which state is the receiver.
    EXPECT_TRUE(source->isEqualTo(state));
    EXPECT_TRUE(state->IsHaveFullArea());

    // This is a reference into the list, so after the assignment below it names the twin. The old
    // block's values have to be read before that.
    const auto& old = state->splitArea->dataBlockList[1];
    auto twin = WndBlock(old->pos, old->dataType, old->dataID, old->userData);
    ASSERT_TRUE(twin->isEqualTo(old));
    // QList shares its storage until one side writes, so this replaces the block in this state's
    // list alone and the source keeps the old one.
    state->splitArea->dataBlockList[1] = twin;
    EXPECT_FALSE(state->isEqualTo(source));
    EXPECT_FALSE(state->splitArea->isEqualTo(source->splitArea));
}

TEST(RoomWndStateObj, CopyFillsTheReceiversOwnPartsAndSharesTheBlocks)
{
    auto source = FilledWndState();
    auto state = std::make_shared<RoomWndStateObj>();
    // The parts are remembered before the copy. Whoever already holds one of them must see the new
    // values through it, which works only if copy writes into the existing parts and does not swap
    // the pointers.
    const auto tabArea = state->tabArea;
    const auto fullArea = state->fullArea;
    const auto fullDataBlock = state->fullDataBlock;
    state->copy(source);
    EXPECT_EQ(state->tabArea, tabArea);
    EXPECT_EQ(state->fullArea, fullArea);
    EXPECT_EQ(state->fullDataBlock, fullDataBlock);
    EXPECT_NE(state->tabArea, source->tabArea);
    EXPECT_EQ(tabArea->userData, 2);
    EXPECT_EQ(tabArea->screenID, 1);
    EXPECT_EQ(fullDataBlock->dataID, 77u);
    ASSERT_EQ(tabArea->dataBlockList.size(), 2);
    // The blocks are the same objects on both sides, so changing a value inside one would show in
    // both states.
    EXPECT_EQ(tabArea->dataBlockList[0], source->tabArea->dataBlockList[0]);
    // The lists themselves are the receiver's: growing one leaves the other.
    tabArea->dataBlockList.append(WndBlock(2, 4, 13, 0));
    EXPECT_EQ(source->tabArea->dataBlockList.size(), 2);
    fullArea->idSet.append(1);
    EXPECT_EQ(source->fullArea->idSet.size(), 2);
}

TEST(RoomWndStateObj, EqualityLooksAtEveryValue)
{
    struct Case
    {
        const char* name;
        void (*change)(RoomWndStateObj&);
    };
    // Each change starts from an equal copy and has to differ from the value in FilledWndState,
    // such as screenID 3 to 4 or dataID 77 to 78; otherwise the states stay equal and the case
    // fails. A new field that takes part in equality needs a row here.
    const Case cases[] = {
        {"screenID", [](RoomWndStateObj& s) { s.screenID = 4; }},
        {"layoutMode", [](RoomWndStateObj& s) { s.layoutMode = 2; }},
        {"fullArea.style", [](RoomWndStateObj& s) { s.fullArea->style = 1; }},
        {"fullArea.userData", [](RoomWndStateObj& s) { s.fullArea->userData = 1; }},
        {"fullArea.idSet",
         [](RoomWndStateObj& s) {
             // The length stays two and just the last id moves from 200 to 201, so comparing sizes
             // would not be enough.
             s.fullArea->idSet = {2, 201};
         }},
        {"tabArea.id", [](RoomWndStateObj& s) { s.tabArea->id = 3; }},
        {"tabArea.screenID", [](RoomWndStateObj& s) { s.tabArea->screenID = 3; }},
        {"splitArea.style", [](RoomWndStateObj& s) { s.splitArea->style = 3; }},
        {"splitArea.userData", [](RoomWndStateObj& s) { s.splitArea->userData = 3; }},
        {"splitArea.list", [](RoomWndStateObj& s) { s.splitArea->dataBlockList.removeLast(); }},
        {"fullDataBlock.pos", [](RoomWndStateObj& s) { s.fullDataBlock->pos = 1; }},
        {"fullDataBlock.dataType", [](RoomWndStateObj& s) { s.fullDataBlock->dataType = 0; }},
        {"fullDataBlock.dataID", [](RoomWndStateObj& s) { s.fullDataBlock->dataID = 78; }},
        {"fullDataBlock.userData", [](RoomWndStateObj& s) { s.fullDataBlock->userData = 3; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh pair for each case keeps one change from hiding the next.
        auto source = FilledWndState();
        auto state = std::make_shared<RoomWndStateObj>();
        state->copy(source);
        c.change(*state);
        EXPECT_FALSE(state->isEqualTo(source));
    }
    EXPECT_FALSE(FilledWndState()->isEqualTo(nullptr));
}

TEST(RoomWndStateObj, NewCopyOfAnAreaSharesItsBlocksOrStartsEmpty)
{
    // The temporary state is gone after this statement; the shared pointer keeps its split area
    // alive.
    auto source = FilledWndState()->splitArea;
    auto copy = AreaDataObj::newCopy(source);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, source);
    EXPECT_TRUE(copy->isEqualTo(source));
    EXPECT_EQ(copy->style, 9);
    EXPECT_EQ(copy->userData, 16);
    copy->dataBlockList.removeFirst();
    EXPECT_EQ(source->dataBlockList.size(), 3);

    // An area without blocks still has to hand on its id and style, and a null source gives a null
    // copy.
    auto empty = std::make_shared<AreaDataObj>();
    empty->id = 2;
    empty->style = 5;
    auto emptyCopy = AreaDataObj::newCopy(empty);
    ASSERT_TRUE(emptyCopy);
    EXPECT_TRUE(emptyCopy->dataBlockList.isEmpty());
    EXPECT_TRUE(emptyCopy->isEqualTo(empty));
    EXPECT_EQ(AreaDataObj::newCopy(nullptr), nullptr);
}

TEST(RoomWndStateObj, NullArgumentsCopyNothing)
{
    // A filled state is used because a null argument that reset the parts to defaults would go
    // unnoticed on a new one.
    auto state = FilledWndState();
    state->copy(nullptr);
    state->tabArea->copy(nullptr);
    state->fullArea->copy(nullptr);
    state->fullDataBlock->copy(nullptr);
    EXPECT_EQ(state->layoutMode, 7);
    EXPECT_EQ(state->tabArea->dataBlockList.size(), 2);
    EXPECT_EQ(state->fullArea->idSet, (QList<quint8>{2, 200}));
    EXPECT_EQ(state->fullDataBlock->dataID, 77u);
}

TEST(RoomWndStateObj, FullTypeOperationsDoNothing)
{
    auto state = FilledWndState();
    // The arbitrary start values show that nothing is written, so a caller gets back whatever it
    // put in. Null pointers are accepted for the same reason.
    qint32 type = 41;
    qint32 subType = 42;
    state->GetFullType(&type, &subType);
    EXPECT_EQ(type, 41);
    EXPECT_EQ(subType, 42);
    state->FormatFullType(1, 2);
    state->GetFullType(nullptr, nullptr);
    EXPECT_EQ(state->fullArea->idSet, (QList<quint8>{2, 200}));
    EXPECT_EQ(state->layoutMode, 7);
}

TEST(RoomWndStateObj1, NewStateHoldsItsDefaults)
{
    auto state = std::make_shared<RoomWndStateObj1>();
    EXPECT_EQ(state->bMode, 2);
    EXPECT_EQ(state->bFull, 0);
    EXPECT_EQ(state->bDataActive, 1);
    EXPECT_EQ(state->bVideoRelayID, 1);
    ASSERT_TRUE(state->fullVideoMedia);
    EXPECT_EQ(state->fullVideoMedia->dwUserID, 0u);
    EXPECT_EQ(state->fullVideoMedia->bMediaID, 0);
}

// copyTo writes into its argument, the reverse of copy on RoomWndStateObj, which writes into the
// receiver.
TEST(RoomWndStateObj1, CopyToChangesOnlyItsArgument)
{
    auto source = std::make_shared<RoomWndStateObj1>();
    source->bMode = 5;
    source->bFull = 1;
    source->bDataActive = 0;
    source->bVideoRelayID = 9;
    // This is 2^32 + 3, which would arrive as 3 if the user id were narrowed to 32 bits on the
    // way.
    source->fullVideoMedia->dwUserID = 4294967296ull + 3;
    source->fullVideoMedia->bMediaID = 4;
    auto target = std::make_shared<RoomWndStateObj1>();
    const auto targetMedia = target->fullVideoMedia;
    EXPECT_FALSE(target->isEqualTo(source));
    source->copyTo(target);
    EXPECT_TRUE(target->isEqualTo(source));
    // The values go into the media object the target already had, so a pointer taken earlier sees
    // them and the two states share nothing.
    EXPECT_EQ(target->fullVideoMedia, targetMedia);
    EXPECT_NE(target->fullVideoMedia, source->fullVideoMedia);
    EXPECT_EQ(targetMedia->dwUserID, 4294967296ull + 3);
    EXPECT_EQ(targetMedia->bMediaID, 4);

    // The receiver stays as it was when the argument differs.
    auto fresh = std::make_shared<RoomWndStateObj1>();
    // Now the defaults overwrite the former source. The target keeps its 5 and 4, which shows that
    // the first copy left no link between them.
    fresh->copyTo(source);
    EXPECT_TRUE(source->isEqualTo(fresh));
    EXPECT_EQ(target->bMode, 5);
    EXPECT_EQ(target->fullVideoMedia->bMediaID, 4);
    EXPECT_EQ(fresh->bMode, 2);
    fresh->copyTo(nullptr);
    EXPECT_FALSE(fresh->isEqualTo(nullptr));
}

TEST(RoomWndStateObj1, EqualityLooksAtEveryValue)
{
    // Each value has to differ from the default to count as a change, hence 0 for the fields that
    // start at 1 or 2 and 1 for those that start at 0.
    void (*changes[])(RoomWndStateObj1&) = {
        [](RoomWndStateObj1& s) { s.bMode = 0; },
        [](RoomWndStateObj1& s) { s.bFull = 1; },
        [](RoomWndStateObj1& s) { s.bDataActive = 0; },
        [](RoomWndStateObj1& s) { s.bVideoRelayID = 0; },
        [](RoomWndStateObj1& s) { s.fullVideoMedia->bMediaID = 1; },
        [](RoomWndStateObj1& s) { s.fullVideoMedia->dwUserID = 1; },
    };
    for (auto change : changes)
    {
        auto state = std::make_shared<RoomWndStateObj1>();
        change(*state);
        // The other side is a new state with defaults. That isEqualTo can also answer true is
        // shown by the copyTo test above.
        EXPECT_FALSE(state->isEqualTo(std::make_shared<RoomWndStateObj1>()));
    }
}

} // namespace
