/*
 * Runs one IPv4 datagram socket for an owner who sends, pops events and is notified of them.
 * SendTo copies a datagram, behind a SOCKS5 header if a relay is used, into a linked queue guarded
 * by m_sendLock; TakeFront and PutBack move packets between that queue and the sending code, with
 * an optional pacer deciding when. A received datagram becomes an event that owns its buffer, and
 * AnnounceRecv tells the owner outside the receive lock. SetAllocator has to come before Create,
 * and again after Close, which returns the object to its idle state.
 */
#include "wnetwork/udp/udpsock.h"

#include "wnetwork/IPText.h"
#include "wnetwork/globalconfig.h"
#include "wnetwork/udp/Socks5UdpHeader.h"
#include "wnetwork/udp/pacedSender.h"
#include "wbase/WClock.h"
#include "wbase/WMemoryAllocator.h"
#include "wbase/WSysUtil.h"
#include "wnetwork/proxy/proxylog.h"
#include "wnetwork/wnetlog.h"
#include "wnetwork/proxy/wnetproxy.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace WNET_NETWORK {

namespace {

bool IsBroadcastOrMulticast(uint32_t ip)
{
    return ip == 0xFFFFFFFFu || (ntohl(ip) >> 28) == 0xE;
}

// The int option values of the system calls: a null value, or a length below 4, is refused.
bool IntValue(const void* value, const int* length, int* out)
{
    if (!value || !length || *length < 4)
        return false;
    std::memcpy(out, value, sizeof(*out));
    return true;
}

} // namespace

CUdpSock::CUdpSock()
{
    // Nothing is queued or popped on an idle object until SetAllocator opens the queue.
    m_events.Close();
}

CUdpSock::~CUdpSock() { Close(); }

// Returns a copy, so that callers can notify the target without holding m_notifyMutex and a
// callback may itself change the target.
WBASE_NOTIFY CUdpSock::Notify()
{
    std::lock_guard<std::mutex> guard(m_notifyMutex);
    return m_notify;
}

uint32_t CUdpSock::GetEventMask()
{
    // A closed socket is not waited on: its shut-down descriptor would read as ready for ever.
    if (IsClosed())
        return 0;
    uint32_t mask = WSOCK_MASK_WATCH_READ | WSOCK_MASK_READ;
    // Writability matters only to a socket whose own flush met a full kernel buffer; paced
    // sockets are drained by their send thread, and a socket's datagrams wait on the
    // destination's error only until the next send.
    if (m_nQueuedBytes.load() > 0 && m_bWaitWritable.load() && !HasPacer())
        mask |= WSOCK_MASK_WRITE;
    return mask;
}

int CUdpSock::OnRead() { return IsClosed() ? 0 : OnRecvReady(); }

int CUdpSock::OnWrite() { return IsClosed() ? 0 : OnSendReady(); }

// Fills in what every event of this socket has in common. The event belongs to the caller until
// m_events accepts it; if the push fails, the caller has to free it.
WNET_EVENT2* CUdpSock::MakeEvent(uint32_t code)
{
    WNET_EVENT2* event = CGlobalConfig::AllocEvent();
    if (!event)
        return nullptr;
    std::memset(&event->ev, 0, sizeof(event->ev));
    event->ev.nEventType = code;
    event->ev.nSockID = GetSockId();
    event->ev.dwLocalIP = GetBindIP();
    event->ev.wLocalPort = GetBindPort();
    event->ev.pUserData = m_pUser.load(std::memory_order_relaxed);
    return event;
}

// Has to run before Create, because the event queue refuses events until it is opened here and
// SendTo fails without a pool. The pacer may be null, which leaves sending unpaced.
uint32_t CUdpSock::SetAllocator(CUdpPackAllocator* pool, PacedSender* pacer)
{
    if (!pool)
        return WNET_ERR_INVALID_ARG;
    m_pPool.store(pool);
    m_pPacer.store(pacer);
    m_events.Open();
    return WNET_OK;
}

