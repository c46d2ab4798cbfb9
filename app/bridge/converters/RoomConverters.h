// Rooms and group rooms between the core's records and value objects. Source first, target
// second; a null target (or source object) answers false and changes nothing.
#pragma once

#include "bridge/objects/GroupRoomInfoObj.h"
#include "bridge/objects/RoomInfoObj.h"
#include "meetingcore/records/RoomInfo.h"

#include <QList>

#include <list>
#include <memory>

// Every field of the room; one new service object per service appended to lsService, which is
// not emptied first.
bool CPPTOOC_RoomInfo(const RoomInfo& source, const std::shared_ptr<RoomInfoObj>& target);
// The same fields back (numbers cut to the record's widths), one service record appended per
// service object; the record's switches that the object does not mirror keep their values.
bool OCTOCPP_RoomInfo(const std::shared_ptr<RoomInfoObj>& source, RoomInfo* target);
// Empties the target, then appends one new object per room, in order.
bool CPPTOOC_RoomInfoList(const std::list<RoomInfo>& source, QList<std::shared_ptr<RoomInfoObj>>* target);

// The room's fields, then mapUser made anew with one member object per member of the record.
bool CPPTOOC_GroupRoomInfo(const GroupRoomInfo& source, const std::shared_ptr<GroupRoomInfoObj>& target);
bool OCTOCPP_GroupRoomUser(const std::shared_ptr<GroupRoomUserObj>& source, GroupRoomUser* target);
// The room's fields, then one member per mapUser entry under its key cut to 32 bits. The
// record's members are not emptied first and a member already there keeps its entry; an absent
// mapUser adds none.
bool OCTOCPP_GroupRoomInfo(const std::shared_ptr<GroupRoomInfoObj>& source, GroupRoomInfo* target);
