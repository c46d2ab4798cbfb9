#include "wnetwork/udp/pacedsenderthread.h"

#include "wnetwork/udp/udpsock.h"
#include "wnetwork/wnetlog.h"

#include <sched.h>
#include <vector>
#include <unistd.h>

namespace WNET_NETWORK {

CEpolSendThread::~CEpolSendThread()
{
    if (IsRunning())
        Stop();
}

void CEpolSendThread::AddSock(CUdpSock* sock)
{
    if (!sock)
        return;
    const bool fast = sock->IsAsyncSend();
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_socks.emplace(sock->GetSockId(), sock);
        sock->SetPacedWake(m_waiter.WakeFd());
        if (fast != m_bFastMode)
        {
            m_bFastMode = fast;
            m_nSleepUs = fast ? 0 : kSleepUs;
        }
    }
    if (!IsRunning())
        Start(true, 0);
}

void CEpolSendThread::RemoveSock(CUdpSock* sock)
{
    if (!sock)
        return;
    bool stop = false;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_socks.find(sock->GetSockId());
        if (it != m_socks.end() && it->second == sock)
        {
            m_socks.erase(it);
            sock->SetPacedWake(nullptr);
        }
        stop = m_socks.empty() && IsRunning();
    }
    // Outside the lock, so that the pass in progress can finish.
    if (stop)
        Stop();
}

uint32_t CEpolSendThread::GetSleepUs()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_nSleepUs;
}

size_t CEpolSendThread::GetSockCount()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_socks.size();
}

uint32_t CEpolSendThread::ThreadProc()
{
    std::vector<pollfd> none;
    bool queued = true;
    while (!IsQuitting())
    {
        if (!queued)
        {
            // Nothing to pace: a socket that queues a datagram, or the stop request, wakes the
            // thread. A datagram queued during the last pass has signalled already.
            none.clear();
            m_waiter.Poll(none, -1);
        }
        else if (const uint32_t sleepUs = GetSleepUs(); sleepUs > 0)
            usleep(sleepUs);
        else
            sched_yield(); // fast mode still yields, so that a busy pass never starves others
        if (IsQuitting())
            break;
        queued = SendPass();
    }
    WNET_LOG("epoll send thread quited.\n");
    return 0;
}

bool CEpolSendThread::SendPass()
{
    WBASELIB::WAutoLock guard(&m_lock);
    bool queued = false;
    for (auto& entry : m_socks)
    {
        entry.second->SendQueued();
        queued = queued || entry.second->HasQueued();
    }
    return queued;
}

} // namespace WNET_NETWORK
