#include "wnetwork/tcp/tcpsock.h"

#include "wnetwork/IPText.h"
#include "wnetwork/globalconfig.h"
#include "wbase/WClock.h"
#include "wbase/WMemoryAllocator.h"
#include "wbase/WSysUtil.h"
#include "wnetwork/wnetlog.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace WNET_NETWORK {

namespace {

void SetNoDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

int PendingError(int fd)
{
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

} // namespace

CTcpSock::CTcpSock()
{
    // An idle object accepts no events until Connect or Attach opens its queue.
    m_events.Close();
}

CTcpSock::~CTcpSock() { Reset(); }

WBASE_NOTIFY CTcpSock::AppNotify()
{
    std::lock_guard<std::mutex> guard(m_notifyMutex);
    return m_appNotify;
}

WBASE_NOTIFY CTcpSock::ListenNotify()
{
    std::lock_guard<std::mutex> guard(m_notifyMutex);
    return m_listenNotify;
}

uint32_t CTcpSock::GetEventMask()
{
    // A closed socket waits only for its owner's close: its shut-down descriptor would read as
    // ready on every cycle, and as writable it would pass for a finished connect.
    if (m_bClosed.load(std::memory_order_acquire))
        return 0;
    uint32_t mask = WSOCK_MASK_WATCH_READ;
    if (!m_bConnected.load(std::memory_order_acquire) &&
        !m_bAccepting.load(std::memory_order_acquire))
        return mask | WSOCK_MASK_CONNECT;
    // A full event queue stops reading: the bytes wait in the kernel, and TCP flow control
    // holds the peer back, until the owner has taken events.
    if (!m_bRecvPaused.load(std::memory_order_acquire) && !m_events.IsFull())
        mask |= WSOCK_MASK_READ;
    // Queued bytes wait for writability, but not while the owner's events pile up: writing
    // waits for the owner then, and a writable socket would end every wait at once.
    if (m_nQueuedBytes.load(std::memory_order_acquire) > 0 && !IsCongested())
        mask |= WSOCK_MASK_WRITE;
    return mask;
}

WNET_EVENT2* CTcpSock::MakeEvent(uint32_t code)
{
    WNET_EVENT2* event = CGlobalConfig::AllocEvent();
    if (!event)
        return nullptr;
    std::memset(&event->ev, 0, sizeof(event->ev));
    event->ev.nEventType = code;
    event->ev.nSockID = GetSockId();
    event->ev.dwRemoteIP = m_dwRemoteIP.load(std::memory_order_relaxed);
    event->ev.dwLocalIP = m_dwLocalIP.load(std::memory_order_relaxed);
    event->ev.wRemotePort = m_wRemotePort.load(std::memory_order_relaxed);
    event->ev.wLocalPort = m_wLocalPort.load(std::memory_order_relaxed);
    event->ev.pUserData = m_pUser.load(std::memory_order_relaxed);
    return event;
}

uint32_t CTcpSock::Connect(uint32_t remoteIP, uint16_t remotePort, uint32_t timeoutMs,
                           const WBASE_NOTIFY* notify, void* user, bool* connected)
{
    if (remoteIP == 0 || remotePort == 0 || !notify || !connected)
        return WNET_ERR_INVALID_ARG;
    m_pUser.store(user, std::memory_order_relaxed);
    *connected = false;

    WNET_PROXY_CONFIG proxy = CGlobalConfig::GetProxyConfig();
    uint32_t result = proxy.nProxyType == WNET_PROXY_NONE
                          ? ConnectDirect(remoteIP, remotePort, timeoutMs, connected)
                          : ConnectViaProxy(remoteIP, remotePort, proxy);
    explicit_bzero(&proxy, sizeof(proxy)); // the copy held the password
    if (result == WNET_OK && *connected)
        UpdateLocalAddr();
    if (result == WNET_OK && !HasRecvMemory())
        result = WNET_ERR_NO_MEMORY;
    if (result != WNET_OK)
    {
        Reset();
        return result;
    }
    m_nLastActivity.store(WBASELIB::GetTickCount(), std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> guard(m_notifyMutex);
        m_appNotify = *notify;
    }
    m_events.Open();
    m_nCloseCode = 0;
    m_bCloseNotified.store(false, std::memory_order_release);
    m_bClosed.store(false, std::memory_order_release);
    OnConnectStarted(user);
    // With time-out 0 the manager (or the worker) still has to announce the connect; with a
    // time-out the caller learns it from the answer and no event follows.
    if (*connected && timeoutMs != 0)
        m_bConnected.store(true, std::memory_order_release);
    return WNET_OK;
}

uint32_t CTcpSock::ConnectDirect(uint32_t remoteIP, uint16_t remotePort, uint32_t timeoutMs,
                                 bool* connected)
{
    const IPText ipText(remoteIP);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Descriptor 0 doubles as "free" in some tables: never use it, and keep it taken.
    if (fd == 0)
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        WNET_LOG("create socket failed,sock = %u,remote ip = %s,remote port = %d,error = %d.\n",
                 GetSockId(), ipText.text, remotePort, errno);
        return WNET_ERR_FAILED;
    }
    m_fd.store(fd, std::memory_order_release);
    if (timeoutMs != kNeverTimeout)
        WBASELIB::SetSocketNonBlock(fd, true);

    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = remoteIP;
    addr.sin_port = htons(remotePort);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0)
        *connected = true;
    else if (errno != EINPROGRESS && errno != EAGAIN)
    {
        WNET_LOG("connect failed,sock = %u,remote ip = %s,remote port = %d,error = %d.\n",
                 GetSockId(), ipText.text, remotePort, errno);
        return WNET_ERR_FAILED;
    }
    SetNoDelay(fd);
    m_dwRemoteIP.store(remoteIP, std::memory_order_relaxed);
    m_wRemotePort.store(remotePort, std::memory_order_relaxed);
    m_dwLocalIP.store(0, std::memory_order_relaxed);
    m_wLocalPort.store(0, std::memory_order_relaxed);
    if (timeoutMs == 0 || timeoutMs == kNeverTimeout)
        return WNET_OK;

    int result = 1;
    const bool ok = *connected || WaitConnect(fd, timeoutMs, &result);
    WBASELIB::SetSocketNonBlock(fd, false);
    if (!ok)
    {
        WNET_LOG("connect failed,sock = %u,remote ip = %s,remote port = %d,result = %d.\n",
                 GetSockId(), ipText.text, remotePort, result);
        return WNET_ERR_FAILED;
    }
    WNET_LOG("connect sucess,sock = %u,remote ip = %s,remote port = %d,result = %d.\n",
             GetSockId(), ipText.text, remotePort, result);
    *connected = true;
    return WNET_OK;
}

