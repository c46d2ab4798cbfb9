// The container adaptor's rooms: the current room, the room list, the group rooms of the current
// main room and the room's shared files.
#include "bridge/container/ConfDataContainerAdaptor.h"

#include "bridge/container/BridgeDataContainer.h"
#include "bridge/converters/ConfigConverters.h"
#include "bridge/converters/FileListConverters.h"
#include "bridge/converters/RoomConverters.h"
#include "bridge/converters/TextConverters.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include <list>

void ConfDataContainerAdaptor::setCurrentRoomInfoByID(quint64 roomID)
{
    CConfDataContainer* container = BridgeDataContainer();
    // Tested before any field is written, so the current room is never left half changed for lack
    // of a configuration.
    if (!container || !container->GetConfConfig())
        return;
    ClientConfig product;
    container->GetConfConfig()->ReadClientConfig(product);
    // Only three fields of the current room are written; its other fields keep the values of the
    // room before. The id is cut to 32 bits, so 4294967303 becomes 7.
    container->m_curRoomInfo.dwRoomID = static_cast<uint32_t>(roomID);
    // Cleared so that the node id of the previous room does not stay with the new room id.
    container->m_curRoomInfo.strRoomNodeID.clear();
    container->m_curRoomInfo.wRoomAppID = product.wRoomAppID;
}

void ConfDataContainerAdaptor::setCurrentRoomInfo(quint64 roomID, const QString& roomNodeID)
{
    CConfDataContainer* container = BridgeDataContainer();
    if (!container)
        return;
    std::string node;
    OCTOCPP_String(roomNodeID, &node);
    // Unlike setCurrentRoomInfoByID, this leaves the fields to the container, so no configuration
    // is needed here.
    container->SetCurrentRoomInfo(static_cast<uint32_t>(roomID), node);
}

bool ConfDataContainerAdaptor::getCurrentRoomInfo(const std::shared_ptr<RoomInfoObj>& room)
{
    CConfDataContainer* container = BridgeDataContainer();
    // False stands for a missing container as well as for a failed conversion.
    return container && CPPTOOC_RoomInfo(container->m_curRoomInfo, room);
}

bool ConfDataContainerAdaptor::getRoomConfig(const std::shared_ptr<RoomConfigObj>& config)
{
    CConfDataContainer* container = BridgeDataContainer();
    return container && CPPTOOC_RoomConfig(container->m_roomConfig, config);
}

void ConfDataContainerAdaptor::addRoomListInfo(const QList<std::shared_ptr<RoomInfoObj>>& rooms)
{
    CConfDataContainer* container = BridgeDataContainer();
    if (!container)
        return;
    std::list<RoomInfo> records;
    for (const auto& room : rooms)
    {
        // A new record in each round: the previous one has been moved into the list and must not
        // be filled again.
        RoomInfo record;
        if (OCTOCPP_RoomInfo(room, &record))
            records.push_back(std::move(record));
    }
    // Also called when no object could be converted; the container then gets an empty list.
    container->AddRoomListInfo(records);
}

void ConfDataContainerAdaptor::addGroupRoom(const QList<std::shared_ptr<GroupRoomInfoObj>>& rooms)
{
    CConfDataContainer* container = BridgeDataContainer();
    if (!container)
        return;
    std::list<GroupRoomInfo> records;
    for (const auto& room : rooms)
    {
        GroupRoomInfo record;
        // An object that cannot be converted is left out, and the rest are still added in their
        // order.
        if (OCTOCPP_GroupRoomInfo(room, &record))
            records.push_back(std::move(record));
    }
    container->AddGroupRoom(records);
}

void ConfDataContainerAdaptor::delGroupRoom(const QList<quint64>& roomIDs)
{
    CConfDataContainer* container = BridgeDataContainer();
    if (!container)
        return;
    std::list<uint32_t> ids;
    // The ids are cut the same way as in getGroupRoomInfo, so the same 64-bit number names the
    // same group room in both.
    for (quint64 id : roomIDs)
        ids.push_back(static_cast<uint32_t>(id));
    container->DelGroupRoom(ids);
}

void ConfDataContainerAdaptor::updateGroupRoomInfo(const std::shared_ptr<GroupRoomInfoObj>& room)
{
    CConfDataContainer* container = BridgeDataContainer();
    GroupRoomInfo record;
    if (container && OCTOCPP_GroupRoomInfo(room, &record))
        container->UpdateGroupRoomInfo(record);
}

bool ConfDataContainerAdaptor::getGroupRoomInfo(quint64 roomID, const std::shared_ptr<GroupRoomInfoObj>& room)
{
    CConfDataContainer* container = BridgeDataContainer();
    GroupRoomInfo record;
    // The lookup fills a local record, so when the room is not found the caller's object stays as
    // it was.
    if (!container || !container->GetGroupRoomInfo(static_cast<uint32_t>(roomID), record))
        return false;
    CPPTOOC_GroupRoomInfo(record, room);
    // Reports that the group room was found; the result of the conversion is not part of the
    // answer.
    return true;
}

void ConfDataContainerAdaptor::getRooFilemList(QList<std::shared_ptr<FileListItemObj>>* files)
{
    CConfDataContainer* container = BridgeDataContainer();
    if (!container || !files)
        return;
    // The caller's list is not emptied first: with two files in the room, a second call on the
    // same list leaves four entries.
    for (const WFILELISTITEM& item : container->m_lstRoomFile)
    {
        // A separate object for each file, because the list stores shared pointers; one reused
        // object would make all entries show the last file.
        auto object = std::make_shared<FileListItemObj>();
        CPPTOOC_FileListItem(item, object);
        files->append(object);
    }
}
