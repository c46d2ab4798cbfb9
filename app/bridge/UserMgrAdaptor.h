// The application's door to the participants of the room: each method is one call of the core's
// user manager with its records converted to or from value objects. Answers on the caller's
// thread and keeps nothing of its own. Without a user manager every method answers false or 0 or
// does nothing. Main thread only, like the user manager.
#pragma once

#include "bridge/objects/DeptNodeInfoObj.h"
#include "bridge/objects/RoomUserInfoObj.h"

#include <QList>
#include <QtGlobal>

#include <memory>

class IUserManager;

class UserMgrAdaptor
{
public:
    // initWithUserMgr: the user manager belongs to the data container and outlives the adaptor.
    explicit UserMgrAdaptor(IUserManager* userMgr);
    UserMgrAdaptor(const UserMgrAdaptor&) = delete;
    UserMgrAdaptor& operator=(const UserMgrAdaptor&) = delete;

    IUserManager* userMgr() const { return m_userMgr; }

    // Empties the list, then one object per online participant outside group state, the local
    // user included, in participant order.
    void getUserList(QList<std::shared_ptr<RoomUserInfoObj>>* users);
    // True when a participant has that id (cut to 32 bits); the object is filled from its record,
    // or from an empty record when there is none.
    bool getUser(quint64 userID, const std::shared_ptr<RoomUserInfoObj>& info);
    bool getLocalUser(const std::shared_ptr<RoomUserInfoObj>& info);
    quint64 getLocalUserID();
    // True and the object filled when a participant holds the main-speaker state; otherwise the
    // object is left as it was.
    bool getDataUser(const std::shared_ptr<RoomUserInfoObj>& info);
    bool hasDataUser();
    // Replaces the stored record of that id with the object; false for a null object or an
    // unknown id.
    bool modifyUser(quint64 userID, const std::shared_ptr<RoomUserInfoObj>& info);
    bool removeUser(quint64 userID);
    bool modifyUserOffline(quint64 userID);
    quint64 getOnlineCount();
    // Below 0 when the first comes first in the participant order, above 0 when the second
    // does; 0 only for equal display names at the last step.
    qint32 compareUser(const std::shared_ptr<RoomUserInfoObj>& user1, const std::shared_ptr<RoomUserInfoObj>& user2);
    void setShowUserTree(bool show);
    bool getShowUserTree();
    // Appends one node per node of the current department tree, in order; the list is not
    // emptied first.
    bool getUserTreeNodeList(QList<std::shared_ptr<DeptNodeInfoObj>>* nodes);

private:
    IUserManager* const m_userMgr;
};
