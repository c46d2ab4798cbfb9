/*
 * Spreads TCP sockets over worker threads by socket id, so adding and removing a socket compute
 * the same worker without a lookup. CreateWorkThreads must have run first: until then m_nThreads
 * is 0 and both operations silently do nothing. Workers start on demand and are stopped in
 * DestroyWorkThreads.
 */
#include "wnetwork/tcp/eventtcpmanager.h"

#include <new>

namespace WNET_NETWORK {

namespace {
constexpr uint32_t kConnectedMask = WSOCK_MASK_WATCH_READ | WSOCK_MASK_WRITE | WSOCK_MASK_READ;
constexpr uint32_t kConnectingMask = kConnectedMask | WSOCK_MASK_CONNECT;
} // namespace

CEventTcpManager::~CEventTcpManager() { Stop(); }

CSockWorkThread* CEventTcpManager::GetWorkThread(uint32_t index) const
{
    return m_threads && index < m_nThreads ? &m_threads[index] : nullptr;
}

uint32_t CEventTcpManager::CreateWorkThreads()
{
    // Rounds up: 63 table entries need one worker, 64 need (64 + 62) / 63 = 2.
    const uint32_t count =
        (GetTableSize() + CSockWorkThread::kSocksPerThread - 1) / CSockWorkThread::kSocksPerThread;
    m_threads.reset(new (std::nothrow) CSockWorkThread[count]);
    if (!m_threads)
        return WNET_ERR_NO_MEMORY;
    m_nThreads = count;
    return WNET_OK;
}

void CEventTcpManager::DestroyWorkThreads()
{
    for (uint32_t i = 0; m_threads && i < m_nThreads; ++i)
        m_threads[i].StopThread();
    m_threads.reset();
    m_nThreads = 0;
}

void CEventTcpManager::AssignToThread(CEventTcpSock* sock, uint32_t mask)
{
    // With a base of 256, id 320 gives offset 64, hence worker 1, position 1.
    const uint32_t offset = sock->GetSockId() - WNET_TCP_ID_BASE;
    const uint32_t index = offset / CSockWorkThread::kSocksPerThread;
    if (index >= m_nThreads)
        return;
    CSockWorkThread& thread = m_threads[index];
    if (!thread.IsRunning() && thread.StartThread() != 0)
        WNET_LOG("ERROR:Start workthread failed, errno = %d.\n", 1);
    // Listed even after a failed start: a later socket of this range retries the start.
    thread.AddSock(offset % CSockWorkThread::kSocksPerThread, sock, mask);
}

void CEventTcpManager::AddToWorkThread(CEventTcpSock* sock)
{
    // The mask does not steer the wait: AddSock ignores it, and the worker asks the socket's
    // GetEventMask on every cycle.
    AssignToThread(sock, sock->IsConnected() ? kConnectedMask : kConnectingMask);
}

void CEventTcpManager::AddConnectedToWorkThread(CEventTcpSock* sock)
{
    AssignToThread(sock, kConnectedMask);
}

void CEventTcpManager::RemoveFromWorkThread(CEventTcpSock* sock)
{
    const uint32_t offset = sock->GetSockId() - WNET_TCP_ID_BASE;
    const uint32_t index = offset / CSockWorkThread::kSocksPerThread;
    // May block: RemoveSock waits for a handler running on this socket, unless called from that
    // worker itself.
    if (index < m_nThreads)
        m_threads[index].RemoveSock(offset % CSockWorkThread::kSocksPerThread, sock);
}

} // namespace WNET_NETWORK
