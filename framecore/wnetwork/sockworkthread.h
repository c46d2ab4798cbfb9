// A thread that waits on up to 63 sockets and calls their handlers when their descriptors are
// ready. It waits with poll(), so descriptors of any number can be served.
#pragma once

#include "iwsock.h"
#include "wbase/WLock.h"
#include "wbase/WThread.h"

#include <cstdint>
#include <poll.h>
#include <vector>

namespace WNET_NETWORK {

class CSockWorkThread : public WBASELIB::WThread
{
public:
    static constexpr uint32_t kSocksPerThread = 63;
    static constexpr int kWaitMs = 10;

    CSockWorkThread() = default;
    ~CSockWorkThread() override;

    // position is the socket's place in its thread's id range, only range-checked. The mask
    // is not kept: the socket is asked for it on every cycle. 5 for bad arguments, else 0
    // (a descriptor that cannot be made non-blocking leaves the socket unserved).
    uint32_t AddSock(uint32_t position, IWSock* sock, uint32_t mask);
    uint32_t RemoveSock(uint32_t position, IWSock* sock);
    // 0 when running, non-zero when the thread could not start.
    uint32_t StartThread();
    // Joins the thread and empties the list without closing the sockets.
    void StopThread();

    uint32_t GetSockCount();

protected:
    uint32_t ThreadProc() override;

private:
    // One cycle: poll the listed sockets, then run the handlers of the ready ones.
    void RunCycle(std::vector<pollfd>& fds, std::vector<IWSock*>& socks);
    bool IsListed(IWSock* sock) const;

    WBASELIB::WLock m_listLock; // held for a whole pass; recursive for handler-side removal
    std::vector<IWSock*> m_socks;
};

} // namespace WNET_NETWORK
