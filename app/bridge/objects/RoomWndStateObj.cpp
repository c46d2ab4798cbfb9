/*
 * Copies and compares the window state and its parts. RoomWndStateObj hands each part to that
 * part's own copy or isEqualTo, so the states keep separate areas. The data blocks listed in an
 * area are the exception: they are shared by pointer and compared by identity.
 */
#include "bridge/objects/RoomWndStateObj.h"

namespace
{

// Both null, or both set and equal by the object's own isEqualTo.
template <class Object>
bool SubObjectsEqual(const std::shared_ptr<Object>& mine, const std::shared_ptr<Object>& theirs)
{
    // A null theirs needs no test of its own when mine is set, as the isEqualTo methods here
    // answer false for null.
    return mine ? mine->isEqualTo(theirs) : !theirs;
}

} // namespace

void DataBlockObj::copy(const std::shared_ptr<DataBlockObj>& block)
{
    if (!block)
        return;
    pos = block->pos;
    dataType = block->dataType;
    dataID = block->dataID;
    userData = block->userData;
}

bool DataBlockObj::isEqualTo(const std::shared_ptr<DataBlockObj>& block) const
{
    return block && pos == block->pos && dataType == block->dataType && dataID == block->dataID &&
           userData == block->userData;
}

void AreaDataObj::copy(const std::shared_ptr<AreaDataObj>& area)
{
    if (!area)
        return;
    id = area->id;
    screenID = area->screenID;
    style = area->style;
    userData = area->userData;
    // Only the list is copied: both areas now point to the same blocks, so changing a block's
    // fields through one area shows in the other.
    dataBlockList = area->dataBlockList;
}

bool AreaDataObj::isEqualTo(const std::shared_ptr<AreaDataObj>& area) const
{
    // QList compares shared_ptr elements by the pointers they hold: object identity.
    return area && id == area->id && screenID == area->screenID && style == area->style &&
           userData == area->userData && dataBlockList == area->dataBlockList;
}

// Gives a separate area, or null for null, whose list still holds the source's own blocks, so the
// result is equal to the source by isEqualTo.
std::shared_ptr<AreaDataObj> AreaDataObj::newCopy(const std::shared_ptr<AreaDataObj>& area)
{
    if (!area)
        return nullptr;
    auto result = std::make_shared<AreaDataObj>();
    result->id = area->id;
    result->screenID = area->screenID;
    result->style = area->style;
    result->userData = area->userData;
    if (!area->dataBlockList.isEmpty())
        result->dataBlockList = area->dataBlockList;
    return result;
}

void FullAreaObj::copy(const std::shared_ptr<FullAreaObj>& area)
{
    if (!area)
        return;
    style = area->style;
    userData = area->userData;
    idSet = area->idSet;
}

bool FullAreaObj::isEqualTo(const std::shared_ptr<FullAreaObj>& area) const
{
    return area && style == area->style && userData == area->userData && idSet == area->idSet;
}

void RoomWndStateObj::copy(const std::shared_ptr<RoomWndStateObj>& state)
{
    if (!state)
        return;
    screenID = state->screenID;
    layoutMode = state->layoutMode;
    // Values go into the receiver's existing part, so pointers to it held elsewhere stay valid. A
    // part missing on either side is skipped: the receiver's keeps its old values and is neither
    // created nor cleared.
    if (fullArea)
        fullArea->copy(state->fullArea);
    if (tabArea)
        tabArea->copy(state->tabArea);
    if (splitArea)
        splitArea->copy(state->splitArea);
    if (fullDataBlock)
        fullDataBlock->copy(state->fullDataBlock);
}

bool RoomWndStateObj::isEqualTo(const std::shared_ptr<RoomWndStateObj>& state) const
{
    return state && screenID == state->screenID && layoutMode == state->layoutMode &&
           SubObjectsEqual(fullArea, state->fullArea) && SubObjectsEqual(tabArea, state->tabArea) &&
           SubObjectsEqual(splitArea, state->splitArea) &&
           SubObjectsEqual(fullDataBlock, state->fullDataBlock);
}

bool RoomWndStateObj::IsHaveFullArea() const
{
    // A full area that exists but has an empty idSet counts as none.
    return fullArea && !fullArea->idSet.isEmpty();
}

void RoomWndStateObj::GetFullType(qint32* /*type*/, qint32* /*subType*/) const {}

void RoomWndStateObj::FormatFullType(qint32 /*type*/, qint32 /*subType*/) {}

// The id doubles as the initial style: NewArea(2) gives id 2 and style 2.
std::shared_ptr<AreaDataObj> RoomWndStateObj::NewArea(quint8 id)
{
    auto area = std::make_shared<AreaDataObj>();
    area->id = id;
    area->style = id;
    return area;
}

std::shared_ptr<DataBlockObj> RoomWndStateObj::NewVideoBlock()
{
    auto block = std::make_shared<DataBlockObj>();
    block->dataType = DataBlockObj::kVideoDataType;
    return block;
}
