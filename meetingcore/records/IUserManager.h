// The participants of the room the user is in, as the application reads them. Records are
// handed out by copy; nobody keeps a reference into the table. Main thread only.
#pragma once

#include "meetingcore/records/RoomInfo.h"
#include "meetingcore/records/RoomUserInfo.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

// GetUserList filter bits: each admits participants the list would otherwise leave out.
enum : uint32_t
{
    USERLIST_WITH_OFFLINE = 1,
    USERLIST_WITH_GROUP = 2,
    USERLIST_WITH_LOCAL = 4,
};

class IUserManager
{
public:
    // -1 when the first id is unknown, 1 when the second is, else the record order.
    virtual int CompareUser(uint32_t userA, uint32_t userB) = 0;
    // Negative when a is listed before b: local user, online, seat, level, right, name.
    virtual int CompareUser(const RoomUserInfo& a, const RoomUserInfo& b) = 0;
    virtual void SortUserList(std::vector<RoomUserInfo>& users) = 0;
    virtual void SetNodeList(const std::list<DeptNodeInfo>& nodes) = 0;
    // The department tree arrives in batches; it takes effect with the last one.
    virtual void AddDeptList(const std::list<DeptNodeInfo>& depts, bool last) = 0;
    virtual void GetNodeList(std::list<DeptNodeInfo>& nodes) = 0;
    virtual bool HasDeptList() = 0;
    virtual void GetDeptList(std::list<DeptNodeInfo>& depts) = 0;
    virtual void SetShowUserTree(bool show) = 0;
    virtual bool GetShowUserTree() = 0;
    virtual bool GetUserTreeNodeList(std::list<DeptNodeInfo>& nodes) = 0;
    virtual std::string GetUserTreeNodeID(const RoomUserInfo& user) = 0;
    virtual bool GetLocalUser(RoomUserInfo& user) = 0;
    virtual bool GetUserByName(const char* name, RoomUserInfo& user) = 0;
    virtual bool GetUser(uint32_t userID, RoomUserInfo& user) = 0;
    virtual bool ModifyUser(uint32_t userID, const RoomUserInfo& user) = 0;
    virtual void RemoveUser(uint32_t userID) = 0;
    virtual void AddUser(const RoomUserInfo& user) = 0;
    virtual void ModifyUserOffline(uint32_t userID) = 0;
    virtual uint32_t GetCompanionUserID() = 0;
    virtual void SetCompanionUserID(uint32_t userID) = 0;
    virtual uint32_t GetLocalUserID() = 0;
    virtual void SetLocalUserID(uint32_t userID) = 0;
    virtual uint32_t GetUserCount() = 0;
    virtual uint32_t GetOnlineCount() = 0;
    virtual void GetUserList(std::vector<RoomUserInfo>& users, uint32_t flags) = 0;
    virtual void GetUserListByRight(std::vector<RoomUserInfo>& users, uint8_t right,
                                    uint32_t flags) = 0;
    virtual void SearchUser(const char* pattern, std::vector<RoomUserInfo>& users) = 0;
    virtual bool GetDataUser(RoomUserInfo& user) = 0;
    virtual bool HasDataUser() = 0;
    virtual void Clear() = 0;
    virtual ~IUserManager() = default;
};