// The address is in network order and may be 0 for all interfaces; the port is in host order and
// must be given. A failure from the socket call onwards runs Close, which also forgets the
// allocator and pacer, so SetAllocator is needed again before another try. The argument and proxy
// checks above it leave them in place.
uint32_t CUdpSock::Create(uint32_t ip, uint16_t port, bool bAsyncSend, const WBASE_NOTIFY* notify,
                          void* user)
{
    if (!notify || port == 0)
        return WNET_ERR_INVALID_ARG;
    // HTTP and SOCKS4 proxies carry no datagrams.
    const uint32_t proxyType = CGlobalConfig::GetProxyConfig().nProxyType;
    if (proxyType != WNET_PROXY_NONE && proxyType != WNET_PROXY_SOCKS5)
        return WNET_ERR_FAILED;
    m_pUser.store(user);
    m_bAsyncSend.store(bAsyncSend);

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        WNET_LOG("socket failed,error = %d.\n", errno);
        Close();
        return WNET_ERR_FAILED;
    }
    m_fd.store(fd, std::memory_order_release);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = ip;
    addr.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0)
    {
        WNET_LOG("udp sock %u bind ip %u port %d failed, error = %d.\n", GetSockId(), ip, port,
                 errno);
        Close();
        return WNET_ERR_FAILED;
    }
    // Done after the bind, because the proxy is told the local port the datagrams will come from.
    // A failed relay does not fail Create.
    if (proxyType == WNET_PROXY_SOCKS5)
        OpenRelay(port);

    const int off = 0;
    const int ttl = 64;
    // Broadcast starts switched off, so the kernel refuses such sends until the owner sets
    // WNET_SOCKOPT_BROADCAST.
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &off, sizeof(off)) != 0)
    {
        WNET_LOG("setsockopt SO_BROADCAST failed,error = %d.\n", errno);
        Close();
        return WNET_ERR_FAILED;
    }
    // Without this, group datagrams would have the default TTL of 1 and stop at the first router.
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl)) != 0)
    {
        WNET_LOG("setsockopt IP_MULTICAST_TTL failed,error = %d.\n", errno);
        Close();
        return WNET_ERR_FAILED;
    }
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &off, sizeof(off));
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBufferSize, sizeof(kSocketBufferSize));
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketBufferSize, sizeof(kSocketBufferSize));
    // The kernel caps both sizes (net.core.wmem_max, rmem_max): log what it granted.
    int sndbuf = 0, rcvbuf = 0;
    socklen_t length = sizeof(int);
    getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, &length);
    // getsockopt overwrites the length with the size it returned, so it is set again for the
    // second call.
    length = sizeof(int);
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, &length);
    WNET_LOG("udp sock %u buffers,asked = %d,sndbuf = %d,rcvbuf = %d.\n", GetSockId(),
             kSocketBufferSize, sndbuf, rcvbuf);

    m_dwBindIP.store(ip);
    m_wBindPort.store(port);
    {
        std::lock_guard<std::mutex> guard(m_notifyMutex);
        m_notify = *notify;
    }
    // The flags open the socket only now, when address and notification target are in place: until
    // then OnRead and OnWrite do nothing, so no event can be made with half of its fields.
    m_bCloseNotified.store(false, std::memory_order_release);
    m_bClosed.store(false, std::memory_order_release);
    StartSendThread();
    const IPText ipText(ip);
    WNET_LOG("Create udp sock success,sockID = %u,winsock = %d,bind ip = %s,port = %d.\n",
             GetSockId(), fd, ipText.text, port);
    return WNET_OK;
}

void CUdpSock::OpenRelay(uint16_t port)
{
    WNET_PROXY_CONFIG proxy = CGlobalConfig::GetProxyConfig();
    char relayIP[16] = {};
    uint16_t relayPort = 0;
    const int control = Socks5UdpAssociate(port, proxy.szProxyIP, proxy.wProxyPort, ProxyField(proxy.szUserName),
                                           ProxyField(proxy.szPassword), relayIP, &relayPort);
    // Wipes this copy of the password before either way out; explicit_bzero is used because a
    // plain memset of data not read again may be optimized away.
    explicit_bzero(proxy.szPassword, sizeof(proxy.szPassword));
    if (control < 0)
    {
        // The socket still works, sending directly past the proxy: the user is told, once.
        static std::atomic<bool> warned{false};
        // The flag is shared by all sockets of the process, so the warning appears once in total,
        // while the log line below is written for each failing socket.
        if (!warned.exchange(true))
            WNET_PROXY_LOGW("udp sock %u,SOCKS5 udp relay cannot be set up,proxy = %s:%d,datagrams go directly.\n",
                            GetSockId(), proxy.szProxyIP, proxy.wProxyPort);
        WNET_LOG("udp sock %u,SOCKS5 udp associate failed,proxy = %s:%d.\n", GetSockId(),
                 proxy.szProxyIP, proxy.wProxyPort);
        return;
    }
    // The control connection is kept open as long as the socket, since a SOCKS5 proxy ends the UDP
    // association when that TCP connection closes.
    m_relayControl = control;
    m_dwRelayIP.store(inet_addr(relayIP));
    m_wRelayPort.store(relayPort);
    // Set after the relay's address and port, so that a sender that sees the relay as active also
    // sees where it is.
    m_bRelayActive.store(true, std::memory_order_release);
    WNET_LOG("udp sock %u,SOCKS5 relay = %s:%d.\n", GetSockId(), relayIP, relayPort);
}

