/*
 * Copies rooms and group rooms between records and objects. Plain fields go through shared lists,
 * called with ToObject or ToRecord to set the direction, and nested services and members are
 * converted in loops after them. The collections follow different rules: services are appended to
 * what the target holds, while group members replace the object's map one way and are merged into
 * the record's map the other way.
 */
#include "bridge/converters/RoomConverters.h"

#include "bridge/converters/FieldCopy.h"

namespace {

// The fields of the room both directions carry, in record order; the service list is
// converted element by element, and three switches of the record have no property.
template <class Record, class Object, class Copy>
void CopyRoomFields(Record& record, Object& object, Copy copy)
{
    copy(record.dwRoomID, object.dwRoomID);
    copy(record.wRoomAppID, object.wRoomAppID);
    copy(record.dwRoomUserID, object.dwRoomUserID);
    copy(record.dwCompanyID, object.dwCompanyID);
    copy(record.dwMaxUserCount, object.dwMaxUserCount);
    copy(record.dwCurUserCount, object.dwCurUserCount);
    copy(record.strRoomName, object.strRoomName);
    copy(record.nVerifyMode, object.nVerifyMode);
    copy(record.bIsTopNode, object.bIsTopNode);
    copy(record.strRoomNodeID, object.strRoomNodeID);
    copy(record.strRoomSrvNodeID, object.strRoomSrvNodeID);
    copy(record.strToken, object.strToken);
    copy(record.bRoomMode, object.bRoomMode);
    copy(record.bRoomLock, object.bRoomLock);
    copy(record.bEnableRecord, object.bEnableRecord);
    copy(record.bEnableChat, object.bEnableChat);
    copy(record.bEnableP2PChat, object.bEnableP2PChat);
    copy(record.bEnablePubChat, object.bEnablePubChat);
    copy(record.bEnableSendFile, object.bEnableSendFile);
    copy(record.bEnableSaveWB, object.bEnableSaveWB);
    copy(record.bReservePresenterVideo, object.bReservePresenterVideo);
    copy(record.bWaterMarkState, object.bWaterMarkState);
    copy(record.bUserSrvAVSetting, object.bUserSrvAVSetting);
    copy(record.bUserRight, object.bUserRight);
    copy(record.tStartTime, object.tStartTime);
}

template <class Record, class Object, class Copy>
void CopyServiceFields(Record& record, Object& object, Copy copy)
{
    copy(record.strSrvAddr, object.strSrvAddr);
    copy(record.strSrvName, object.strSrvName);
}

// mapUser is left out because its entries are nested records, which the two group-room converters
// handle themselves.
template <class Record, class Object, class Copy>
void CopyGroupRoomFields(Record& record, Object& object, Copy copy)
{
    copy(record.dwRoomID, object.dwRoomID);
    copy(record.dwCreator, object.dwCreator);
    copy(record.dwLocalTime, object.dwLocalTime);
    copy(record.dwDuration, object.dwDuration);
    copy(record.dwMaxUserCount, object.dwMaxUserCount);
    copy(record.bEnableJoin, object.bEnableJoin);
    copy(record.bEnableLeave, object.bEnableLeave);
    copy(record.strTheme, object.strTheme);
    copy(record.strRoomSrvNodeID, object.strRoomSrvNodeID);
    copy(record.strSrvAddr, object.strSrvAddr);
    copy(record.strToken, object.strToken);
}

} // namespace

bool CPPTOOC_RoomInfo(const RoomInfo& source, const std::shared_ptr<RoomInfoObj>& target)
{
    if (!target)
        return false;
    CopyRoomFields(source, *target, ToObject{});
    for (const RoomServiceInfo& service : source.lsService)
    {
        // A fresh object per service, since the list stores shared pointers: reusing one object
        // would make the added entries all show the last service.
        auto object = std::make_shared<RoomServiceInfoObj>();
        CopyServiceFields(service, *object, ToObject{});
        target->lsService.append(object);
    }
    return true;
}

bool OCTOCPP_RoomInfo(const std::shared_ptr<RoomInfoObj>& source, RoomInfo* target)
{
    if (!source || !target)
        return false;
    CopyRoomFields(*target, *source, ToRecord{});
    for (const auto& object : source->lsService)
    {
        // A null entry is skipped, so the record can gain fewer services than the object lists:
        // three entries with one null add two.
        if (!object)
            continue;
        RoomServiceInfo service;
        CopyServiceFields(service, *object, ToRecord{});
        target->lsService.push_back(std::move(service));
    }
    return true;
}

bool CPPTOOC_RoomInfoList(const std::list<RoomInfo>& source, QList<std::shared_ptr<RoomInfoObj>>* target)
{
    return FillObjectList(source, target, CPPTOOC_RoomInfo);
}

bool CPPTOOC_GroupRoomInfo(const GroupRoomInfo& source, const std::shared_ptr<GroupRoomInfoObj>& target)
{
    if (!target)
        return false;
    CopyGroupRoomFields(source, *target, ToObject{});
    // Built aside and then moved in, so members from an earlier conversion do not remain. A record
    // without members still gives the object a map, an empty one, which differs from the absent
    // map that OCTOCPP_GroupRoomInfo tests for.
    GroupRoomUserObjMap members;
    for (const auto& [id, member] : source.mapUser)
    {
        auto object = std::make_shared<GroupRoomUserObj>();
        object->dwUserID = member.dwUserID;
        object->bUserRight = member.bUserRight;
        // The key comes from the record's map and not from member.dwUserID, so both values are
        // kept even if they differ.
        members.insert(static_cast<qint64>(id), object);
    }
    target->mapUser = std::move(members);
    return true;
}

bool OCTOCPP_GroupRoomUser(const std::shared_ptr<GroupRoomUserObj>& source, GroupRoomUser* target)
{
    if (!source || !target)
        return false;
    // A value too large for the record keeps its low 32 bits: 4294967297 becomes 1.
    target->dwUserID = static_cast<uint32_t>(source->dwUserID);
    target->bUserRight = source->bUserRight;
    return true;
}

bool OCTOCPP_GroupRoomInfo(const std::shared_ptr<GroupRoomInfoObj>& source, GroupRoomInfo* target)
{
    if (!source || !target)
        return false;
    CopyGroupRoomFields(*target, *source, ToRecord{});
    // The plain fields are already copied at this point, so an absent map still counts as success.
    if (!source->mapUser)
        return true;
    for (auto it = source->mapUser->cbegin(); it != source->mapUser->cend(); ++it)
    {
        GroupRoomUser member;
        // A null member object makes the converter answer false, and no entry is added for it.
        // Keys are cut before insertion, so 5 and 4294967301 both become 5, and try_emplace keeps
        // whichever is visited first.
        if (OCTOCPP_GroupRoomUser(it.value(), &member))
            target->mapUser.try_emplace(static_cast<uint32_t>(it.key()), member);
    }
    return true;
}
