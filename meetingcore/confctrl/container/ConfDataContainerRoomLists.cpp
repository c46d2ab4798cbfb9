// The room's shared-file list, as the file-list dispatcher reports it, and the group rooms of
// the current main room.
#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include "meetingcore/ConfLog.h"

#include <cwchar>

// Nothing is checked for duplicates: a file added twice is listed twice, and RenameRoomFile and
// MoveFile then change only the first entry.
void CConfDataContainer::AddRoomFile(const WFILELISTITEM& item)
{
    ConfLog("CConfDataContainer::AddRoomFile.\n");
    m_lstRoomFile.push_back(item);
}

void CConfDataContainer::RenameRoomFile(const GUID& guid, const wchar_t* name)
{
    ConfLog("CConfDataContainer::RenameRoomFile.\n");
    for (WFILELISTITEM& item : m_lstRoomFile)
    {
        if (item.guidFile != guid)
            continue;
        // Counted in characters, not bytes, as wcsncpy expects.
        constexpr size_t capacity = sizeof(item.szDisplayName) / sizeof(item.szDisplayName[0]);
        std::wcsncpy(item.szDisplayName, name ? name : L"", capacity - 1);
        // wcsncpy writes no terminator when the name fills the space it is given, so the last
        // place is set by hand. A null name has become an empty one.
        item.szDisplayName[capacity - 1] = L'\0';
        return;
    }
}

// Only the parent changes; the entry keeps its position in the list, and an unknown file is
// ignored.
void CConfDataContainer::MoveFile(const GUID& guid, const GUID& parent)
{
    ConfLog("CConfDataContainer::MoveFile.\n");
    for (WFILELISTITEM& item : m_lstRoomFile)
    {
        if (item.guidFile == guid)
        {
            item.guidParent = parent;
            return;
        }
    }
}

void CConfDataContainer::AddGroupRoom(const std::list<GroupRoomInfo>& rooms)
{
    m_lstGroupRoom.insert(m_lstGroupRoom.end(), rooms.begin(), rooms.end());
}

void CConfDataContainer::DelGroupRoom(const std::list<uint32_t>& roomIDs)
{
    for (uint32_t id : roomIDs)
    {
        for (auto it = m_lstGroupRoom.begin(); it != m_lstGroupRoom.end(); ++it)
        {
            if (it->dwRoomID == id)
            {
                m_lstGroupRoom.erase(it);
                // The erased iterator must not be advanced, so the search ends here. One entry
                // goes per id, and unknown ids are passed over.
                break;
            }
        }
    }
}

// On false the caller's room is left as it was.
bool CConfDataContainer::GetGroupRoomInfo(uint32_t roomID, GroupRoomInfo& room)
{
    for (const GroupRoomInfo& candidate : m_lstGroupRoom)
    {
        if (candidate.dwRoomID == roomID)
        {
            room = candidate;
            return true;
        }
    }
    return false;
}

// A known room gets only its server node, address and token renewed and keeps its other fields,
// such as the theme; an unknown one is added whole. ReadySwitchGroupRoom refuses a room whose node
// or address is still empty.
void CConfDataContainer::UpdateGroupRoomInfo(const GroupRoomInfo& room)
{
    for (GroupRoomInfo& known : m_lstGroupRoom)
    {
        if (known.dwRoomID == room.dwRoomID)
        {
            known.strRoomSrvNodeID = room.strRoomSrvNodeID;
            known.strSrvAddr = room.strSrvAddr;
            known.strToken = room.strToken;
            return;
        }
    }
    m_lstGroupRoom.push_back(room);
}
