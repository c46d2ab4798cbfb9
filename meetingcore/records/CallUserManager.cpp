/*
 * Keeps call records in a table keyed by call ID, with an index beside it that leads from a
 * callee's number to call IDs. A lookup by number goes through the index to the table and skips an
 * entry whose record is gone, so adding and removing have to touch both. Records go out as copies,
 * and a change to a copy reaches the table only through a setter, an update or another add. The ID
 * queues and the saved record list stand apart: removing a record leaves them as they are.
 */
#include "meetingcore/records/CallUserManager.h"

// The saved records and the two plain values survive this; ClearRecords empties the former.
void CCallUserManager::ClearAll()
{
    ClearUsers();
    m_firstQueue.clear();
    m_secondQueue.clear();
}

void CCallUserManager::ClearUsers()
{
    m_mapUser.clear();
    m_setFirst.clear();
    m_setSecond.clear();
    m_setThird.clear();
    m_mapNumber.clear();
}

bool CCallUserManager::AddUser(const CallUserInfo& user)
{
    m_mapUser[user.dwCallID] = user;
    // One index entry per call, also for a record added again: RemoveUser takes one away.
    m_mapNumber.emplace(user.strCalleeNum, user.dwCallID);
    return true;
}

// The call ID picks the record but the argument's number picks the index range, so pass the number
// the record was added under. The result is true even when no record matched.
bool CCallUserManager::RemoveUser(const CallUserInfo& user)
{
    m_mapUser.erase(user.dwCallID);
    m_setThird.erase(user.dwCallID);
    m_setSecond.erase(user.dwCallID);
    auto range = m_mapNumber.equal_range(user.strCalleeNum);
    for (auto it = range.first; it != range.second; ++it)
    {
        if (it->second == user.dwCallID)
        {
            // Erasing invalidates the iterator, so the loop has to end here and not step on.
            m_mapNumber.erase(it);
            break;
        }
    }
    return true;
}

// Because this removes first, the call also drops out of the second and third sets, and its index
// entry goes behind others with the same number.
void CCallUserManager::ReplaceUser(const CallUserInfo& user)
{
    RemoveUser(user);
    AddUser(user);
}

// Several calls can share a number; one of them in a call state is enough.
bool CCallUserManager::IsNumberInCall(const std::string& number) const
{
    auto range = m_mapNumber.equal_range(number);
    for (auto it = range.first; it != range.second; ++it)
    {
        auto found = m_mapUser.find(it->second);
        if (found != m_mapUser.end() && IsInCallState(found->second.dwCallState))
            return true;
    }
    return false;
}

bool CCallUserManager::SetUserState(uint32_t callID, uint32_t state)
{
    auto found = m_mapUser.find(callID);
    if (found == m_mapUser.end())
        return false;
    found->second.dwCallState = state;
    return true;
}

bool CCallUserManager::SetUserStateEx(CallUserInfo& user, uint32_t state)
{
    auto found = m_mapUser.find(user.dwCallID);
    if (found == m_mapUser.end())
        return false;
    found->second.dwCallState = state;
    user = found->second;
    return true;
}

bool CCallUserManager::SetUserCallKind(CallUserInfo& user, uint8_t kind)
{
    auto found = m_mapUser.find(user.dwCallID);
    if (found == m_mapUser.end())
        return false;
    found->second.bCallKind = kind;
    user = found->second;
    return true;
}

bool CCallUserManager::UpdateCallingUser(uint32_t callID, const std::string& nickName, uint32_t info)
{
    auto found = m_mapUser.find(callID);
    if (found != m_mapUser.end() && IsInCallState(found->second.dwCallState))
    {
        found->second.strCalleeNickName = nickName;
        found->second.dwCalleeInfo = info;
    }
    return false;
}

bool CCallUserManager::UpdateUser(CallUserInfo& user)
{
    auto found = m_mapUser.find(user.dwCallID);
    if (found == m_mapUser.end())
        return false;
    // The stored callee user id wins over the caller's.
    user.dwCallID = found->second.dwCallID;
    // Has to come before the store below: with 5 in the table and 9 passed in, both sides end up
    // with 5.
    user.dwCalleeUserID = found->second.dwCalleeUserID;
    found->second = user;
    return true;
}

// An empty set empties the list.
void CCallUserManager::FilterBySet(CallUserList& users, const std::set<uint32_t>& keep)
{
    users.remove_if([&keep](const CallUserInfo& user) { return !keep.count(user.dwCallID); });
}

bool CCallUserManager::GetUserMap(CallUserMap& users) const
{
    users = m_mapUser;
    return !users.empty();
}

bool CCallUserManager::GetUser(uint32_t callID, CallUserInfo& user) const
{
    if (callID == 0)
        return false;
    auto found = m_mapUser.find(callID);
    if (found == m_mapUser.end())
        return false;
    user = found->second;
    return true;
}

bool CCallUserManager::GetUserByRoomUserID(uint32_t roomUserID, CallUserInfo& user) const
{
    // 0 is the field's default, so without this check the scan would return the first record that
    // has no room user ID yet.
    if (roomUserID == 0)
        return false;
    for (const auto& [id, stored] : m_mapUser)
    {
        if (stored.dwRoomUserID == roomUserID)
        {
            user = stored;
            return true;
        }
    }
    return false;
}

// Entries of one number keep the order they were added in, so the earliest one that still has a
// record wins.
bool CCallUserManager::GetUserByNumber(const std::string& number, CallUserInfo& user) const
{
    auto range = m_mapNumber.equal_range(number);
    for (auto it = range.first; it != range.second; ++it)
    {
        auto found = m_mapUser.find(it->second);
        if (found != m_mapUser.end())
        {
            user = found->second;
            return true;
        }
    }
    return false;
}

void CCallUserManager::PushFirstQueue(const std::list<uint32_t>& ids)
{
    m_firstQueue.insert(m_firstQueue.end(), ids.begin(), ids.end());
}

void CCallUserManager::PushSecondQueue(const std::list<uint32_t>& ids)
{
    m_secondQueue.insert(m_secondQueue.end(), ids.begin(), ids.end());
}

bool CCallUserManager::Pop(std::deque<uint32_t>& queue, uint32_t& id)
{
    if (queue.empty())
        return false;
    id = queue.front();
    queue.pop_front();
    return true;
}

bool CCallUserManager::FilterByState(CallUserList& users, uint32_t state) const
{
    users.remove_if([this, state](const CallUserInfo& user) { return !IsUserState(user, state); });
    return !users.empty();
}

// The result tells whether anything is saved now, so an empty list still gives true when earlier
// records exist.
bool CCallUserManager::AppendRecords(const CallUserList& users)
{
    m_lsRecord.insert(m_lsRecord.end(), users.begin(), users.end());
    return !m_lsRecord.empty();
}

bool CCallUserManager::GetRecords(CallUserList& users) const
{
    users = m_lsRecord;
    return !users.empty();
}
