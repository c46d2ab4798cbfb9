/*
 * Keeps a room's participants in a map by user id and hands them out as copies, so a caller's
 * change to a copy takes effect only when it is stored back through ModifyUser. Adding, modifying,
 * removing and marking offline also keep the remembered presenter id in step with the records.
 * GetUserList and GetUserListByRight filter the map and sort the result with the comparison
 * defined here. Both filter and comparison depend on the local user's id, so set it before asking
 * for lists.
 */
#include "meetingcore/records/UserManager.h"

#include "meetingcore/ConfLog.h"

#include <algorithm>
#include <cstring>

namespace {

// -1 when a's value ranks first, 1 when b's does, 0 when they tie.
template <typename T> int RankHigherFirst(T a, T b)
{
    return a > b ? -1 : (a < b ? 1 : 0);
}

} // namespace

int CUserManager::CompareUser(uint32_t userA, uint32_t userB)
{
    auto a = m_mapUser.find(userA);
    if (a == m_mapUser.end())
        return -1;
    auto b = m_mapUser.find(userB);
    if (b == m_mapUser.end())
        return 1;
    return CompareUser(a->second, b->second);
}

int CUserManager::CompareUser(const RoomUserInfo& a, const RoomUserInfo& b)
{
    // The local user leads, but is never ahead of itself: sorting needs a strict order.
    const bool aLocal = a.dwUserID == m_dwLocalUserID;
    const bool bLocal = b.dwUserID == m_dwLocalUserID;
    if (aLocal != bLocal)
        return aLocal ? -1 : 1;
    // Online (0) before offline (1).
    if (a.bUserState != b.bUserState)
        return a.bUserState < b.bUserState ? -1 : 1;
    // Seated participants first, in seat order.
    if (a.nSeatList != b.nSeatList)
    {
        // Seat 0 means no seat, so it is handled before the numeric comparison: seat 3 precedes
        // seat 5 and both precede seat 0, which would otherwise sort as the smallest.
        if (a.nSeatList == 0 || b.nSeatList == 0)
            return a.nSeatList != 0 ? -1 : 1;
        return a.nSeatList < b.nSeatList ? -1 : 1;
    }
    if (int rank = RankHigherFirst(a.bUserLevel, b.bUserLevel))
        return rank;
    if (int rank = RankHigherFirst(a.bUserRight, b.bUserRight))
        return rank;
    // The last key is the byte order of the nicknames. Equal names give 0, and std::sort promises
    // no particular order for such records.
    return std::strcmp(a.strNickName.c_str(), b.strNickName.c_str());
}

void CUserManager::SortUserList(std::vector<RoomUserInfo>& users)
{
    std::sort(users.begin(), users.end(), [this](const RoomUserInfo& a, const RoomUserInfo& b) {
        return CompareUser(a, b) < 0;
    });
}

void CUserManager::ComputeLevels(std::list<DeptNodeInfo>& nodes)
{
    // With A at the root, B under A and C under B, listed in that order, the levels become 1, 2
    // and 3. One pass is enough because a parent's level is final by the time a later node reads
    // it. If C stood before B, it would stay at 1.
    for (auto node = nodes.begin(); node != nodes.end(); ++node)
    {
        node->nLevel = 1;
        // Only earlier nodes count: a parent must come before its children.
        for (auto parent = nodes.begin(); parent != node; ++parent)
        {
            if (parent->strNodeID == node->strParentID)
            {
                node->nLevel = parent->nLevel + 1;
                break;
            }
        }
    }
}

void CUserManager::SetNodeList(const std::list<DeptNodeInfo>& nodes)
{
    m_lstNode = nodes;
    // Levels are worked out on the stored copy, so whatever nLevel the caller passed is replaced.
    ComputeLevels(m_lstNode);
}