bool CTcpSock::WaitConnect(int fd, uint32_t timeoutMs, int* result)
{
    const uint32_t start = WBASELIB::GetTickCount();
    for (;;)
    {
        const uint32_t elapsed = WBASELIB::GetTickCount() - start;
        if (elapsed >= timeoutMs)
        {
            *result = 0;
            return false;
        }
        pollfd p = {fd, POLLOUT, 0};
        *result = poll(&p, 1, static_cast<int>(timeoutMs - elapsed));
        if (*result < 0 && errno == EINTR)
            continue;
        if (*result <= 0)
            return false;
        // Writability only says the attempt ended; the pending error says how.
        return (p.revents & POLLOUT) && !(p.revents & POLLERR) && PendingError(fd) == 0;
    }
}

uint32_t CTcpSock::ConnectViaProxy(uint32_t remoteIP, uint16_t remotePort,
                                   const WNET_PROXY_CONFIG& config)
{
    const IPText target(remoteIP);
    int fd = -1;
    switch (config.nProxyType)
    {
    case WNET_PROXY_HTTP:
        fd = ConnectViaHttpProxy(config.szProxyIP, config.wProxyPort, config.szUserName,
                                 config.szPassword, target.text, remotePort);
        break;
    case WNET_PROXY_SOCKS4:
        fd = ConnectViaSocks4(config.szProxyIP, config.wProxyPort, target.text, remotePort);
        break;
    case WNET_PROXY_SOCKS5:
        fd = ConnectViaSocks5(config.szProxyIP, config.wProxyPort, ProxyField(config.szUserName),
                              ProxyField(config.szPassword), target.text, remotePort);
        break;
    default:
        break;
    }
    if (fd < 0)
        return WNET_ERR_FAILED;
    m_fd.store(fd, std::memory_order_release);
    SetNoDelay(fd);
    m_dwRemoteIP.store(remoteIP, std::memory_order_relaxed);
    m_wRemotePort.store(remotePort, std::memory_order_relaxed);
    m_dwLocalIP.store(0, std::memory_order_relaxed);
    m_wLocalPort.store(0, std::memory_order_relaxed);
    // Not marked connected: the worker announces the tunnel on its first cycle.
    return WNET_OK;
}

