#include "wnetwork/tcp/eventtcpsock.h"

#include "wnetwork/globalconfig.h"
#include "wnetwork/proxy/readpass.h"
#include "wbase/WMemoryAllocator.h"
#include "wnetwork/wnetlog.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/uio.h>

namespace WNET_NETWORK {

namespace {

// Queued buffers handed to the kernel in one call; a deeper queue takes several calls.
constexpr size_t kMaxGather = 64;

static_assert(CTcpSock::kRecvChunk <= CGlobalConfig::kBufferMaxSize,
              "every read must fit one pooled event buffer");

// Reads happen only on the worker threads, each of which serves its sockets one after another:
// one buffer per thread is enough, where one per socket would cost the same amount many times
// over in a server with thousands of connections. It is a pooled buffer, so that a read which
// fills it past half (and would get a buffer of the same size class anyway) is handed to its
// event as it stands, saving the copy; the thread then takes a fresh one.
class ThreadRecvBuffer
{
public:
    ~ThreadRecvBuffer()
    {
        if (m_buffer)
            m_buffer->Release();
    }
    // The thread's buffer, or null when the pool has none to give.
    WBASELIB::WBuffer* Get()
    {
        if (!m_buffer)
        {
            WBASELIB::WMemoryAllocator* memory = CGlobalConfig::GetMemoryAllocator();
            m_buffer = memory ? memory->Alloc(CTcpSock::kRecvChunk) : nullptr;
            if (!m_buffer)
                WNET_LOG("Alloc %d bytes from memory allocator failed!", CTcpSock::kRecvChunk);
        }
        return m_buffer;
    }
    // Gives the buffer away; the next Get takes a new one.
    WBASELIB::WBuffer* Take()
    {
        WBASELIB::WBuffer* buffer = m_buffer;
        m_buffer = nullptr;
        return buffer;
    }

private:
    WBASELIB::WBuffer* m_buffer = nullptr;
};

thread_local ThreadRecvBuffer t_recvBuffer;

} // namespace

int CEventTcpSock::SendDirect(const iovec* pieces, uint32_t count, uint32_t length)
{
    WBASELIB::WAutoLock guard(&m_sendLock);
    // Queued bytes go first; the caller queues this data behind them.
    if (m_pSendHead)
        return 0;
    const int sent = SendNow(pieces, count, length);
    return (sent < 0 || static_cast<uint32_t>(sent) > length) ? -1 : sent;
}

bool CEventTcpSock::ConsumeSent(size_t written)
{
    bool completed = false;
    while (written > 0 && m_pSendHead)
    {
        WBASELIB::WBuffer* head = m_pSendHead;
        const uint64_t pos = head->GetPos();
        const size_t remaining = head->GetDataLen() - static_cast<uint32_t>(pos);
        if (written < remaining)
        {
            head->SetPos(pos + written);
            break;
        }
        head->SetPos(head->GetDataLen());
        written -= remaining;
        OnSendBufferDone();
        completed = true;
    }
    return completed;
}

int CEventTcpSock::OnSendReady()
{
    const int result = FlushSendQueue(false);
    PendingNotify pending;
    if (TakeSendComplete(&pending) && !WNET_Notify(GetSockId(), pending.code, &pending.notify))
        SendCompleteUndelivered();
    return result;
}

int CEventTcpSock::FlushSendQueue(bool closing)
{
    WBASELIB::WAutoLock guard(&m_sendLock);
    if (!m_pSendHead)
        return 0;
    const int fd = GetSocket();
    bool congested = !closing && IsCongested();
    int total = 0;
    while (m_pSendHead && !congested)
    {
        // While a send-complete event is owed, finishing the head queues it, and the next bytes
        // must wait for the congestion check that follows: the head goes alone.
        const size_t limit = m_bSendBlocked.load(std::memory_order_acquire) ? 1 : kMaxGather;
        iovec pieces[kMaxGather];
        size_t count = 0;
        WBASELIB::WBuffer* buffer = m_pSendHead;
        for (; buffer && count < limit; buffer = buffer->GetLink(), ++count)
        {
            const uint64_t pos = buffer->GetPos();
            pieces[count].iov_base = buffer->GetBuffer() + pos;
            pieces[count].iov_len = buffer->GetDataLen() - static_cast<uint32_t>(pos);
        }
        msghdr message = {};
        message.msg_iov = pieces;
        message.msg_iovlen = count;
        // Staged while more queued bytes follow; the queue's last call pushes them out. Never
        // waits, also when Reset writes the queue of a socket that no worker lists any more.
        const int more = buffer ? MSG_MORE : 0;
        errno = 0;
        const ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT | more);
        if (n > 0)
        {
            total += static_cast<int>(n);
            if (ConsumeSent(static_cast<size_t>(n)))
                congested = !closing && IsCongested();
            continue;
        }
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
    if (!m_pSendHead)
        m_pSendTail = nullptr;
    return total;
}

int CEventTcpSock::RecvData()
{
    // Reads go in batches under the receive lock; the owner hears of each batch once the lock is
    // released, so that its callback may call back into the network. An owner that takes the
    // data on this thread gets it only after the pass: the rest then waits in the kernel until
    // it has taken this batch.
    for (;;)
    {
        bool more = false;
        const int result = ReadBatch(&more);
        AnnounceRecv();
        if (result < 0 || !more)
            return result;
        const CReadPass* pass = CReadPass::Current();
        if (pass && pass->Holds(GetSockId()))
            return 0;
    }
}

int CEventTcpSock::ReadBatch(bool* more)
{
    *more = false;
    if (m_bRecvPaused.load(std::memory_order_acquire))
        return 0;
    WBASELIB::WAutoLock guard(&m_recvLock);
    // A reset socket has nowhere to put what it reads.
    if (m_events.IsClosed())
        return 0;
    const int fd = GetSocket();
    // Reads everything available, but stops at a full event queue rather than dropping bytes
    // of the stream; reading resumes once the owner has taken events. The owner may pause
    // reading while this loop runs: each read looks again, or a peer that keeps the socket
    // readable would be read for as long as it sends.
    uint32_t reads = 0;
    while (!m_events.IsFull() && !m_bRecvPaused.load(std::memory_order_acquire))
    {
        if (reads >= CReadPass::kReadsBeforeDelivery)
        {
            *more = true;
            return 0;
        }
        ++reads;
        WBASELIB::WBuffer* buffer = t_recvBuffer.Get();
        if (!buffer)
            return 0;
        const ssize_t n = recv(fd, buffer->GetBuffer(), kRecvChunk, 0);
        if (n > 0)
        {
            const auto length = static_cast<uint32_t>(n);
            if (length > kRecvChunk / 2)
            {
                buffer->SetDataLen(length);
                QueueRecvData(t_recvBuffer.Take());
            }
            else
                InternalOnRecvedData(buffer->GetBuffer(), length, 0, 0);
            // A read that did not fill the buffer took all the kernel held: a further call would
            // only answer EAGAIN. Bytes that arrive meanwhile keep the descriptor readable, so the
            // next wait returns at once for them.
            if (length < kRecvChunk)
                return 0;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        if (n < 0 && errno == EINTR)
            continue;
        WNET_LOG("sock recv error,sock = %d,sockid = %u,error = %d.\n", fd, GetSockId(),
                 n == 0 ? 0 : errno);
        return -1;
    }
    return 0;
}

} // namespace WNET_NETWORK