void CUserManager::AddDeptList(const std::list<DeptNodeInfo>& depts, bool last)
{
    // Parts of the tree gather in the receive list, and readers keep seeing the previous complete
    // tree until the last part arrives.
    m_lstDeptRecv.insert(m_lstDeptRecv.end(), depts.begin(), depts.end());
    if (!last)
        return;
    m_lstDept = std::move(m_lstDeptRecv);
    // A moved-from list has unspecified content, so it is emptied explicitly before the next
    // transfer appends to it.
    m_lstDeptRecv.clear();
    // Levels have to wait for the whole list, because a node's parent may have come in an earlier
    // part.
    ComputeLevels(m_lstDept);
}

void CUserManager::GetNodeList(std::list<DeptNodeInfo>& nodes)
{
    nodes = m_lstNode;
}

bool CUserManager::HasDeptList()
{
    return !m_lstDept.empty();
}

void CUserManager::GetDeptList(std::list<DeptNodeInfo>& depts)
{
    depts = m_lstDept;
}

void CUserManager::SetShowUserTree(bool show)
{
    m_bShowUserTree = show ? 1 : 0;
}

bool CUserManager::GetShowUserTree()
{
    return m_bShowUserTree != 0;
}

bool CUserManager::GetUserTreeNodeList(std::list<DeptNodeInfo>& nodes)
{
    // Mode 1 selects the node tree, any other value the department tree. GetUserTreeNodeID must
    // make the same choice, or a user's id would refer to the wrong tree.
    nodes = m_nTreeMode == 1 ? m_lstNode : m_lstDept;
    return true;
}

std::string CUserManager::GetUserTreeNodeID(const RoomUserInfo& user)
{
    return m_nTreeMode == 1 ? user.strNodeID : user.strDeptID;
}

bool CUserManager::GetLocalUser(RoomUserInfo& user)
{
    return GetUser(m_dwLocalUserID, user);
}

bool CUserManager::GetUserByName(const char* name, RoomUserInfo& user)
{
    if (!name)
        return false;
    // The map is keyed by id, not name, so this scans it; if two users share a name, the lower
    // user id wins.
    for (const auto& [id, stored] : m_mapUser)
    {
        if (stored.strUserName == name)
        {
            user = stored;
            return true;
        }
    }
    return false;
}

bool CUserManager::GetUser(uint32_t userID, RoomUserInfo& user)
{
    auto it = m_mapUser.find(userID);
    if (it == m_mapUser.end())
        return false;
    user = it->second;
    return true;
}

void CUserManager::NormaliseNickName(std::string& name)
{
    const size_t slash = name.rfind('/');
    // For "A/" the slash is at 1 and the size is 2, so 1 + 1 < 2 fails and the name stays. "A/B/C"
    // becomes "A/B C".
    if (slash != std::string::npos && slash + 1 < name.size())
        name[slash] = ' ';
}

bool CUserManager::ModifyUser(uint32_t userID, const RoomUserInfo& user)
{
    auto it = m_mapUser.find(userID);
    if (it == m_mapUser.end())
        return false;
    RoomUserInfo& stored = it->second;
    // Must be read before the assignment below overwrites the whole record.
    const uint32_t sourceID = stored.audioChannel.dwSourceID;
    stored = user;
    NormaliseNickName(stored.strNickName);
    // A push without the audio source must not lose the one the media layer already knows.
    if (sourceID != 0 && stored.audioChannel.dwSourceID == 0)
    {
        stored.audioChannel.dwSourceID = sourceID;
        ConfLog("ModifyUser,user:%d,dwSourceID:%d.\n", static_cast<int>(userID),
                static_cast<int>(sourceID));
    }
    // State 2 makes this user the presenter. Another state releases the role only if this user
    // held it, so an update about someone else leaves the presenter alone.
    if (user.bDataState == RoomUserInfo::STATE_DONE)
        m_dwDataUserID = userID;
    else if (m_dwDataUserID == userID)
        m_dwDataUserID = 0;
    return true;
}

bool CUserManager::ClearAudioSource(uint32_t userID)
{
    auto it = m_mapUser.find(userID);
    if (it == m_mapUser.end())
        return false;
    it->second.audioChannel.dwSourceID = 0;
    return true;
}