void CTcpSock::UpdateLocalAddr()
{
    sockaddr_in addr = {};
    socklen_t length = sizeof(addr);
    const int fd = GetSocket();
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
    {
        WNET_LOG("getsockname failed,sock = %d,error = %d.\n", fd, errno);
        return;
    }
    m_dwLocalIP.store(addr.sin_addr.s_addr, std::memory_order_relaxed);
    m_wLocalPort.store(ntohs(addr.sin_port), std::memory_order_relaxed);
    const IPText ipText(addr.sin_addr.s_addr);
    WNET_LOG("getsockname,sock = %d,local ip = %s,port = %d.\n", fd, ipText.text,
             ntohs(addr.sin_port));
}

bool CTcpSock::HasRecvMemory()
{
    if (CGlobalConfig::GetMemoryAllocator())
        return true;
    WNET_LOG("Alloc %d bytes from memory allocator failed!", kRecvChunk);
    return false;
}

uint32_t CTcpSock::Attach(const AcceptItem& item)
{
    // Without memory the descriptor is not taken: it stays with the listen manager.
    if (!HasRecvMemory())
        return WNET_ERR_NO_MEMORY;
    m_fd.store(item.socket, std::memory_order_release);
    m_dwLocalIP.store(item.dwLocalIP, std::memory_order_relaxed);
    m_wLocalPort.store(item.wLocalPort, std::memory_order_relaxed);
    m_dwRemoteIP.store(item.dwRemoteIP, std::memory_order_relaxed);
    m_wRemotePort.store(item.wRemotePort, std::memory_order_relaxed);
    m_bAccepting.store(true, std::memory_order_release);
    {
        std::lock_guard<std::mutex> guard(m_notifyMutex);
        m_appNotify = item.notify;
        m_listenNotify = item.threadNotify;
    }
    m_events.Open();
    m_nLastActivity.store(WBASELIB::GetTickCount(), std::memory_order_relaxed);
    m_nCloseCode = 0;
    m_bCloseNotified.store(false, std::memory_order_release);
    m_bClosed.store(false, std::memory_order_release);
    OnAttached();
    return WNET_OK;
}

bool CTcpSock::HandOver(PendingNotify* pending)
{
    m_bConnected.store(true, std::memory_order_release);
    // Cleared before the queue is looked at: data queued from here on is announced by the
    // receive path itself, data queued before by the caller.
    m_bAccepting.store(false, std::memory_order_seq_cst);
    OnHandedOver();
    if (m_events.IsEmpty())
        return false;
    pending->code = WNET_EVENT_TCP_RECV_DATA;
    pending->notify = AppNotify();
    return true;
}

int CTcpSock::OnConnect()
{
    if (m_bConnected.load(std::memory_order_acquire))
        return 0;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        if (m_bClosed.load(std::memory_order_acquire) || m_bConnected.load(std::memory_order_acquire))
            return 0;
        // A refused or unreachable connect also reads as writable.
        const int error = PendingError(GetSocket());
        if (error != 0)
        {
            const IPText ipText(m_dwRemoteIP.load(std::memory_order_relaxed));
            WNET_LOG("connect failed,sock = %u,remote ip = %s,remote port = %d,error = %d.\n",
                     GetSockId(), ipText.text, m_wRemotePort.load(std::memory_order_relaxed),
                     error);
            return -1;
        }
        m_bConnected.store(true, std::memory_order_release);
        UpdateLocalAddr();
        OnConnected();
        // Queued inside the transition, so that a close can only follow it in the queue.
        WNET_EVENT2* event = MakeEvent(WNET_EVENT_TCP_CONNECTED);
        if (event && !m_events.Push(&event->ev))
            CGlobalConfig::FreeEvent(event);
    }
    const WBASE_NOTIFY notify = AppNotify();
    WNET_Notify(GetSockId(), WNET_EVENT_TCP_CONNECTED, &notify);
    const IPText ipText(m_dwRemoteIP.load(std::memory_order_relaxed));
    WNET_LOG("Connect server success,sock = %u,serverip = %s,serverpot = %d.\n", GetSockId(),
             ipText.text, m_wRemotePort.load(std::memory_order_relaxed));
    return 0;
}

