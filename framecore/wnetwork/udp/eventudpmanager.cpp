/*
 * Spreads UDP sockets over a fixed array of workers and two paced send threads, using the socket
 * id alone. Adding and removing derive the same indices from that id, so no assignment is stored.
 * The base manager creates the arrays in Start, adds each socket once it is in the table, and
 * destroys the arrays in Stop after removing the sockets.
 */
#include "wnetwork/udp/eventudpmanager.h"

#include <new>

namespace WNET_NETWORK {

namespace {
constexpr uint32_t kUdpMask = WSOCK_MASK_WATCH_READ | WSOCK_MASK_WRITE | WSOCK_MASK_READ;
}

// Stop needs this class's overrides and arrays, and the base destructor does not call it.
CEventUdpManager::~CEventUdpManager() { Stop(); }

CSockWorkThread* CEventUdpManager::GetWorkThread(uint32_t index) const
{
    return m_workers && index < m_nWorkers ? &m_workers[index] : nullptr;
}

CEpolSendThread* CEventUdpManager::GetSendThread(uint32_t index) const
{
    return m_sendThreads && index < kSendThreads ? &m_sendThreads[index] : nullptr;
}

uint32_t CEventUdpManager::CreateWorkThreads()
{
    // Rounds up: with 63 sockets per worker, 100 sockets give 162 / 63 = 2 workers.
    const uint32_t count =
        (GetMaxSockets() + CSockWorkThread::kSocksPerThread - 1) / CSockWorkThread::kSocksPerThread;
    m_workers.reset(new (std::nothrow) CSockWorkThread[count]);
    m_sendThreads.reset(new (std::nothrow) CEpolSendThread[kSendThreads]);
    if (!m_workers || !m_sendThreads)
    {
        m_workers.reset();
        m_sendThreads.reset();
        return WNET_ERR_NO_MEMORY;
    }
    // Set only once both arrays exist, so a failed creation leaves no index valid.
    m_nWorkers = count;
    return WNET_OK;
}

void CEventUdpManager::DestroyWorkThreads()
{
    // The null test lets Stop run again from the destructor.
    for (uint32_t i = 0; m_workers && i < m_nWorkers; ++i)
        m_workers[i].StopThread();
    m_workers.reset();
    m_nWorkers = 0;
    // Every socket has left them; each stopped with its last one.
    m_sendThreads.reset();
}

uint32_t CEventUdpManager::AddToWorkThread(CEventUdpSock* sock)
{
    // Id 64 gives k = 63: worker 1, slot 0, send thread 1.
    const uint32_t k = sock->GetSockId() - 1;
    const uint32_t index = k / CSockWorkThread::kSocksPerThread;
    if (index >= m_nWorkers)
        return WNET_ERR_BAD_SOCK;
    CSockWorkThread& worker = m_workers[index];
    if (!worker.IsRunning() && worker.StartThread() != 0)
        WNET_LOG("ERROR:Start workthread failed, errno = %d.\n", 1);
    const uint32_t result = worker.AddSock(k % CSockWorkThread::kSocksPerThread, sock, kUdpMask);
    if (sock->HasPacer())
        m_sendThreads[k % kSendThreads].AddSock(sock);
    return result;
}

void CEventUdpManager::RemoveFromWorkThread(CEventUdpSock* sock)
{
    const uint32_t k = sock->GetSockId() - 1;
    const uint32_t index = k / CSockWorkThread::kSocksPerThread;
    if (index < m_nWorkers)
        m_workers[index].RemoveSock(k % CSockWorkThread::kSocksPerThread, sock);
    if (m_sendThreads && sock->HasPacer())
        m_sendThreads[k % kSendThreads].RemoveSock(sock);
}

} // namespace WNET_NETWORK
