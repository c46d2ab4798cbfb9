#include "wnetwork/tcp/sockworkthread.h"

#include "wnetwork/proxy/readpass.h"
#include "wbase/WSysUtil.h"
#include "wnetwork/wnetdefine.h"
#include "wnetwork/wnetlog.h"

#include <algorithm>
#include <poll.h>

namespace WNET_NETWORK {

CSockWorkThread::CSockWorkThread() { SetPostWake(m_waiter.WakeFd()); }

CSockWorkThread::~CSockWorkThread() { StopThread(); }

namespace {
// The worker whose pass runs on this thread: a socket it serves may be removed by the handler's
// own callback, which must not wait for itself.
thread_local const CSockWorkThread* t_worker = nullptr;
} // namespace

uint32_t CSockWorkThread::AddSock(uint32_t position, IWSock* sock, uint32_t /*mask*/)
{
    if (!sock || position >= kSocksPerThread)
        return WNET_ERR_INVALID_ARG;
    {
        std::lock_guard<std::mutex> guard(m_listMutex);
        if (!WBASELIB::SetSocketNonBlock(sock->GetSocket(), true) || IsListed(sock))
            return WNET_OK;
        m_socks.push_back(sock);
        sock->SetWorkerWake(m_waiter.WakeFd());
    }
    m_waiter.Wake();
    return WNET_OK;
}

uint32_t CSockWorkThread::RemoveSock(uint32_t position, IWSock* sock)
{
    if (!sock || position >= kSocksPerThread)
        return WNET_ERR_INVALID_ARG;
    std::unique_lock<std::mutex> guard(m_listMutex);
    auto it = std::find(m_socks.begin(), m_socks.end(), sock);
    if (it != m_socks.end())
    {
        m_socks.erase(it);
        sock->SetWorkerWake(nullptr);
        // The descriptor leaves the wait before its owner closes it (and the number is reused).
        m_waiter.Wake();
    }
    if (m_serving == sock)
    {
        m_servingRemoved = true;
        // The caller frees or recycles the socket next: the handler under way must be over.
        if (t_worker != this)
        {
            const uint64_t serving = m_servings;
            m_servedChanged.wait(guard, [&] { return m_serving != sock || m_servings != serving; });
        }
    }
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
    std::lock_guard<std::mutex> guard(m_listMutex);
    for (IWSock* sock : m_socks)
        sock->SetWorkerWake(nullptr);
    m_socks.clear();
}

uint32_t CSockWorkThread::GetSockCount()
{
    std::lock_guard<std::mutex> guard(m_listMutex);
    return static_cast<uint32_t>(m_socks.size());
}

bool CSockWorkThread::IsListed(IWSock* sock) const
{
    return std::find(m_socks.begin(), m_socks.end(), sock) != m_socks.end();
}

uint32_t CSockWorkThread::ThreadProc()
{
    WNET_LOG("Sock work thread %lu running.\n", static_cast<unsigned long>(GetThreadHandle()));
    t_worker = this;
    std::vector<pollfd> fds;
    std::vector<IWSock*> socks;
    fds.reserve(kSocksPerThread + 1); // and the wake-up
    socks.reserve(kSocksPerThread);
    while (!IsQuitting())
        RunCycle(fds, socks);
    t_worker = nullptr;
    WNET_LOG("Sock work thread %lu exit.\n", static_cast<unsigned long>(GetThreadHandle()));
    return 0;
}

void CSockWorkThread::RunCycle(std::vector<pollfd>& fds, std::vector<IWSock*>& socks)
{
    fds.clear();
    socks.clear();
    {
        std::lock_guard<std::mutex> guard(m_listMutex);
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

    // poll, not select: descriptors above 1023 would overrun a select set. Nothing here is
    // timed: the wait lasts until a descriptor is ready or the wake-up is signalled.
    const int ready = m_waiter.Poll(fds, -1);
    if (IsQuitting() || ready <= 0)
        return;

    // Owners that asked to be told at the pass's end are called once every handler has run.
    CReadPass pass;
    for (size_t i = 0; i < fds.size(); ++i)
    {
        IWSock* sock = socks[i];
        // A handler earlier in this pass may have removed or recycled this socket.
        if (fds[i].revents == 0 || !BeginServing(sock, fds[i].fd))
            continue;
        EndServing(sock, fds[i].fd, Serve(sock, fds[i]));
    }
}

bool CSockWorkThread::BeginServing(IWSock* sock, int fd)
{
    std::lock_guard<std::mutex> guard(m_listMutex);
    if (!IsListed(sock) || sock->GetSocket() != fd)
        return false;
    m_serving = sock;
    m_servingRemoved = false;
    ++m_servings;
    return true;
}

void CSockWorkThread::EndServing(IWSock* sock, int fd, bool failed)
{
    {
        std::lock_guard<std::mutex> guard(m_listMutex);
        // A handler's callback may have closed (and even recycled) the socket meanwhile.
        auto it = std::find(m_socks.begin(), m_socks.end(), sock);
        failed = failed && !m_servingRemoved && it != m_socks.end() && sock->GetSocket() == fd;
        if (failed)
        {
            m_socks.erase(it);
            sock->SetWorkerWake(nullptr);
        }
    }
    // Still marked as served, so that an owner closing it on another thread waits for this.
    if (failed)
        sock->OnClose();
    {
        std::lock_guard<std::mutex> guard(m_listMutex);
        m_serving = nullptr;
    }
    m_servedChanged.notify_all();
}

bool CSockWorkThread::Serve(IWSock* sock, const pollfd& ready)
{
    const short revents = ready.revents;
    const uint32_t mask = sock->GetEventMask();
    const bool readable = (ready.events & POLLIN) && (revents & (POLLIN | POLLHUP | POLLERR));
    const bool writable = (ready.events & POLLOUT) && (revents & (POLLOUT | POLLHUP | POLLERR));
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
    return failed;
}

} // namespace WNET_NETWORK