int CTcpSock::OnClose()
{
    PendingNotify pending;
    if (PrepareClose(&pending) && !WNET_Notify(GetSockId(), pending.code, &pending.notify))
        CloseUndelivered();
    return 0;
}

bool CTcpSock::PrepareClose(PendingNotify* pending)
{
    uint32_t code = 0;
    bool queued = false;
    bool toListen = false;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        const bool closed = m_bClosed.load(std::memory_order_acquire);
        if (closed && m_bCloseNotified.load(std::memory_order_acquire))
            return false;
        const int fd = GetSocket();
        if (!closed && fd >= 0)
            shutdown(fd, SHUT_RDWR);
        // The first close settles the code; a repeat after an undelivered notification keeps it.
        if (m_nCloseCode == 0)
            m_nCloseCode = (m_bAccepting.load(std::memory_order_acquire) ||
                            m_bConnected.load(std::memory_order_acquire))
                               ? WNET_EVENT_TCP_CLOSED
                               : WNET_EVENT_TCP_CONNECT_FAILED;
        code = m_nCloseCode;
        toListen = m_bAccepting.load(std::memory_order_acquire);
        if (!m_events.IsFull())
        {
            WNET_EVENT2* event = MakeEvent(code);
            if (event && m_events.Push(&event->ev))
                queued = true;
            else if (event)
                CGlobalConfig::FreeEvent(event);
        }
        // Marked delivered until the notification says otherwise, so that a concurrent close
        // does not queue a second event.
        if (queued)
            m_bCloseNotified.store(true, std::memory_order_release);
        m_bConnected.store(false, std::memory_order_release);
        m_bClosed.store(true, std::memory_order_release);
    }
    if (!queued)
        return false;
    pending->code = code;
    pending->notify = toListen ? ListenNotify() : AppNotify();
    return true;
}

void CTcpSock::WaitSendDrain()
{
    if (GetSocket() < 0)
        return;
    for (uint32_t i = 0; i < kDrainChecks; ++i)
    {
        {
            WBASELIB::WAutoLock guard(&m_sendLock);
            if (!m_pSendHead)
                return;
        }
        WBASELIB::SleepMs(kDrainSleepMs);
    }
}

uint32_t CTcpSock::SetNotify(const WBASE_NOTIFY* notify)
{
    PendingNotify pending;
    bool hasPending = false;
    const uint32_t result = SetNotify(notify, &pending, &hasPending);
    if (result == WNET_OK)
        WaitAnnouncements();
    if (hasPending)
        SetDataNotifyDelivered(WNET_Notify(GetSockId(), pending.code, &pending.notify));
    return result;
}

uint32_t CTcpSock::SetNotify(const WBASE_NOTIFY* notify, PendingNotify* pending, bool* hasPending)
{
    *hasPending = false;
    if (!notify)
        return WNET_ERR_INVALID_ARG;
    {
        std::lock_guard<std::mutex> guard(m_notifyMutex);
        m_appNotify = *notify;
    }
    // Not under the receive lock, which the worker holds while it tells the owner of data: an
    // event queued meanwhile is announced by the worker, to the old target or the new, and the
    // oldest waiting one here, so the new target hears of it at least once.
    WNET_EVENT oldest;
    if (m_events.CopyFront(&oldest))
    {
        pending->code = oldest.nEventType;
        pending->notify = *notify;
        *hasPending = true;
    }
    return WNET_OK;
}

uint32_t CTcpSock::SetUserData(void* user)
{
    m_pUser.store(user, std::memory_order_relaxed);
    return WNET_OK;
}

uint32_t CTcpSock::SetRecvPause(bool pause)
{
    m_bRecvPaused.store(pause, std::memory_order_release);
    if (!pause)
        m_workerWake.Signal();
    return WNET_OK;
}

uint32_t CTcpSock::Send(const void* data, uint32_t length)
{
    const WNET_PIECE piece{data, length};
    return SendPieces(&piece, 1, kMaxSendLength);
}

uint32_t CTcpSock::Send(const WNET_PIECE* pieces, uint32_t count)
{
    return SendPieces(pieces, count, kMaxPiecesLength);
}