void CUserManager::RemoveUser(uint32_t userID)
{
    m_mapUser.erase(userID);
    if (m_dwDataUserID == userID)
        m_dwDataUserID = 0;
}

void CUserManager::AddUser(const RoomUserInfo& user)
{
    // emplace leaves an existing record as it is, so adding a listed user again does not overwrite
    // it; ModifyUser does that.
    auto [it, inserted] = m_mapUser.emplace(user.dwUserID, user);
    if (inserted)
        NormaliseNickName(it->second.strNickName);
    // The states of the pushed record count even when the participant was already listed.
    if (user.bDataState == RoomUserInfo::STATE_DONE)
        m_dwDataUserID = user.dwUserID;
    if (user.bUserRight == RoomUserInfo::RIGHT_CHAIR)
        m_dwChairUserID = user.dwUserID;
}

void CUserManager::ModifyUserOffline(uint32_t userID)
{
    auto it = m_mapUser.find(userID);
    if (it == m_mapUser.end())
        return;
    // The record stays in the map with its name, seat and right, so it can still be listed when
    // offline users are asked for.
    RoomUserInfo& user = it->second;
    user.bUserState = 1;
    user.bDataState = 0;
    user.bVNCState = 0;
    user.bGroupState = 0;
    user.bWBMarkState = 0;
    user.audioChannel.bState = 0;
    user.audioChannel.bHasAudio = 0;
    if (m_dwDataUserID == userID)
        m_dwDataUserID = 0;
}

uint32_t CUserManager::GetOnlineCount()
{
    return static_cast<uint32_t>(std::count_if(m_mapUser.begin(), m_mapUser.end(), [](const auto& e) {
        return e.second.bUserState == 0;
    }));
}

bool CUserManager::Admits(const RoomUserInfo& user, uint32_t flags) const
{
    // Each flag lifts one exclusion. With flags 0, only online users outside a group room pass,
    // and the local user does not.
    return ((flags & USERLIST_WITH_OFFLINE) || user.bUserState == 0) &&
           ((flags & USERLIST_WITH_GROUP) || user.bGroupState == 0) &&
           ((flags & USERLIST_WITH_LOCAL) || user.dwUserID != m_dwLocalUserID);
}

void CUserManager::GetUserList(std::vector<RoomUserInfo>& users, uint32_t flags)
{
    GetUserListByRight(users, 0, flags);
}

void CUserManager::GetUserListByRight(std::vector<RoomUserInfo>& users, uint8_t right,
                                      uint32_t flags)
{
    // Matches are appended, but the sort covers the whole vector, so entries the caller already
    // had in it are reordered too.
    for (const auto& [id, user] : m_mapUser)
    {
        if (Admits(user, flags) && (right == 0 || user.bUserRight == right))
            users.push_back(user);
    }
    SortUserList(users);
}

void CUserManager::SearchUser(const char* pattern, std::vector<RoomUserInfo>& users)
{
    if (!pattern)
        return;
    for (const auto& [id, user] : m_mapUser)
    {
        // The match is case-sensitive, and an empty pattern fits every nickname. Results stay in
        // user id order, as no sort follows.
        if (user.bUserState == 0 && user.bUserRight != RoomUserInfo::RIGHT_LISTENER &&
            user.strNickName.find(pattern) != std::string::npos)
            users.push_back(user);
    }
}

bool CUserManager::GetDataUser(RoomUserInfo& user)
{
    return m_dwDataUserID != 0 && GetUser(m_dwDataUserID, user);
}

void CUserManager::Clear()
{
    m_mapUser.clear();
    m_lstNode.clear();
    m_lstDept.clear();
    m_lstDeptRecv.clear();
    m_dwDataUserID = 0;
    m_dwLocalUserID = 0;
    m_dwCompanionUserID = 0;
}

void CUserManager::ClearRecvVideo()
{
    for (auto& [id, user] : m_mapUser)
    {
        // The references reach the stored records themselves; iterating by value would clear the
        // flag in copies only.
        for (auto& [key, channel] : *user.vclMgr.GetChannelMap())
            channel.bRecvVideo = 0;
    }
}
