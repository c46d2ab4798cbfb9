#include "sockworkthread.h"

#include "readpass.h"
#include "wbase/WSysUtil.h"
#include "wnetdefine.h"
#include "wnetlog.h"

#include <algorithm>
#include <poll.h>

namespace WNET_NETWORK {

CSockWorkThread::~CSockWorkThread() { StopThread(); }

uint32_t CSockWorkThread::AddSock(uint32_t position, IWSock* sock, uint32_t /*mask*/)
{
    if (!sock || position >= kSocksPerThread)
        return WNET_ERR_INVALID_ARG;
    WBASELIB::WAutoLock guard(&m_listLock);
    if (WBASELIB::SetSocketNonBlock(sock->GetSocket(), true) && !IsListed(sock))
        m_socks.push_back(sock);
    return WNET_OK;
}

uint32_t CSockWorkThread::RemoveSock(uint32_t position, IWSock* sock)
{
    if (!sock || position >= kSocksPerThread)
        return WNET_ERR_INVALID_ARG;
    WBASELIB::WAutoLock guard(&m_listLock);
    auto it = std::find(m_socks.begin(), m_socks.end(), sock);
    if (it != m_socks.end())
        m_socks.erase(it);
    return WNET_OK;
}

uint32_t CSockWorkThread::StartThread()
{
    if (Start(true, 0))
        return 0;
    StopThread();
    return 1;
}

void CSockWorkThread::StopThread()
{
    if (IsRunning())
        Stop();
    WBASELIB::WAutoLock guard(&m_listLock);
    m_socks.clear();
}

uint32_t CSockWorkThread::GetSockCount()
{
    WBASELIB::WAutoLock guard(&m_listLock);
    return static_cast<uint32_t>(m_socks.size());
}

bool CSockWorkThread::IsListed(IWSock* sock) const
{
    return std::find(m_socks.begin(), m_socks.end(), sock) != m_socks.end();
}

uint32_t CSockWorkThread::ThreadProc()
{
    WNET_LOG("Sock work thread %lu running.\n", static_cast<unsigned long>(GetThreadHandle()));
    std::vector<pollfd> fds;
    std::vector<IWSock*> socks;
    fds.reserve(kSocksPerThread);
    socks.reserve(kSocksPerThread);
    while (!IsQuitting())
        RunCycle(fds, socks);
    WNET_LOG("Sock work thread %lu exit.\n", static_cast<unsigned long>(GetThreadHandle()));
    return 0;
}

void CSockWorkThread::RunCycle(std::vector<pollfd>& fds, std::vector<IWSock*>& socks)
{
    fds.clear();
    socks.clear();
    {
        WBASELIB::WAutoLock guard(&m_listLock);
        for (IWSock* sock : m_socks)
        {
            const int fd = sock->GetSocket();
            const uint32_t mask = sock->GetEventMask();
            short events = 0;
            // A paused socket (watch-read only) is left out of the wait: a readable or hung-up
            // descriptor nobody reads would otherwise wake the thread without pause.
            if (mask & (WSOCK_MASK_READ | WSOCK_MASK_ACCEPT))
                events |= POLLIN;
            if (mask & (WSOCK_MASK_WRITE | WSOCK_MASK_CONNECT))
                events |= POLLOUT;
            if (fd < 0 || events == 0)
                continue;
            fds.push_back(pollfd{fd, events, 0});
            socks.push_back(sock);
        }
    }

    // poll, not select: descriptors above 1023 would overrun a select set.
    const int ready = poll(fds.empty() ? nullptr : fds.data(), fds.size(), kWaitMs);
    if (IsQuitting() || ready <= 0)
        return;

    // Declared before the guard: owners that asked to be told at the pass's end are called once
    // the list lock is released.
    CReadPass pass;
    WBASELIB::WAutoLock guard(&m_listLock);
    for (size_t i = 0; i < fds.size(); ++i)
    {
        const short revents = fds[i].revents;
        IWSock* sock = socks[i];
        // A handler earlier in this pass may have removed or recycled this socket.
        if (revents == 0 || !IsListed(sock) || sock->GetSocket() != fds[i].fd)
            continue;
        const uint32_t mask = sock->GetEventMask();
        const bool readable =
            (fds[i].events & POLLIN) && (revents & (POLLIN | POLLHUP | POLLERR));
        const bool writable =
            (fds[i].events & POLLOUT) && (revents & (POLLOUT | POLLHUP | POLLERR));
        const bool exception = (revents & POLLERR) != 0;

        // Each handler's answer replaces the previous one: a successful write after a failed
        // read keeps the socket for another cycle, in which the read fails again.
        bool failed = false;
        if (readable)
        {
            if (mask & WSOCK_MASK_ACCEPT)
                failed = sock->OnAccept() < 0;
            if (mask & WSOCK_MASK_READ)
                failed = sock->OnRead() < 0;
        }
        if (writable)
        {
            if (mask & WSOCK_MASK_CONNECT)
                failed = sock->OnConnect() < 0;
            else if (mask & WSOCK_MASK_WRITE)
                failed = sock->OnWrite() < 0;
        }
        if (exception && (mask & WSOCK_MASK_CONNECT))
            failed = true;
        if (revents & POLLNVAL)
            failed = true;
        // A handler's callback may have closed (and even recycled) the socket meanwhile.
        if (failed && IsListed(sock) && sock->GetSocket() == fds[i].fd)
        {
            sock->OnClose();
            auto it = std::find(m_socks.begin(), m_socks.end(), sock);
            if (it != m_socks.end())
                m_socks.erase(it);
        }
    }
}

} // namespace WNET_NETWORK
