// A thread that passes over its paced UDP sockets every 200 us and lets each send what the
// shared budget allows. It runs while it has sockets and stops with the last one; while none of
// them has anything queued it sleeps until one queues a datagram.
#pragma once

#include "wbase/WLock.h"
#include "wbase/WPollWaiter.h"
#include "wbase/WThread.h"

#include <cstdint>
#include <unordered_map>

namespace WNET_NETWORK {

class CUdpSock;

class CEpolSendThread : public WBASELIB::WThread
{
public:
    static constexpr uint32_t kSleepUs = 200;

    CEpolSendThread() { SetPostWake(m_waiter.WakeFd()); }
    ~CEpolSendThread() override;

    void AddSock(CUdpSock* sock);
    void RemoveSock(CUdpSock* sock);

    uint32_t GetSleepUs();
    size_t GetSockCount();
    // The thread's idle wait, for tests and diagnostics.
    const WBASELIB::WPollWaiter& Waiter() const { return m_waiter; }

protected:
    uint32_t ThreadProc() override;

private:
    // One pass over the sockets; true when any still has datagrams queued.
    bool SendPass();

    WBASELIB::WPollWaiter m_waiter;
    WBASELIB::WLock m_lock; // held for a whole pass
    std::unordered_map<uint32_t, CUdpSock*> m_socks;
    // Copy of IsAsyncSend of the last socket that changed it: such sockets want no pause.
    bool m_bFastMode = false;
    uint32_t m_nSleepUs = kSleepUs;
};

} // namespace WNET_NETWORK
