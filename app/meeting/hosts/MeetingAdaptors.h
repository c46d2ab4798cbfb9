// Where the meeting's views find the participant list and the configuration: the data
// container adaptor's facades, unless a test has put adaptors of its own in their place for a
// while. Main thread only.
#pragma once

#include <QtGlobal>

#include <memory>

class ConfConfigAdaptor;
class UserMgrAdaptor;
struct RoomUserInfoObj;

namespace meeting {

// Null when the container has not started.
std::shared_ptr<UserMgrAdaptor> MeetingUserMgr();
std::shared_ptr<ConfConfigAdaptor> MeetingConfig();
// A new copy of the participant's record; null when the user is not in the list.
std::shared_ptr<RoomUserInfoObj> MeetingUser(qint64 userID);

class ScopedMeetingAdaptors
{
public:
    ScopedMeetingAdaptors(std::shared_ptr<UserMgrAdaptor> userMgr, std::shared_ptr<ConfConfigAdaptor> config);
    ~ScopedMeetingAdaptors();
    ScopedMeetingAdaptors(const ScopedMeetingAdaptors&) = delete;
    ScopedMeetingAdaptors& operator=(const ScopedMeetingAdaptors&) = delete;

private:
    std::shared_ptr<UserMgrAdaptor> m_previousUserMgr;
    std::shared_ptr<ConfConfigAdaptor> m_previousConfig;
    bool m_previousSet;
};

} // namespace meeting