// Copies the data, so the caller may reuse its memory at once. The datagram is queued first and
// then flushed, even if nothing else is waiting, which keeps the order of sends.
uint32_t CUdpSock::SendTo(const void* data, uint32_t length, uint32_t ip, uint16_t port)
{
    if (!data || length == 0 || ip == 0 || port == 0)
        return WNET_ERR_INVALID_ARG;
    CUdpPackAllocator* pool = m_pPool.load();
    if (!pool)
        return WNET_ERR_NO_ALLOCATOR;
    // The limit is tested before the new datagram is added, so the queue may end above it: with a
    // limit of 1000 and 1000 bytes queued, 500 more are accepted, and the next call, if still at
    // 1500, flushes first and is refused if that does not bring the queue down to the limit.
    if (static_cast<uint32_t>(m_nQueuedBytes.load()) > m_nSendLimit.load())
    {
        if (FlushSendQueue() < 0)
            return WNET_ERR_SOCKET;
        if (static_cast<uint32_t>(m_nQueuedBytes.load()) > m_nSendLimit.load())
        {
            WBASELIB::WAutoLock guard(&m_sendLock);
            const uint32_t now = WBASELIB::GetTickCount();
            // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFFB to
            // 5 it gives 10. A stored 0 means that nothing has been logged yet.
            if (m_nLastFullLog == 0 || now - m_nLastFullLog >= kLogIntervalMs)
            {
                m_nLastFullLog = now;
                const IPText ipText(ip);
                WNET_LOG("Udp sock send buffer full full,sock = %u,buffer size = %d,max size = %u,"
                         "destip = %s,destport = %d.\n",
                         GetSockId(), m_nQueuedBytes.load(), m_nSendLimit.load(), ipText.text,
                         port);
            }
            return WNET_ERR_WOULD_BLOCK;
        }
    }
    // A SOCKS5 relay carries only unicast: broadcast and group traffic stays on the local net.
    const bool relay = IsRelayActive() && !IsBroadcastOrMulticast(ip);
    // The header counts towards the datagram limit, so the largest payload is smaller by
    // kRelayHeader through a relay than when sent directly.
    const uint32_t total = length + (relay ? kRelayHeader : 0);
    if (total > kMaxDatagram)
        return WNET_ERR_INVALID_ARG;
    CUdpPacket* packet = pool->AllocPacket(total);
    if (!packet)
        return WNET_ERR_NO_MEMORY;
    uint8_t* out = packet->m_pBuffer->GetBuffer();
    if (relay)
    {
        WriteSocks5UdpHeader(out, ip, port);
        out += kRelayHeader;
        packet->m_dwDestIP = m_dwRelayIP.load();
        packet->m_wDestPort = m_wRelayPort.load();
    }
    else
    {
        packet->m_dwDestIP = ip;
        packet->m_wDestPort = port;
    }
    std::memcpy(out, data, length);
    // The data length includes the relay header. TakeFront and PutBack count with this same
    // length, so m_nQueuedBytes returns to 0 when the queue is empty; changing it while the packet
    // is queued would upset the count.
    packet->m_pBuffer->SetDataLen(total);
    {
        WBASELIB::WAutoLock guard(&m_sendLock);
        packet->m_pNext = nullptr;
        if (m_pSendTail)
            m_pSendTail->m_pNext = packet;
        else
            m_pSendHead = packet;
        m_pSendTail = packet;
        ++m_nQueuedPackets;
        m_nQueuedBytes.fetch_add(static_cast<int>(total));
    }
    // The datagram is already queued here, so an error reports the flush and not a refusal to
    // accept this datagram.
    return FlushSendQueue() < 0 ? WNET_ERR_SOCKET : WNET_OK;
}

