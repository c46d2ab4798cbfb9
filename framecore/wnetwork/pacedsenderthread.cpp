/*
 * Drains the send queues of all registered sockets from one shared thread. The first AddSock
 * starts the thread and the RemoveSock that empties the table stops it; in between, each pass
 * sleeps or yields and then calls SendQueued on every socket under m_lock. The socket added last
 * sets the pace for all of them.
 */
#include "pacedsenderthread.h"

#include "udpsock.h"
#include "wnetlog.h"

#include <sched.h>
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
        // emplace keeps the first socket registered under an id, so the entry found may belong to
        // another socket and must then stay.
        if (it != m_socks.end() && it->second == sock)
            m_socks.erase(it);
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
    while (!IsQuitting())
    {
        // Fast mode still yields, so that a busy pass never starves the other threads.
        const uint32_t sleepUs = GetSleepUs();
        if (sleepUs > 0)
            usleep(sleepUs);
        else
            sched_yield();
        // Held for the whole pass: RemoveSock has to wait for it, so a socket it has erased is not
        // touched by a later pass.
        WBASELIB::WAutoLock guard(&m_lock);
        for (auto& entry : m_socks)
            entry.second->SendQueued();
    }
    WNET_LOG("epoll send thread quited.\n");
    return 0;
}

} // namespace WNET_NETWORK
