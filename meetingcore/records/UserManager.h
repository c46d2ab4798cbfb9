// The participant table of one room, keyed by user id, with the local, presenter and chair
// ids and the node and department trees. Copyable: the container keeps a copy of the main
// room's manager while the user is in a group room.
#pragma once

#include "meetingcore/records/IUserManager.h"

#include <map>

class CUserManager final : public IUserManager
{
public:
    CUserManager() = default;
    CUserManager(const CUserManager&) = default;
    CUserManager& operator=(const CUserManager&) = default;

    int CompareUser(uint32_t userA, uint32_t userB) override;
    int CompareUser(const RoomUserInfo& a, const RoomUserInfo& b) override;
    void SortUserList(std::vector<RoomUserInfo>& users) override;
    void SetNodeList(const std::list<DeptNodeInfo>& nodes) override;
    void AddDeptList(const std::list<DeptNodeInfo>& depts, bool last) override;
    void GetNodeList(std::list<DeptNodeInfo>& nodes) override;
    bool HasDeptList() override;
    void GetDeptList(std::list<DeptNodeInfo>& depts) override;
    void SetShowUserTree(bool show) override;
    bool GetShowUserTree() override;
    bool GetUserTreeNodeList(std::list<DeptNodeInfo>& nodes) override;
    std::string GetUserTreeNodeID(const RoomUserInfo& user) override;
    bool GetLocalUser(RoomUserInfo& user) override;
    bool GetUserByName(const char* name, RoomUserInfo& user) override;
    bool GetUser(uint32_t userID, RoomUserInfo& user) override;
    bool ModifyUser(uint32_t userID, const RoomUserInfo& user) override;
    void RemoveUser(uint32_t userID) override;
    void AddUser(const RoomUserInfo& user) override;
    void ModifyUserOffline(uint32_t userID) override;
    uint32_t GetCompanionUserID() override { return m_dwCompanionUserID; }
    void SetCompanionUserID(uint32_t userID) override { m_dwCompanionUserID = userID; }
    uint32_t GetLocalUserID() override { return m_dwLocalUserID; }
    void SetLocalUserID(uint32_t userID) override { m_dwLocalUserID = userID; }
    uint32_t GetUserCount() override { return static_cast<uint32_t>(m_mapUser.size()); }
    uint32_t GetOnlineCount() override;
    void GetUserList(std::vector<RoomUserInfo>& users, uint32_t flags) override;
    void GetUserListByRight(std::vector<RoomUserInfo>& users, uint8_t right,
                            uint32_t flags) override;
    void SearchUser(const char* pattern, std::vector<RoomUserInfo>& users) override;
    bool GetDataUser(RoomUserInfo& user) override;
    bool HasDataUser() override { return m_dwDataUserID != 0; }
    void Clear() override;

    // Clears bRecvVideo of every channel of every participant (before a move to a group room).
    void ClearRecvVideo();
    // Forgets the participant's audio source once its playback stopped; ModifyUser keeps a
    // known source on purpose, so it cannot clear one.
    bool ClearAudioSource(uint32_t userID);
    uint32_t GetChairUserID() const { return m_dwChairUserID; }

    // "A/B" becomes "A B": the last '/' turns into a blank unless it ends the name.
    static void NormaliseNickName(std::string& name);
    // Depth of each node: 1, or its parent's plus one when the parent comes earlier.
    static void ComputeLevels(std::list<DeptNodeInfo>& nodes);

private:
    bool Admits(const RoomUserInfo& user, uint32_t flags) const;

    uint8_t m_bShowUserTree = 0;
    int32_t m_nTreeMode = 2; // 1 node tree, 2 department tree
    std::map<uint32_t, RoomUserInfo> m_mapUser;
    std::list<DeptNodeInfo> m_lstNode;
    std::list<DeptNodeInfo> m_lstDept;
    std::list<DeptNodeInfo> m_lstDeptRecv;
    uint32_t m_dwLocalUserID = 0;
    uint32_t m_dwCompanionUserID = 0;
    uint32_t m_dwDataUserID = 0;
    uint32_t m_dwChairUserID = 0xFFFFFFFF;
};
