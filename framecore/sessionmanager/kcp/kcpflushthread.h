// The reliable-UDP flush thread: a session that queued data while its KCP state had not been
// serviced for a while posts its id here (message 200, pointer parameter
// SESSION_EVENT_KCP_FLUSH), and the thread services that session at once instead of leaving it
// to the manager thread's next periodic pass.
#pragma once

#include "wbase/WThread.h"

#include <cstdint>

// What the flush thread services: the owner looks the session up under its session table's
// read lock and runs its KCP update; an id that names no session is ignored.
class IKcpFlushTarget
{
public:
    virtual void FlushKcpSession(uint16_t wSessionID) = 0;

protected:
    ~IKcpFlushTarget() = default;
};

class CKcpFlushThread : public WBASELIB::WThread
{
public:
    static constexpr uint32_t kFlushMsgID = 200;

    explicit CKcpFlushThread(IKcpFlushTarget& target) : m_target(target) {}
    ~CKcpFlushThread() override { Stop(); }

    // The notify a session raises its flush requests on (mode 5, posting message 200 here).
    WBASE_NOTIFY MakeFlushNotify();
    uint32_t ThreadProc() override;

private:
    IKcpFlushTarget& m_target;
};
