/*
 * Passes participant queries and changes on to the core's user manager. Reads let the manager fill
 * a local record or list, which is then converted into the caller's objects; changes and
 * comparisons go the other way, through UserRecord. The manager pointer is the only state and is
 * tested before each use. User ids are 64 bits wide here and 32 bits wide in the core, so they are
 * cut on the way in.
 */
#include "bridge/UserMgrAdaptor.h"

#include "bridge/converters/FieldCopy.h"
#include "bridge/converters/UserConverters.h"
#include "meetingcore/records/IUserManager.h"

#include <list>
#include <vector>

namespace {

// The object is always filled: from the participant's record, or from an empty one.
bool FillUser(bool found, const RoomUserInfo& record, const std::shared_ptr<RoomUserInfoObj>& info)
{
    // Whatever a failed lookup may have left in the record is dropped here, because the empty one
    // is converted in its place.
    CPPTOOC_RoomUserInfo(found ? record : RoomUserInfo{}, info);
    return found;
}

RoomUserInfo UserRecord(const std::shared_ptr<RoomUserInfoObj>& info)
{
    // A fresh record for each conversion, so nothing from an earlier object can carry over.
    RoomUserInfo record;
    OCTOCPP_RoomUserInfo(info, &record);
    return record;
}

std::shared_ptr<DeptNodeInfoObj> DeptNodeObject(const DeptNodeInfo& node)
{
    auto object = std::make_shared<DeptNodeInfoObj>();
    const ToObject copy;
    copy(node.nNodeType, object->nNodeType);
    copy(node.strNodeID, object->strNodeID);
    copy(node.strNodeName, object->strNodeName);
    copy(node.strParentID, object->strParentID);
    copy(node.nLevel, object->nLevel);
    return object;
}

} // namespace

UserMgrAdaptor::UserMgrAdaptor(IUserManager* userMgr) : m_userMgr(userMgr) {}

void UserMgrAdaptor::getUserList(QList<std::shared_ptr<RoomUserInfoObj>>* users)
{
    if (!m_userMgr || !users)
        return;
    std::vector<RoomUserInfo> records;
    m_userMgr->GetUserList(records, USERLIST_WITH_LOCAL);
    CPPTOOC_RoomUserInfoVector(records, users);
}

bool UserMgrAdaptor::getUser(quint64 userID, const std::shared_ptr<RoomUserInfoObj>& info)
{
    // Without a manager the object is not touched, unlike a failed lookup, which fills it from an
    // empty record.
    if (!m_userMgr)
        return false;
    RoomUserInfo record;
    // FillUser takes the record by reference and reads it only in its body, after GetUser has
    // filled it, so the order of the arguments does not matter. The cast keeps the low 32 bits:
    // 4294967297 asks for user 1.
    return FillUser(m_userMgr->GetUser(static_cast<uint32_t>(userID), record), record, info);
}

bool UserMgrAdaptor::getLocalUser(const std::shared_ptr<RoomUserInfoObj>& info)
{
    if (!m_userMgr)
        return false;
    RoomUserInfo record;
    return FillUser(m_userMgr->GetLocalUser(record), record, info);
}

quint64 UserMgrAdaptor::getLocalUserID()
{
    return m_userMgr ? m_userMgr->GetLocalUserID() : 0;
}

bool UserMgrAdaptor::getDataUser(const std::shared_ptr<RoomUserInfoObj>& info)
{
    if (!m_userMgr)
        return false;
    RoomUserInfo record;
    // FillUser is not used here, since it would overwrite the object even when nobody is found.
    if (!m_userMgr->GetDataUser(record))
        return false;
    CPPTOOC_RoomUserInfo(record, info);
    return true;
}

bool UserMgrAdaptor::hasDataUser()
{
    return m_userMgr && m_userMgr->HasDataUser();
}

bool UserMgrAdaptor::modifyUser(quint64 userID, const std::shared_ptr<RoomUserInfoObj>& info)
{
    // A null object is turned away before the conversion, so it cannot replace a stored record.
    if (!m_userMgr || !info)
        return false;
    return m_userMgr->ModifyUser(static_cast<uint32_t>(userID), UserRecord(info));
}

bool UserMgrAdaptor::removeUser(quint64 userID)
{
    if (m_userMgr)
        m_userMgr->RemoveUser(static_cast<uint32_t>(userID));
    // True in every case, so the answer does not tell whether a participant was removed.
    return true;
}

bool UserMgrAdaptor::modifyUserOffline(quint64 userID)
{
    if (m_userMgr)
        m_userMgr->ModifyUserOffline(static_cast<uint32_t>(userID));
    return true;
}

quint64 UserMgrAdaptor::getOnlineCount()
{
    return m_userMgr ? m_userMgr->GetOnlineCount() : 0;
}

qint32 UserMgrAdaptor::compareUser(const std::shared_ptr<RoomUserInfoObj>& user1,
                                   const std::shared_ptr<RoomUserInfoObj>& user2)
{
    // Without a manager the answer is 0, the same as for a tie.
    return m_userMgr ? m_userMgr->CompareUser(UserRecord(user1), UserRecord(user2)) : 0;
}

void UserMgrAdaptor::setShowUserTree(bool show)
{
    if (m_userMgr)
        m_userMgr->SetShowUserTree(show);
}

bool UserMgrAdaptor::getShowUserTree()
{
    return m_userMgr && m_userMgr->GetShowUserTree();
}

bool UserMgrAdaptor::getUserTreeNodeList(QList<std::shared_ptr<DeptNodeInfoObj>>* nodes)
{
    if (!m_userMgr || !nodes)
        return false;
    std::list<DeptNodeInfo> tree;
    const bool result = m_userMgr->GetUserTreeNodeList(tree);
    // The nodes are appended whatever the result was, so a false answer does not mean that the
    // list is unchanged.
    for (const DeptNodeInfo& node : tree)
        nodes->append(DeptNodeObject(node));
    return result;
}