uint32_t CTcpSock::SendPieces(const WNET_PIECE* pieces, uint32_t count, uint32_t maxLength)
{
    // An accepted socket is an established connection from the start: its owner may answer the
    // first data before the listen manager has finished handing the socket over.
    if (!m_bConnected.load(std::memory_order_acquire) && !m_bAccepting.load(std::memory_order_acquire))
        return WNET_ERR_NOT_CONNECTED;
    if (!pieces || count == 0 || count > kMaxPieces)
        return WNET_ERR_INVALID_ARG;
    iovec gather[kMaxPieces];
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!pieces[i].pData || pieces[i].nLength == 0)
            return WNET_ERR_INVALID_ARG;
        gather[i].iov_base = const_cast<void*>(pieces[i].pData);
        gather[i].iov_len = pieces[i].nLength;
        total += pieces[i].nLength;
    }
    // One send at a time: bytes of two callers must not interleave, and the blocked flag must
    // be set before the worker can finish the queue, or the owed send-complete event is lost.
    WBASELIB::WAutoLock guard(&m_sendLock);
    if (static_cast<uint32_t>(m_nQueuedBytes.load()) > m_nSendLimit.load())
    {
        if (FlushSendQueue(false) < 0)
            return WNET_ERR_SOCKET;
        if (static_cast<uint32_t>(m_nQueuedBytes.load()) > m_nSendLimit.load())
        {
            m_bSendBlocked.store(true, std::memory_order_release);
            return WNET_ERR_WOULD_BLOCK;
        }
    }
    if (total > maxLength)
        return WNET_ERR_INVALID_ARG;
    const auto length = static_cast<uint32_t>(total);

    // Written straight from the caller's pieces; only what the socket does not take now is
    // copied, behind what is queued. A small message sent while the worker is in a pass on
    // another thread is queued instead: the worker writes the queue before it sleeps again, so
    // that the messages sent meanwhile go out in one call. Each call costs the kernel's whole
    // path through the stack and usually a wake-up of the reader, far more than copying a few
    // kilobytes. An idle worker would have to be woken for it, and the worker's own messages
    // (acknowledgements among them) would wait for the rest of its pass: those are written at
    // once.
    const bool coalesce = length < kSmallMessage && m_workerWake.IsWorkerBusyElsewhere() && !IsCongested() &&
                          static_cast<uint64_t>(m_nQueuedBytes.load()) + length < kCoalesceBytes;
    uint32_t written = 0;
    // The worker waits for writability only while bytes are queued: the first ones queued
    // must tell it.
    const bool wasEmpty = m_pSendHead == nullptr;
    if (!m_pSendHead && !coalesce)
    {
        const int sent = SendDirect(gather, count, length);
        if (sent < 0)
            return WNET_ERR_SOCKET;
        if (static_cast<uint32_t>(sent) == length)
            return WNET_OK;
        written = static_cast<uint32_t>(sent);
    }

    const uint32_t rest = length - written;
    WBASELIB::WMemoryAllocator* memory = CGlobalConfig::GetMemoryAllocator();
    WBASELIB::WBuffer* buffer = memory ? memory->Alloc(rest) : nullptr;
    if (!buffer)
    {
        WNET_LOG("Alloc %d bytes from memory allocator failed!", rest);
        if (written == 0)
            return WNET_ERR_NO_MEMORY;
        // The head of the message is on the wire and its rest cannot follow; sending the
        // message again would repeat that head inside the stream. The connection ends instead
        // (the worker reports it closed), and the message counts as not sent.
        shutdown(GetSocket(), SHUT_RDWR);
        return WNET_ERR_SOCKET;
    }
    uint8_t* out = buffer->GetBuffer();
    uint32_t skip = written;
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* bytes = static_cast<const uint8_t*>(gather[i].iov_base);
        const auto size = static_cast<uint32_t>(gather[i].iov_len);
        if (skip >= size)
        {
            skip -= size;
            continue;
        }
        std::memcpy(out, bytes + skip, size - skip);
        out += size - skip;
        skip = 0;
    }
    buffer->SetDataLen(rest);
    buffer->SetPos(0);
    buffer->SetLink(nullptr);
    if (m_pSendTail)
        m_pSendTail->SetLink(buffer);
    else
        m_pSendHead = buffer;
    m_pSendTail = buffer;
    m_nQueuedBytes.fetch_add(static_cast<int>(rest));
    if (!coalesce && FlushSendQueue(false) < 0)
        return WNET_ERR_SOCKET;
    if (wasEmpty && m_nQueuedBytes.load() > 0)
        m_workerWake.Signal();
    return WNET_OK;
}

