#include "wnetwork/udp/eventudpsock.h"

#include "wnetwork/globalconfig.h"
#include "wbase/WClock.h"
#include "wbase/WMemoryAllocator.h"
#include "wbase/WSysUtil.h"
#include "wnetwork/wnetlog.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace WNET_NETWORK {

CEventUdpSock::~CEventUdpSock()
{
    // The base's destructor can no longer reach this class's send thread.
    Close();
}

void CEventUdpSock::StartSendThread()
{
    if (!UsesOwnThread())
        return;
    m_bLastSendBlocked.store(false);
    m_bSendThreadIdle.store(true);
    Start(true, 0);
}

void CEventUdpSock::StopSendThread()
{
    if (IsRunning())
        Stop();
}

int CEventUdpSock::FlushSendQueue()
{
    // The paced send thread drains the queue; it may be asleep with nothing to pace.
    if (HasPacer())
    {
        m_pacedWake.Signal();
        return 0;
    }
    if (IsAsyncSend())
    {
        // Woken only when it may be waiting: blocked, idle, or the queue was empty.
        if (m_bLastSendBlocked.load() || QueuedPackets() == 1 || m_bSendThreadIdle.load())
        {
            m_bSendThreadIdle.store(false);
            PostMessage(kWakeMessage, nullptr, 0);
        }
        return 0;
    }
    SendQueued();
    return 0;
}

void CEventUdpSock::SendQueued()
{
    while (CUdpPacket* packet = TakeFront())
    {
        int error = 0;
        if (SendPacket(packet, &error))
        {
            packet->Release();
            m_bWaitWritable.store(false);
            continue;
        }
        // The worker waits for writability from now on.
        if (error == EAGAIN || error == EWOULDBLOCK)
        {
            if (!m_bWaitWritable.exchange(true))
                m_workerWake.Signal();
        }
        else
            NoteSendFailure(error, packet);
        // It stays first in line and is tried again at the next flush.
        PutBack(packet);
        break;
    }
}

// Any failure stops the drain and marks the thread blocked, so the next SendTo (or the worker,
// once a full kernel buffer drains) wakes it again.
void CEventUdpSock::DrainOwnQueue()
{
    while (CUdpPacket* packet = TakeFront())
    {
        int error = 0;
        if (SendPacket(packet, &error))
        {
            packet->Release();
            m_bLastSendBlocked.store(false);
            m_bWaitWritable.store(false);
            continue;
        }
        m_bLastSendBlocked.store(true);
        if (error == EAGAIN || error == EWOULDBLOCK)
        {
            if (!m_bWaitWritable.exchange(true))
                m_workerWake.Signal();
        }
        else
            NoteSendFailure(error, packet);
        PutBack(packet);
        break;
    }
}

uint32_t CEventUdpSock::SendThreadProc()
{
    while (!IsQuitting())
    {
        WBASE_MSG message;
        const int result = GetMessage(kInfinite, &message);
        if (result == MSG_QUIT)
            break;
        if (result != MSG_OK)
            continue;
        DrainOwnQueue();
        while (!IsQuitting() && PeekMessage(&message))
            DrainOwnQueue();
        m_bSendThreadIdle.store(true);
    }
    return 0;
}

void CEventUdpSock::CheckRecvIdle()
{
    // Recovers reception should the worker stop reporting the socket readable.
    if (!IsClosed() && WBASELIB::GetTickCount() - m_nLastRecv.load() >= kRecvIdleMs)
        OnRecvReady();
}

int CEventUdpSock::RecvData()
{
    const int result = ReadDatagrams();
    AnnounceRecv();
    return result;
}

int CEventUdpSock::ReadDatagrams()
{
    WBASELIB::WAutoLock guard(&m_recvLock);
    const int fd = GetSocket();
    // A shut-down descriptor reads as an endless stream of empty datagrams: never read it.
    if (IsClosed() || fd < 0)
        return 0;
    WBASELIB::WMemoryAllocator* memory = CGlobalConfig::GetMemoryAllocator();
    // Bounded per wake-up: a peer flooding this socket would otherwise keep the worker here
    // while the other sockets it serves wait. What is left is read on the next wake-up.
    for (uint32_t taken = 0; taken < kMaxDatagramsPerWake;)
    {
        if (!m_pRecvBuffer)
        {
            m_pRecvBuffer = memory ? memory->Alloc(kRecvBufferSize) : nullptr;
            if (!m_pRecvBuffer)
            {
                WNET_LOG("Alloc %d bytes from memory allocator failed!", kRecvBufferSize);
                return -1;
            }
        }
        sockaddr_in from = {};
        socklen_t fromLength = sizeof(from);
        const uint32_t capacity = m_pRecvBuffer->GetBufferSize();
        // MSG_TRUNC answers the datagram's real length, so a cut datagram is recognised.
        const ssize_t n = recvfrom(fd, m_pRecvBuffer->GetBuffer(), capacity, MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0)
        {
            const int error = errno;
            if (error == EINTR)
                continue;
            if (error == EAGAIN || error == EWOULDBLOCK || error == ENETRESET ||
                error == ECONNRESET || error == EMSGSIZE)
                return 0;
            char ipText[16] = {};
            WBASELIB::IPToString(from.sin_addr.s_addr, ipText);
            WNET_LOG("Udp sock recv failed,sock = %u,error = %u,remoteip = %s,remoteport = %d.\n",
                     GetSockId(), static_cast<unsigned>(error), ipText, ntohs(from.sin_port));
            return -1;
        }
        // Too long for the buffer: that datagram alone is lost, as with EMSGSIZE.
        if (static_cast<uint32_t>(n) > capacity)
            return 0;
        // No sender: the descriptor has been shut down.
        if (from.sin_family != AF_INET)
            return 0;
        m_pRecvBuffer->SetDataLen(static_cast<uint32_t>(n));
        OnRecvFrom(from.sin_addr.s_addr, ntohs(from.sin_port));
        ++taken;
    }
    return 0;
}

} // namespace WNET_NETWORK