// Makes one attempt that bypasses the queue, the pacer and the relay. A full kernel buffer counts
// as success although the datagram is dropped; other errors give -1.
int CUdpSock::SendToDirect(const void* data, uint32_t length, uint32_t ip, uint16_t port)
{
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ip;
    to.sin_port = htons(port);
    if (sendto(GetSocket(), data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) >= 0)
        return 0;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
}

// The pacer is asked before the datagram leaves the queue, so a refusal costs nothing; sendto
// itself runs outside the send lock.
CUdpPacket* CUdpSock::TakeFront()
{
    WBASELIB::WAutoLock guard(&m_sendLock);
    CUdpPacket* packet = m_pSendHead;
    // Null means either an empty queue or a refusal by the pacer, and in the second case the
    // packet stays at the front. A returned packet belongs to the caller, who passes it to PutBack
    // or releases it.
    if (!packet)
        return nullptr;
    const uint32_t length = packet->m_pBuffer->GetDataLen();
    if (PacedSender* pacer = m_pPacer.load())
        if (!pacer->CanSend(length))
            return nullptr;
    m_pSendHead = packet->m_pNext;
    if (!m_pSendHead)
        m_pSendTail = nullptr;
    packet->m_pNext = nullptr;
    --m_nQueuedPackets;
    m_nQueuedBytes.fetch_sub(static_cast<int>(length));
    return packet;
}

// Undoes TakeFront for a packet that could not be sent: it goes to the front, ahead of later
// datagrams, and the pacer gets back the bytes it had granted. The caller no longer owns the
// packet afterwards.
void CUdpSock::PutBack(CUdpPacket* packet)
{
    WBASELIB::WAutoLock guard(&m_sendLock);
    const uint32_t length = packet->m_pBuffer->GetDataLen();
    packet->m_pNext = m_pSendHead;
    m_pSendHead = packet;
    // The tail is null only if the queue was empty, and then this packet is both ends; otherwise
    // the next SendTo would replace the head and lose it.
    if (!m_pSendTail)
        m_pSendTail = packet;
    ++m_nQueuedPackets;
    m_nQueuedBytes.fetch_add(static_cast<int>(length));
    if (PacedSender* pacer = m_pPacer.load())
        pacer->Refund(length);
}

uint32_t CUdpSock::QueuedPackets()
{
    WBASELIB::WAutoLock guard(&m_sendLock);
    return m_nQueuedPackets;
}