bool CTcpSock::IsCongested()
{
    return m_events.GetCount() >= kCongestedEvents;
}

void CTcpSock::RaiseSendComplete()
{
    WNET_EVENT2* event = MakeEvent(WNET_EVENT_TCP_SEND_COMPLETE);
    if (!event || !m_events.Push(&event->ev))
    {
        if (event)
            CGlobalConfig::FreeEvent(event);
        WNET_LOG("Sock %u push WNET_EVENT_TCP_SEND_COMPLETE msg failed, MsgQueue size %u !",
                 GetSockId(), m_events.GetCount());
    }
    m_bSendCompleteOwed = true;
}

bool CTcpSock::TakeSendComplete(PendingNotify* pending)
{
    {
        WBASELIB::WAutoLock guard(&m_sendLock);
        if (!m_bSendCompleteOwed)
            return false;
        m_bSendCompleteOwed = false;
    }
    pending->code = WNET_EVENT_TCP_SEND_COMPLETE;
    pending->notify = AppNotify();
    return true;
}

int CTcpSock::SendNow(const iovec* pieces, uint32_t count, uint32_t length)
{
    WBASELIB::WAutoLock guard(&m_sendLock);
    const int fd = GetSocket();
    const bool congested = IsCongested();
    iovec rest[kMaxPieces];
    uint32_t first = 0;
    for (uint32_t i = 0; i < count && i < kMaxPieces; ++i)
        rest[i] = pieces[i];
    uint32_t written = 0;
    while (!congested && written < length)
    {
        // The whole rest in one call: the kernel takes what fits, and each call costs far more
        // than the bytes it copies.
        msghdr message = {};
        message.msg_iov = rest + first;
        message.msg_iovlen = count - first;
        const ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n > 0)
        {
            written += static_cast<uint32_t>(n);
            // Past the pieces the kernel took.
            auto taken = static_cast<size_t>(n);
            while (first < count && taken >= rest[first].iov_len)
                taken -= rest[first++].iov_len;
            if (first < count)
            {
                rest[first].iov_base = static_cast<uint8_t*>(rest[first].iov_base) + taken;
                rest[first].iov_len -= taken;
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0 && errno == EINTR)
            continue;
        return -1;
    }
    if (written == length && m_bSendBlocked.load(std::memory_order_acquire))
    {
        m_bSendBlocked.store(false, std::memory_order_release);
        RaiseSendComplete();
    }
    return static_cast<int>(written);
}

// The blocked flag stays set until an owner was actually told, so a refused notification is
// repeated with the next finished buffer.
void CTcpSock::OnSendBufferDone()
{
    WBASELIB::WBuffer* done = m_pSendHead;
    if (!done)
        return;
    m_pSendHead = done->GetLink();
    if (!m_pSendHead)
        m_pSendTail = nullptr;
    m_nQueuedBytes.fetch_sub(static_cast<int>(done->GetDataLen()));
    done->SetLink(nullptr);
    done->Release();
    if (m_bSendBlocked.load(std::memory_order_acquire))
    {
        m_bSendBlocked.store(false, std::memory_order_release);
        RaiseSendComplete();
    }
}

void CTcpSock::InternalOnRecvedData(const void* data, uint32_t length, uint32_t /*ip*/,
                                    uint16_t /*port*/)
{
    if (length == 0)
        return;
    WBASELIB::WMemoryAllocator* memory = CGlobalConfig::GetMemoryAllocator();
    WBASELIB::WBuffer* buffer = memory ? memory->Alloc(length) : nullptr;
    if (!buffer)
    {
        WNET_LOG("Alloc %d bytes from memory allocator failed!", length);
        return;
    }
    std::memcpy(buffer->GetBuffer(), data, length);
    buffer->SetDataLen(length);
    QueueRecvData(buffer);
}

