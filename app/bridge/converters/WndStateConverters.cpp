/*
 * Converts the window layout state between records and objects, from the room state down to areas
 * and their data blocks. The room-level functions call the area and block functions, and the plain
 * members of areas and blocks go through shared lists run with ToObject or ToRecord. Block lists
 * and id sets are replaced as a whole when the source has entries and left alone when it has none.
 * Results of nested conversions are not passed up, so true speaks for the outer object alone.
 */
#include "bridge/converters/WndStateConverters.h"

#include "bridge/converters/FieldCopy.h"

namespace
{

template <class Record, class Object, class Copy>
void CopyBlockFields(Record& record, Object& object, Copy copy)
{
    copy(record.pos, object.pos);
    copy(record.dataType, object.dataType);
    copy(record.dataID, object.dataID);
    copy(record.userData, object.userData);
}

template <class Record, class Object, class Copy>
void CopyAreaFields(Record& record, Object& object, Copy copy)
{
    copy(record.id, object.id);
    copy(record.screenID, object.screenID);
    copy(record.style, object.style);
    copy(record.userData, object.userData);
}

// The idSet is not in this list: its container differs between the two sides, so the two full-area
// converters copy it themselves.
template <class Record, class Object, class Copy>
void CopyFullAreaFields(Record& record, Object& object, Copy copy)
{
    copy(record.style, object.style);
    copy(record.userData, object.userData);
}

} // namespace

bool CPPTOOC_DataBlock(const DataBlock& source, const std::shared_ptr<DataBlockObj>& target)
{
    if (!target)
        return false;
    CopyBlockFields(source, *target, ToObject{});
    return true;
}

bool OCTOCPP_DataBlock(const std::shared_ptr<DataBlockObj>& source, DataBlock* target)
{
    if (!source || !target)
        return false;
    CopyBlockFields(*target, *source, ToRecord{});
    return true;
}

bool CPPTOOC_AreaData(const AreaData& source, const std::shared_ptr<AreaDataObj>& target)
{
    if (!target)
        return false;
    CopyAreaFields(source, *target, ToObject{});
    // With no blocks in the record the object keeps the list it had, although its plain fields are
    // already updated.
    if (source.dataBlockList.empty())
        return true;
    DataBlockObjList blocks;
    blocks.reserve(static_cast<qsizetype>(source.dataBlockList.size()));
    for (const DataBlock& record : source.dataBlockList)
    {
        auto block = std::make_shared<DataBlockObj>();
        CPPTOOC_DataBlock(record, block);
        blocks.append(block);
    }
    target->dataBlockList = std::move(blocks);
    return true;
}

bool OCTOCPP_AreaData(const std::shared_ptr<AreaDataObj>& source, AreaData* target)
{
    if (!source || !target)
        return false;
    CopyAreaFields(*target, *source, ToRecord{});
    if (source->dataBlockList.isEmpty())
        return true;
    std::list<DataBlock> blocks;
    // The record is added before the conversion, so a null object still takes a place as a
    // default-made DataBlock: three objects with the second null give three records, and later
    // blocks keep their positions.
    for (const auto& object : source->dataBlockList)
        OCTOCPP_DataBlock(object, &blocks.emplace_back());
    target->dataBlockList = std::move(blocks);
    return true;
}

bool CPPTOOC_FullArea(const FullArea& source, const std::shared_ptr<FullAreaObj>& target)
{
    if (!target)
        return false;
    CopyFullAreaFields(source, *target, ToObject{});
    // The ids land in the list in the order the record's container yields them, and the previous
    // ids are dropped.
    if (!source.idSet.empty())
        target->idSet = QList<quint8>(source.idSet.begin(), source.idSet.end());
    return true;
}

bool OCTOCPP_FullArea(const std::shared_ptr<FullAreaObj>& source, FullArea* target)
{
    if (!source || !target)
        return false;
    CopyFullAreaFields(*target, *source, ToRecord{});
    if (!source->idSet.isEmpty())
        target->idSet.assign(source->idSet.begin(), source->idSet.end());
    return true;
}

bool CPPTOOC_RoomWndState(const RoomWndState& source,
                          const std::shared_ptr<RoomWndStateObj>& target)
{
    if (!target)
        return false;
    target->screenID = source.screenID;
    target->layoutMode = source.layoutMode;
    // A null nested object makes its converter answer false and is passed over; the remaining
    // parts are still filled.
    CPPTOOC_FullArea(source.fullArea, target->fullArea);
    CPPTOOC_AreaData(source.tabArea, target->tabArea);
    CPPTOOC_AreaData(source.splitArea, target->splitArea);
    CPPTOOC_DataBlock(source.fullDataBlock, target->fullDataBlock);
    return true;
}

bool OCTOCPP_RoomWndState(const std::shared_ptr<RoomWndStateObj>& source, RoomWndState* target)
{
    if (!source || !target)
        return false;
    target->screenID = source->screenID;
    target->layoutMode = source->layoutMode;
    // The record's parts are members and exist, so these calls fail only for a null source object,
    // and that part of the record then keeps its values.
    OCTOCPP_FullArea(source->fullArea, &target->fullArea);
    OCTOCPP_AreaData(source->tabArea, &target->tabArea);
    OCTOCPP_AreaData(source->splitArea, &target->splitArea);
    OCTOCPP_DataBlock(source->fullDataBlock, &target->fullDataBlock);
    return true;
}