// Leaves the packet with the caller whatever the result. The error code is handed out through the
// pointer because later calls may change errno.
bool CUdpSock::SendPacket(CUdpPacket* packet, int* error)
{
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = packet->m_dwDestIP;
    to.sin_port = htons(packet->m_wDestPort);
    const ssize_t n = sendto(GetSocket(), packet->m_pBuffer->GetBuffer(),
                             packet->m_pBuffer->GetDataLen(), 0,
                             reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    *error = n < 0 ? errno : 0;
    return n >= 0;
}

// Failures within the log interval are only counted. The first is logged at once as 1 time; if
// three more follow inside the interval and another after it, the next line says 4 times.
void CUdpSock::NoteSendFailure(int error, const CUdpPacket* packet)
{
    WBASELIB::WAutoLock guard(&m_sendLock);
    ++m_nSendFailures;
    const uint32_t now = WBASELIB::GetTickCount();
    if (m_nLastFailLog != 0 && now - m_nLastFailLog <= kLogIntervalMs)
        return;
    const IPText ipText(packet->m_dwDestIP);
    WNET_LOG("Udp sock send failed %u times,sock = %u,error = %u,remoteip = %s,remoteport = %d.\n",
             m_nSendFailures, GetSockId(), static_cast<unsigned>(error), ipText.text,
             packet->m_wDestPort);
    m_nSendFailures = 0;
    m_nLastFailLog = now;
}

// Turns the datagram in m_pRecvBuffer into a queued event. The buffer and m_bRecvAnnounceOwed are
// changed here without locking, while Close and AnnounceRecv change them under m_recvLock, so the
// caller has to hold that lock.
void CUdpSock::OnRecvFrom(uint32_t ip, uint16_t port)
{
    if (ip == 0 || port == 0 || !m_pRecvBuffer)
        return;
    uint8_t* data = m_pRecvBuffer->GetBuffer();
    uint32_t length = m_pRecvBuffer->GetDataLen();
    // Both address and port must be the relay's; a datagram from elsewhere came directly and has
    // no header to remove.
    if (IsRelayActive() && ip == m_dwRelayIP.load() && port == m_wRelayPort.load())
    {
        // Through the relay every datagram carries the RFC 1928 header naming its sender. A
        // datagram it does not name a whole IPv4 sender for is dropped; the buffer stays.
        if (!ReadSocks5UdpHeader(data, length, &ip, &port))
            return;
        // Only the pointer moves past the header, so the event's pData may lie inside the buffer
        // and not at its start. The buffer is therefore released through pBuffer, never through
        // pData.
        data += kRelayHeader;
        length -= kRelayHeader;
    }
    WNET_EVENT2* event = MakeEvent(WNET_EVENT_UDP_RECV_DATA);
    if (!event)
        return;
    event->ev.dwRemoteIP = ip;
    event->ev.wRemotePort = port;
    event->ev.pData = data;
    event->ev.nDataLen = length;
    event->pBuffer = m_pRecvBuffer;
    m_pRecvBuffer = nullptr; // the event owns it now
    uint32_t count = 0;
    if (!m_events.Push(&event->ev, &count))
    {
        WNET_LOG("PushMsg failed,sockId = %u.\n", GetSockId());
        CGlobalConfig::FreeEvent(event);
        return;
    }
    // The owner is told when the queue turns from empty to filled, not for each datagram: with
    // counts 1, 2 and 3 only the first is announced. If the last notification was not delivered,
    // every new datagram asks for another try.
    if (count == 1 || !m_bLastNotifyDelivered.load())
        m_bRecvAnnounceOwed = true;
    m_nLastRecv.store(WBASELIB::GetTickCount());
}

namespace {
// The socket whose data announcement this thread is making.
thread_local const CUdpSock* t_announcing = nullptr;
} // namespace

// Takes the owed flag under the receive lock but calls the owner without it, so a callback can
// take that lock. Clearing the flag first means that a datagram arriving during the callback can
// set it again.
void CUdpSock::AnnounceRecv()
{
    {
        WBASELIB::WAutoLock guard(&m_recvLock);
        if (!m_bRecvAnnounceOwed)
            return;
        m_bRecvAnnounceOwed = false;
    }
    // The target is read inside the announcement, so that a new one set meanwhile is the one
    // told, and SetSockNotify's caller can wait for an announcement to the old one to end.
    std::lock_guard<std::mutex> announcing(m_announceMutex);
    t_announcing = this;
    const WBASE_NOTIFY notify = Notify();
    m_bLastNotifyDelivered.store(WNET_Notify(GetSockId(), WNET_EVENT_UDP_RECV_DATA, &notify));
    t_announcing = nullptr;
}

// Taking and dropping the mutex waits for a running data announcement to end. A callback that
// changes the target from within its own announcement already holds this mutex on its thread, so
// waiting there would deadlock; t_announcing detects that case.
void CUdpSock::WaitAnnouncements()
{
    if (t_announcing == this)
        return;
    std::lock_guard<std::mutex> wait(m_announceMutex);
}

WNET_EVENT* CUdpSock::PopupMsg(uint32_t /*reserved*/)
{
    WNET_EVENT* event = m_events.Pop();
    // The value is refreshed on popping, so events queued before a SetUserData call carry the new
    // one.
    if (event)
        event->pUserData = m_pUser.load(std::memory_order_relaxed);
    CheckRecvIdle();
    return event;
}

uint32_t CUdpSock::SetUserData(void* user)
{
    m_pUser.store(user, std::memory_order_relaxed);
    return WNET_OK;
}

// The new target is stored first, then a running announcement is waited for. When this returns, no
// data announcement to the old target is still running, except one that this very thread is
// inside. If events are already waiting, the new target is told here, since the queue will not
// turn from empty to filled for them.
uint32_t CUdpSock::SetSockNotify(const WBASE_NOTIFY* notify)
{
    uint32_t waiting = 0;
    const uint32_t result = SetSockNotify(notify, &waiting);
    if (result == WNET_OK)
        WaitAnnouncements();
    if (waiting != 0)
        SetNotifyDelivered(WNET_Notify(GetSockId(), waiting, notify));
    return result;
}

uint32_t CUdpSock::SetSockNotify(const WBASE_NOTIFY* notify, uint32_t* waiting)
{
    *waiting = 0;
    if (!notify)
        return WNET_ERR_INVALID_ARG;
    {
        std::lock_guard<std::mutex> guard(m_notifyMutex);
        m_notify = *notify;
    }
    // Not under the receive lock, which the worker holds while it tells the owner of data: a
    // datagram queued meanwhile is announced by the worker, to the old target or the new, and
    // the oldest waiting one here, so the new target hears of it at least once.
    WNET_EVENT oldest;
    // CopyFront leaves the event in the queue, so the owner still gets it from PopupMsg.
    if (m_events.CopyFront(&oldest))
        *waiting = oldest.nEventType;
    return WNET_OK;
}

// Joins or leaves on the interface the socket is bound to; with a bind address of 0 the kernel
// chooses one. The group address is in network order.
uint32_t CUdpSock::MulticastMembership(int option, uint32_t group)
{
    const int fd = GetSocket();
    if (fd < 0)
        return WNET_ERR_NO_MANAGER;
    ip_mreq request = {};
    request.imr_multiaddr.s_addr = group;
    request.imr_interface.s_addr = GetBindIP();
    return setsockopt(fd, IPPROTO_IP, option, &request, sizeof(request)) == 0 ? WNET_OK
                                                                             : WNET_ERR_SOCKET;
}

uint32_t CUdpSock::JoinMulticast(uint32_t group) { return MulticastMembership(IP_ADD_MEMBERSHIP, group); }

uint32_t CUdpSock::LeaveMulticast(uint32_t group)
{
    return MulticastMembership(IP_DROP_MEMBERSHIP, group);
}

uint32_t CUdpSock::SetSockOpt(uint32_t option, const void* value, int* length)
{
    int v = 0;
    switch (option)
    {
    case WNET_SOCKOPT_SENDQUEUE_LIMIT:
    {
        if (!length)
            return WNET_ERR_FAILED;
        const bool ok = IntValue(value, length, &v);
        *length = 4;
        if (!ok)
            return WNET_ERR_FAILED;
        // The value is taken as unsigned, so -1 becomes 4294967295 and in effect lifts the limit.
        uint32_t limit = static_cast<uint32_t>(v);
        // A paced socket with its own queue must hold at least 0.4 s at the paced rate.
        PacedSender* pacer = m_pPacer.load();
        if (IsAsyncSend() && pacer && pacer->IsEnabled())
        {
            // Bits per second divided by 8 and multiplied by 0.4 is a division by 20: at 4000000
            // bit/s the floor is 200000 bytes, so a request for 65536 is raised to that. It is
            // worked out only here, and a later change of bitrate does not move the limit.
            const uint64_t floor = pacer->GetBitrate() / 20;
            if (limit < floor)
                limit = static_cast<uint32_t>(floor);
        }
        m_nSendLimit.store(limit);
        WNET_LOG("set send buffer max size,app size:%d,Correction size:%u.\n", v, limit);
        return WNET_OK;
    }
    case WNET_SOCKOPT_MULTICAST_TTL:
    case WNET_SOCKOPT_MULTICAST_LOOP:
    case WNET_SOCKOPT_BROADCAST:
    {
        if (!length)
            return WNET_ERR_FAILED;
        const int level = option == WNET_SOCKOPT_BROADCAST ? SOL_SOCKET : IPPROTO_IP;
        const int name = option == WNET_SOCKOPT_MULTICAST_TTL    ? IP_MULTICAST_TTL
                         : option == WNET_SOCKOPT_MULTICAST_LOOP ? IP_MULTICAST_LOOP
                                                                 : SO_BROADCAST;
        // Value and length go to the kernel as given, which checks them itself; a bad pair comes
        // back as WNET_ERR_SOCKET.
        return setsockopt(GetSocket(), level, name, value, static_cast<socklen_t>(*length)) == 0
                   ? WNET_OK
                   : WNET_ERR_SOCKET;
    }
    case WNET_SOCKOPT_SNDBUF:
    case WNET_SOCKOPT_RCVBUF:
    {
        if (!length)
            return WNET_ERR_FAILED;
        const bool ok = IntValue(value, length, &v);
        *length = 4;
        if (!ok)
            return WNET_ERR_FAILED;
        // Best effort: the kernel may cap the size, and GetSockOpt shows what is in force. Linux
        // doubles the value for its own bookkeeping, so 50000 reads back as 100000 if the cap
        // allows it.
        setsockopt(GetSocket(), SOL_SOCKET, option == WNET_SOCKOPT_SNDBUF ? SO_SNDBUF : SO_RCVBUF,
                   &v, sizeof(v));
        return WNET_OK;
    }
    case WNET_SOCKOPT_RECV_BUFSIZE:
        WNET_LOG("not support recv bufsize.");
        return WNET_ERR_NOT_SUPPORTED;
    default:
        return WNET_ERR_NOT_SUPPORTED;
    }
}

// On success the length holds the number of bytes written. For the queue limit it is set to 4 even
// on refusal, which tells the caller the size needed.
uint32_t CUdpSock::GetSockOpt(uint32_t option, void* value, int* length)
{
    switch (option)
    {
    case WNET_SOCKOPT_SENDQUEUE_LIMIT:
    {
        if (!length)
            return WNET_ERR_FAILED;
        const bool ok = value && *length >= 4;
        *length = 4;
        if (!ok)
            return WNET_ERR_FAILED;
        const uint32_t limit = m_nSendLimit.load();
        std::memcpy(value, &limit, sizeof(limit));
        return WNET_OK;
    }
    case WNET_SOCKOPT_MULTICAST_TTL:
    case WNET_SOCKOPT_MULTICAST_LOOP:
    case WNET_SOCKOPT_BROADCAST:
    case WNET_SOCKOPT_SNDBUF:
    case WNET_SOCKOPT_RCVBUF:
    {
        if (!length)
            return WNET_ERR_FAILED;
        int level = IPPROTO_IP;
        int name = IP_MULTICAST_TTL;
        if (option == WNET_SOCKOPT_MULTICAST_LOOP)
            name = IP_MULTICAST_LOOP;
        else if (option != WNET_SOCKOPT_MULTICAST_TTL)
        {
            level = SOL_SOCKET;
            name = option == WNET_SOCKOPT_BROADCAST ? SO_BROADCAST
                   : option == WNET_SOCKOPT_SNDBUF  ? SO_SNDBUF
                                                    : SO_RCVBUF;
        }
        // A negative length would become a huge unsigned size and let the kernel write past the
        // caller's memory, so it counts as 0.
        socklen_t size = *length < 0 ? 0 : static_cast<socklen_t>(*length);
        if (getsockopt(GetSocket(), level, name, value, &size) != 0)
            return WNET_ERR_SOCKET;
        *length = static_cast<int>(size);
        return WNET_OK;
    }
    case WNET_SOCKOPT_RECV_BUFSIZE:
        WNET_LOG("not support recv bufsize.");
        return WNET_ERR_NOT_SUPPORTED;
    default:
        return WNET_ERR_NOT_SUPPORTED;
    }
}

int CUdpSock::OnClose()
{
    WBASE_NOTIFY notify{};
    // The target is called after PrepareClose has dropped m_notifyMutex, so the callback may call
    // Close or SetSockNotify, which take it. CloseUndelivered runs only if a close event was
    // queued and its notification failed.
    if (PrepareClose(&notify) && !WNET_Notify(GetSockId(), WNET_EVENT_UDP_CLOSED, &notify))
        CloseUndelivered();
    return 0;
}

// Queues the close event and returns true only if this call did so, with the target to tell. On a
// full queue or a failed allocation the flags stay as they were, so a later call can try again.
// After Close both flags are set and this does nothing.
bool CUdpSock::PrepareClose(WBASE_NOTIFY* pNotify)
{
    bool queued = false;
    {
        std::lock_guard<std::mutex> guard(m_notifyMutex);
        if (IsClosed() && m_bCloseNotified.load())
            return false;
        const int fd = GetSocket();
        if (!IsClosed() && fd >= 0)
            shutdown(fd, SHUT_RDWR);
        if (m_events.IsFull())
            return false;
        WNET_EVENT2* event = MakeEvent(WNET_EVENT_UDP_CLOSED);
        if (!event)
            return false;
        if (!m_events.Push(&event->ev))
        {
            CGlobalConfig::FreeEvent(event);
            return false;
        }
        queued = true;
        // Counted as delivered until the notification says otherwise, so that a close running
        // on another thread meanwhile does not queue the event twice.
        m_bCloseNotified.store(true);
        m_bClosed.store(true, std::memory_order_release);
    }
    // Notify takes m_notifyMutex itself, and std::mutex is not recursive, so it is called after
    // the block above has released the lock.
    if (queued)
        *pNotify = Notify();
    return queued;
}

// Waits at most about kDrainChecks times kDrainSleepMs milliseconds and sends nothing itself, so
// another thread has to empty the queue. What is left after that stays queued.
void CUdpSock::WaitSendDrain()
{
    if (GetSocket() < 0)
        return;
    for (uint32_t i = 0; i < kDrainChecks && QueuedPackets() > 0; ++i)
        WBASELIB::SleepMs(kDrainSleepMs);
}

void CUdpSock::ReleaseQueue()
{
    WBASELIB::WAutoLock guard(&m_sendLock);
    while (CUdpPacket* packet = m_pSendHead)
    {
        // The link is read before the release, which clears it and may give the record to another
        // user. The pool has to be alive still.
        m_pSendHead = packet->m_pNext;
        packet->Release();
    }
    m_pSendTail = nullptr;
    m_nQueuedPackets = 0;
    m_nQueuedBytes.store(0);
    // A limit set through SetSockOpt ends with the socket and has to be set again after a new
    // Create.
    m_nSendLimit.store(kDefaultSendLimit);
    m_nSendFailures = 0;
    m_nLastFailLog = 0;
    m_nLastFullLog = 0;
}

uint32_t CUdpSock::Close()
{
    // The socket's own sender goes first, so that no send can reach a descriptor number that
    // is closed and perhaps already reused.
    StopSendThread();
    {
        std::lock_guard<std::mutex> guard(m_notifyMutex);
        m_bClosed.store(true, std::memory_order_release);
        m_bCloseNotified.store(true);
    }
    {
        WBASELIB::WAutoLock guard(&m_recvLock);
        // The exchange leaves -1 behind, so a second Close does not close the number again after
        // it may have been reused. The receive lock keeps the descriptor open until a receive that
        // holds the lock has finished.
        const int fd = m_fd.exchange(-1);
        if (fd >= 0)
            close(fd);
    }
    if (m_relayControl >= 0)
    {
        close(m_relayControl);
        m_relayControl = -1;
    }
    m_bRelayActive.store(false);
    m_dwRelayIP.store(0);
    m_wRelayPort.store(0);
    ReleaseQueue();
    m_bWaitWritable.store(false);
    // Events the owner never popped, a close event among them, are freed here; pointers into their
    // buffers exist only in the events themselves.
    while (WNET_EVENT* event = m_events.PopForTeardown())
        CGlobalConfig::FreeEvent(ToEvent2(event));
    m_events.Close();
    {
        WBASELIB::WAutoLock guard(&m_recvLock);
        if (m_pRecvBuffer)
        {
            m_pRecvBuffer->Release();
            m_pRecvBuffer = nullptr;
        }
        m_bRecvAnnounceOwed = false;
    }
    // From here the fields go back to their idle values, so that a reused object starts without
    // the last owner's user data, target or pool. SendTo then fails with WNET_ERR_NO_ALLOCATOR
    // until SetAllocator is called.
    m_pUser.store(nullptr);
    m_bAsyncSend.store(false);
    m_bLastNotifyDelivered.store(false);
    m_nLastRecv.store(0);
    {
        std::lock_guard<std::mutex> guard(m_notifyMutex);
        m_notify = WBASE_NOTIFY{};
    }
    m_pPool.store(nullptr);
    m_pPacer.store(nullptr);
    m_dwBindIP.store(0);
    m_wBindPort.store(0);
    return WNET_OK;
}

} // namespace WNET_NETWORK