void CTcpSock::QueueRecvData(WBASELIB::WBuffer* buffer)
{
    const uint32_t length = buffer->GetDataLen();
    WNET_EVENT2* event = MakeEvent(WNET_EVENT_TCP_RECV_DATA);
    if (!event)
    {
        buffer->Release();
        return;
    }
    event->ev.pData = buffer->GetBuffer();
    event->ev.nDataLen = length;
    event->pBuffer = buffer;
    uint32_t count = 0;
    if (!m_events.Push(&event->ev, &count))
    {
        WNET_LOG("PushMsg failed,sockId = %u.\n", GetSockId());
        CGlobalConfig::FreeEvent(event);
        return;
    }
    const bool accepting = m_bAccepting.load(std::memory_order_seq_cst);
    if (accepting)
    {
        const IPText ipText(m_dwRemoteIP.load(std::memory_order_relaxed));
        WNET_LOG("InternalOnRecvedData:accepting sock %u received first packet,datalen = %u,"
                 "dest ip = %s,dest port = %d.\n",
                 GetSockId(), length, ipText.text, m_wRemotePort.load(std::memory_order_relaxed));
    }
    if (accepting || count == 1 || !m_bLastDataNotifyDelivered.load(std::memory_order_acquire))
    {
        m_bRecvAnnounceToOwner = !accepting;
        m_bRecvAnnounceOwed = true;
    }
    m_nLastActivity.store(WBASELIB::GetTickCount(), std::memory_order_relaxed);
}

namespace {
// The socket whose data announcement this thread is making.
thread_local const CTcpSock* t_announcingTcp = nullptr;
} // namespace

void CTcpSock::AnnounceRecv()
{
    bool toOwner = false;
    {
        WBASELIB::WAutoLock guard(&m_recvLock);
        if (!m_bRecvAnnounceOwed)
            return;
        m_bRecvAnnounceOwed = false;
        toOwner = m_bRecvAnnounceToOwner;
    }
    // The target is read inside the announcement, so that a new one set meanwhile is the one
    // told, and SetNotify's caller can wait for an announcement to the old one to end.
    std::lock_guard<std::mutex> announcing(m_announceMutex);
    t_announcingTcp = this;
    const WBASE_NOTIFY notify = toOwner ? AppNotify() : ListenNotify();
    const bool delivered = WNET_Notify(GetSockId(), WNET_EVENT_TCP_RECV_DATA, &notify);
    t_announcingTcp = nullptr;
    if (toOwner)
        m_bLastDataNotifyDelivered.store(delivered, std::memory_order_release);
}

void CTcpSock::WaitAnnouncements()
{
    if (t_announcingTcp == this)
        return;
    std::lock_guard<std::mutex> wait(m_announceMutex);
}

WNET_EVENT* CTcpSock::PopupMsg(uint32_t /*reserved*/)
{
    uint32_t left = 0;
    WNET_EVENT* event = m_events.Pop(&left);
    if (!event)
        return nullptr;
    event->pUserData = m_pUser.load(std::memory_order_relaxed);
    // A full queue had stopped the reading, a congested one the writing: room for one event
    // lets the one go on, and the end of the congestion the other.
    if (left + 1 == m_events.GetCapacity() || left + 1 == kCongestedEvents)
        m_workerWake.Signal();
    return event;
}

bool CTcpSock::IsTimedOut()
{
    const uint32_t timeout = m_nTimeout.load(std::memory_order_relaxed);
    if (timeout == kNeverTimeout)
        return false;
    return WBASELIB::GetTickCount() - m_nLastActivity.load(std::memory_order_relaxed) >= timeout;
}

uint32_t CTcpSock::SetOpt(uint32_t option, const void* value, int* length)
{
    switch (option)
    {
    case WNET_SOCKOPT_SENDQUEUE_LIMIT:
    case WNET_SOCKOPT_TIMEOUT:
    case WNET_SOCKOPT_SNDBUF:
    case WNET_SOCKOPT_RCVBUF:
        break;
    case WNET_SOCKOPT_RECV_BUFSIZE:
        WNET_LOG("not support recv bufsize.");
        return WNET_ERR_NOT_SUPPORTED;
    default:
        return WNET_ERR_NOT_SUPPORTED;
    }
    if (!length)
        return WNET_ERR_FAILED;
    if (!value || *length < 4)
    {
        *length = 4;
        return WNET_ERR_FAILED;
    }
    int v = 0;
    std::memcpy(&v, value, sizeof(v));
    switch (option)
    {
    case WNET_SOCKOPT_SENDQUEUE_LIMIT:
        m_nSendLimit.store(static_cast<uint32_t>(v));
        break;
    case WNET_SOCKOPT_TIMEOUT:
        m_nTimeout.store(static_cast<uint32_t>(v));
        break;
    default:
        // The system's answer is not reported: the kernel rounds and caps these sizes anyway.
        setsockopt(GetSocket(), SOL_SOCKET,
                   option == WNET_SOCKOPT_SNDBUF ? SO_SNDBUF : SO_RCVBUF, &v, sizeof(v));
        break;
    }
    *length = 4;
    return WNET_OK;
}

