// The callees that the chair invited by number (phone or terminal numbers, not logged-in
// users) and their call states between the invitation commands and the replies. The data
// container embeds one; the in-meeting action is its only user. Data only: it sends and posts
// nothing. Main thread only.
#pragma once

#include "meetingcore/records/CallUserInfo.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>

// The table as its user sees it: records are passed in and handed out as copies, and the sets and
// queues carry bare call IDs that are not checked against the table.
class ICallUserManager
{
public:
    virtual void ClearAll() = 0;
    virtual void ClearUsers() = 0; // the queues stay
    virtual void SetFirstValue(int32_t value) = 0;
    // A call ID that is already stored has its record overwritten. The result is always true.
    virtual bool AddUser(const CallUserInfo& user) = 0;
    virtual bool RemoveUser(const CallUserInfo& user) = 0;
    virtual void ReplaceUser(const CallUserInfo& user) = 0;
    virtual bool HasUsers() const = 0;
    virtual bool IsNumberInCall(const std::string& number) const = 0;
    // False when no record has this call ID. The state is stored as given, without a check of its
    // range or of the state before it.
    virtual bool SetUserState(uint32_t callID, uint32_t state) = 0;
    // The argument is key and result in one: its call ID picks the record, and on a match the
    // whole stored record is copied back, so other changes the caller made to its copy are lost.
    virtual bool SetUserStateEx(CallUserInfo& user, uint32_t state) = 0;
    virtual bool SetUserCallKind(CallUserInfo& user, uint8_t kind) = 0;
    // Always false, also when it changed the record.
    virtual bool UpdateCallingUser(uint32_t callID, const std::string& nickName, uint32_t info) = 0;
    // Overwrites an existing record and never creates one; an unknown call ID gives false and
    // leaves the argument alone.
    virtual bool UpdateUser(CallUserInfo& user) = 0;
    // The ID may go in before its record exists, and adding it twice has no further effect.
    virtual void AddToFirstSet(uint32_t callID) = 0;
    // Narrows the caller's own list in place by call ID; what remains keeps its order.
    virtual void FilterByFirstSet(CallUserList& users) const = 0;
    virtual void SetSecondValue(int32_t value) = 0;
    virtual int32_t GetSecondValue() const = 0;
    virtual void AddToSecondSet(uint32_t callID) = 0;
    virtual void FilterBySecondSet(CallUserList& users) const = 0;
    virtual void AddToThirdSet(uint32_t callID) = 0;
    virtual void FilterByThirdSet(CallUserList& users) const = 0;
    // Replaces whatever the map held; false means that the table, and so the map, is empty.
    virtual bool GetUserMap(CallUserMap& users) const = 0;
    // Call ID 0 is never found, even if a record is stored under it. On false the output record is
    // unchanged.
    virtual bool GetUser(uint32_t callID, CallUserInfo& user) const = 0;
    virtual bool GetUserByRoomUserID(uint32_t roomUserID, CallUserInfo& user) const = 0;
    virtual bool GetUserByNumber(const std::string& number, CallUserInfo& user) const = 0;
    virtual void PushFirstQueue(const std::list<uint32_t>& ids) = 0;
    // Hands out IDs in the order they were pushed, duplicates included. False means the queue was
    // empty and the ID was not written, so a caller can loop until then.
    virtual bool PopFirstQueue(uint32_t& id) = 0;
    virtual void PushSecondQueue(const std::list<uint32_t>& ids) = 0;
    virtual bool PopSecondQueue(uint32_t& id) = 0;
    virtual bool IsUserState(const CallUserInfo& user, uint32_t state) const = 0;
    // Goes by the state in the passed copies and not by the table, so a list fetched before a
    // state change is filtered by the old states. True when at least one entry is left.
    virtual bool FilterByState(CallUserList& users, uint32_t state) const = 0;
    virtual bool AppendRecords(const CallUserList& users) = 0;
    virtual bool GetRecords(CallUserList& users) const = 0;
    virtual void ClearRecords() = 0;
    virtual ~ICallUserManager() = default;
};

