/*
 * Looks up the participant list and the configuration through one process-wide override, which a
 * scope object sets and puts back, and otherwise through the data container, asked anew on each
 * call.
 */
#include "meeting/hosts/MeetingAdaptors.h"

#include "bridge/ConfConfigAdaptor.h"
#include "bridge/UserMgrAdaptor.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/objects/RoomUserInfoObj.h"

namespace meeting {

namespace {

struct Override
{
    bool set = false;
    std::shared_ptr<UserMgrAdaptor> userMgr;
    std::shared_ptr<ConfConfigAdaptor> config;
};

Override& Current()
{
    static Override current;
    return current;
}

} // namespace

std::shared_ptr<UserMgrAdaptor> MeetingUserMgr()
{
    // The flag decides, not the pointer: an override holding null is returned as null instead of
    // falling through to the container.
    return Current().set ? Current().userMgr : ConfDataContainerAdaptor::getInstance()->userMgr();
}

std::shared_ptr<ConfConfigAdaptor> MeetingConfig()
{
    return Current().set ? Current().config : ConfDataContainerAdaptor::getInstance()->config();
}

std::shared_ptr<RoomUserInfoObj> MeetingUser(qint64 userID)
{
    std::shared_ptr<UserMgrAdaptor> users = MeetingUserMgr();
    auto info = std::make_shared<RoomUserInfoObj>();
    if (!users || !users->getUser(static_cast<quint64>(userID), info))
        return nullptr;
    return info;
}

ScopedMeetingAdaptors::ScopedMeetingAdaptors(std::shared_ptr<UserMgrAdaptor> userMgr,
                                             std::shared_ptr<ConfConfigAdaptor> config)
    : m_previousUserMgr(Current().userMgr), m_previousConfig(Current().config), m_previousSet(Current().set)
{
    // The members have already saved the old override, so scopes can nest if they end in reverse
    // order of creation; another order would put back a stale one.
    Current() = Override{true, std::move(userMgr), std::move(config)};
}

ScopedMeetingAdaptors::~ScopedMeetingAdaptors()
{
    Current() = Override{m_previousSet, std::move(m_previousUserMgr), std::move(m_previousConfig)};
}

} // namespace meeting
