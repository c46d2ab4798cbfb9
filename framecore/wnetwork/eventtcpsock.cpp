/*
 * Moves bytes between a non-blocking socket and the object's queues. New data is offered to the
 * kernel at once if nothing is waiting; otherwise it stays behind the queue, which is drained when
 * the socket becomes writable. Received bytes go through one reused buffer to the base class.
 * Sending and receiving hold separate locks, so neither direction blocks the other.
 */
#include "eventtcpsock.h"

#include "wbase/WMemoryAllocator.h"
#include "wnetlog.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>

namespace WNET_NETWORK {

int CEventTcpSock::SendDirect(const void* data, uint32_t length)
{
    WBASELIB::WAutoLock guard(&m_sendLock);
    // Queued bytes go first; the caller queues this data behind them.
    if (m_pSendHead)
        return 0;
    const int sent = SendNow(data, length);
    // Fewer bytes than asked is a valid result: 60 of 100 returns 60 and leaves 40 unsent. A count
    // below 0 or above length becomes -1.
    return (sent < 0 || static_cast<uint32_t>(sent) > length) ? -1 : sent;
}

int CEventTcpSock::FlushSendQueue()
{
    WBASELIB::WAutoLock guard(&m_sendLock);
    if (!m_pSendHead)
        return 0;
    const int fd = GetSocket();
    bool congested = IsCongested();
    int total = 0;
    while (m_pSendHead && !congested)
    {
        WBASELIB::WBuffer* head = m_pSendHead;
        const uint64_t pos = head->GetPos();
        const uint32_t remaining = head->GetDataLen() - static_cast<uint32_t>(pos);
        const uint32_t piece = std::min(kSendPiece, remaining);
        // Staged while more queued bytes follow; the queue's last piece pushes them out.
        const int more = (piece < remaining || head->GetLink()) ? MSG_MORE : 0;
        // A send that returns 0 does not set errno, so a stale value would be taken for an error
        // further down.
        errno = 0;
        const ssize_t n = send(fd, head->GetBuffer() + pos, piece, MSG_NOSIGNAL | more);
        if (n > 0)
        {
            // The position lives in the buffer, so a partial send resumes at the right byte even
            // in a later call: 300 sent of 1000 leaves 700.
            head->SetPos(pos + static_cast<uint64_t>(n));
            total += static_cast<int>(n);
            if (head->GetPos() >= head->GetDataLen())
            {
                OnSendBufferDone();
                congested = IsCongested();
            }
            continue;
        }
        // The kernel's buffer is full; the rest stays queued for the next OnSendReady.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0 && errno == EINTR)
            continue;
        const int error = errno;
        WNET_LOG("sock send error,sock = %d,sockid = %u,error = %d.\n", fd, GetSockId(), error);
        if (error != 0 || n < 0)
            return -1;
        break;
    }
    // With the queue empty, the tail would otherwise still point at a finished buffer.
    if (!m_pSendHead)
        m_pSendTail = nullptr;
    return total;
}

int CEventTcpSock::RecvData()
{
    if (m_bRecvPaused.load(std::memory_order_acquire))
        return 0;
    WBASELIB::WAutoLock guard(&m_recvLock);
    if (!m_pRecvBuffer)
        return 0;
    const int fd = GetSocket();
    // Reads everything available, but stops at a full event queue rather than dropping bytes
    // of the stream; reading resumes once the owner has taken events.
    while (!m_events.IsFull())
    {
        // Each round overwrites the same buffer, so the handler must be done with the bytes when
        // it returns.
        const ssize_t n = recv(fd, m_pRecvBuffer->GetBuffer(), m_pRecvBuffer->GetBufferSize(), 0);
        if (n > 0)
        {
            InternalOnRecvedData(m_pRecvBuffer->GetBuffer(), static_cast<uint32_t>(n), 0, 0);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 means the peer closed its side. It is logged as error 0 and ends in -1,
        // like a real failure.
        WNET_LOG("sock recv error,sock = %d,sockid = %u,error = %d.\n", fd, GetSockId(),
                 n == 0 ? 0 : errno);
        return -1;
    }
    return 0;
}

} // namespace WNET_NETWORK
