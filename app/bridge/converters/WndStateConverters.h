// The meeting window's layout state between the core's RoomWndState and RoomWndStateObj, and
// its parts. Source first, target second; a null target (or source object) answers false and
// changes nothing. A state fills the sub-objects (or sub-records) its target already holds.
//
// Block lists and full-area ids are replaced only by a non-empty source: an empty one leaves
// the target's list as it was.
#pragma once

#include "bridge/objects/RoomWndStateObj.h"
#include "meetingcore/records/RoomWndState.h"

#include <memory>

bool CPPTOOC_DataBlock(const DataBlock& source, const std::shared_ptr<DataBlockObj>& target);
// The block's id cut to its low 32 bits.
bool OCTOCPP_DataBlock(const std::shared_ptr<DataBlockObj>& source, DataBlock* target);
// A non-empty record list becomes a new list of new block objects, in order.
bool CPPTOOC_AreaData(const AreaData& source, const std::shared_ptr<AreaDataObj>& target);
// A non-empty object list becomes a new record list, one block per object in order (a null
// object gives a zero block).
bool OCTOCPP_AreaData(const std::shared_ptr<AreaDataObj>& source, AreaData* target);
bool CPPTOOC_FullArea(const FullArea& source, const std::shared_ptr<FullAreaObj>& target);
bool OCTOCPP_FullArea(const std::shared_ptr<FullAreaObj>& source, FullArea* target);
bool CPPTOOC_RoomWndState(const RoomWndState& source,
                          const std::shared_ptr<RoomWndStateObj>& target);
bool OCTOCPP_RoomWndState(const std::shared_ptr<RoomWndStateObj>& source, RoomWndState* target);