// The sets share one filter and the queues one pop, so the inline members differ only in the
// container they hand over.
class CCallUserManager final : public ICallUserManager
{
public:
    // Not a range test: 803 lies between the accepted values and gives false, as does 800, the
    // state of a new record.
    static bool IsInCallState(uint32_t state) { return state == 801 || state == 802 || state == 804; }

    void ClearAll() override;
    void ClearUsers() override;
    void SetFirstValue(int32_t value) override { m_nFirstValue = value; }
    bool AddUser(const CallUserInfo& user) override;
    bool RemoveUser(const CallUserInfo& user) override;
    void ReplaceUser(const CallUserInfo& user) override;
    bool HasUsers() const override { return !m_mapUser.empty(); }
    bool IsNumberInCall(const std::string& number) const override;
    bool SetUserState(uint32_t callID, uint32_t state) override;
    bool SetUserStateEx(CallUserInfo& user, uint32_t state) override;
    bool SetUserCallKind(CallUserInfo& user, uint8_t kind) override;
    bool UpdateCallingUser(uint32_t callID, const std::string& nickName, uint32_t info) override;
    bool UpdateUser(CallUserInfo& user) override;
    void AddToFirstSet(uint32_t callID) override { m_setFirst.insert(callID); }
    void FilterByFirstSet(CallUserList& users) const override { FilterBySet(users, m_setFirst); }
    void SetSecondValue(int32_t value) override { m_nSecondValue = value; }
    int32_t GetSecondValue() const override { return m_nSecondValue; }
    void AddToSecondSet(uint32_t callID) override { m_setSecond.insert(callID); }
    void FilterBySecondSet(CallUserList& users) const override { FilterBySet(users, m_setSecond); }
    void AddToThirdSet(uint32_t callID) override { m_setThird.insert(callID); }
    void FilterByThirdSet(CallUserList& users) const override { FilterBySet(users, m_setThird); }
    bool GetUserMap(CallUserMap& users) const override;
    bool GetUser(uint32_t callID, CallUserInfo& user) const override;
    bool GetUserByRoomUserID(uint32_t roomUserID, CallUserInfo& user) const override;
    bool GetUserByNumber(const std::string& number, CallUserInfo& user) const override;
    void PushFirstQueue(const std::list<uint32_t>& ids) override;
    bool PopFirstQueue(uint32_t& id) override { return Pop(m_firstQueue, id); }
    void PushSecondQueue(const std::list<uint32_t>& ids) override;
    bool PopSecondQueue(uint32_t& id) override { return Pop(m_secondQueue, id); }
    bool IsUserState(const CallUserInfo& user, uint32_t state) const override { return user.dwCallState == state; }
    bool FilterByState(CallUserList& users, uint32_t state) const override;
    bool AppendRecords(const CallUserList& users) override;
    bool GetRecords(CallUserList& users) const override;
    void ClearRecords() override { m_lsRecord.clear(); }

private:
    static void FilterBySet(CallUserList& users, const std::set<uint32_t>& keep);
    static bool Pop(std::deque<uint32_t>& queue, uint32_t& id);

    std::deque<uint32_t> m_firstQueue;
    std::deque<uint32_t> m_secondQueue;
    int32_t m_nFirstValue = 0;
    int32_t m_nSecondValue = 0;
    // Ordered by call ID, so a scan for a room user ID that two records share returns the one with
    // the lower call ID.
    CallUserMap m_mapUser;
    // RemoveUser leaves this set alone, unlike the other two, so an ID stays here until
    // ClearUsers.
    std::set<uint32_t> m_setFirst;
    std::set<uint32_t> m_setSecond;
    std::set<uint32_t> m_setThird;
    // A multimap, since one number can belong to several calls. It holds IDs and no pointers, so
    // an entry that outlives its record simply finds nothing in the table.
    std::multimap<std::string, uint32_t> m_mapNumber;
    // Copies that later changes to the table do not reach; the list grows with each append until
    // ClearRecords.
    CallUserList m_lsRecord;
};