uint32_t CTcpSock::GetOpt(uint32_t option, void* value, int* length)
{
    switch (option)
    {
    case WNET_SOCKOPT_SENDQUEUE_LIMIT:
    case WNET_SOCKOPT_TIMEOUT:
    {
        if (!length)
            return WNET_ERR_FAILED;
        if (!value || *length < 4)
        {
            *length = 4;
            return WNET_ERR_FAILED;
        }
        const uint32_t v = option == WNET_SOCKOPT_TIMEOUT ? m_nTimeout.load() : m_nSendLimit.load();
        std::memcpy(value, &v, sizeof(v));
        *length = 4;
        return WNET_OK;
    }
    case WNET_SOCKOPT_SNDBUF:
    case WNET_SOCKOPT_RCVBUF:
    {
        if (!length)
            return WNET_ERR_FAILED;
        socklen_t size = *length < 0 ? 0 : static_cast<socklen_t>(*length);
        if (getsockopt(GetSocket(), SOL_SOCKET,
                       option == WNET_SOCKOPT_SNDBUF ? SO_SNDBUF : SO_RCVBUF, value, &size) != 0)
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

void CTcpSock::ReleaseEvents()
{
    WBASELIB::WAutoLock guard(&m_recvLock);
    while (WNET_EVENT* event = m_events.PopForTeardown())
        CGlobalConfig::FreeEvent(ToEvent2(event));
    m_events.Close();
}

// Runs only once the socket is off its worker and out of its manager's table, so no other
// thread reaches the descriptor while it is closed.
uint32_t CTcpSock::Reset()
{
    // Messages queued to leave together with the worker's next write leave now, as they would
    // have had each caller written its own: a message sent just before the close still goes.
    // That holds too for a connection still being accepted, whose owner may answer and close it
    // while it is told of it (a refused session request).
    const bool open = m_bConnected.load(std::memory_order_acquire) ||
                      m_bAccepting.load(std::memory_order_acquire);
    if (open && m_nQueuedBytes.load() > 0)
        FlushSendQueue(true);
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        m_bCloseNotified.store(true, std::memory_order_release);
        m_bClosed.store(true, std::memory_order_release);
        m_bConnected.store(false, std::memory_order_release);
        m_nCloseCode = 0;
    }
    const int fd = m_fd.exchange(-1);
    if (fd >= 0)
        close(fd);
    OnReset();
    {
        WBASELIB::WAutoLock guard(&m_sendLock);
        uint32_t dropped = 0;
        uint64_t droppedBytes = 0;
        while (WBASELIB::WBuffer* buffer = m_pSendHead)
        {
            m_pSendHead = buffer->GetLink();
            buffer->SetLink(nullptr);
            ++dropped;
            droppedBytes += buffer->GetDataLen() - buffer->GetPos();
            buffer->Release();
        }
        // What the kernel would not take before the close (or a connection that had failed).
        if (dropped > 0)
            WNET_LOG("Sock %u closed with %u queued messages unsent, %llu bytes dropped.\n", GetSockId(), dropped,
                     static_cast<unsigned long long>(droppedBytes));
        m_pSendTail = nullptr;
        m_nQueuedBytes.store(0);
        m_nSendLimit.store(kDefaultSendLimit);
        m_bSendCompleteOwed = false;
    }
    m_nTimeout.store(kDefaultTimeoutMs);
    ReleaseEvents();
    {
        WBASELIB::WAutoLock guard(&m_recvLock);
        m_bRecvAnnounceOwed = false;
    }
    m_bSendBlocked.store(false);
    m_pUser.store(nullptr);
    {
        std::lock_guard<std::mutex> guard(m_notifyMutex);
        m_appNotify = WBASE_NOTIFY{};
        m_listenNotify = WBASE_NOTIFY{};
    }
    m_bAccepting.store(false);
    m_bRecvPaused.store(false);
    m_bLastDataNotifyDelivered.store(false);
    m_dwRemoteIP.store(0);
    m_dwLocalIP.store(0);
    m_wRemotePort.store(0);
    m_wLocalPort.store(0);
    return WNET_OK;
}

} // namespace WNET_NETWORK
