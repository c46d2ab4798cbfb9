/*
 * Measures round-trip times to IPv4 hosts with ICMP echo requests and tells the clients that
 * asked. AddPing either answers at once from fresh figures or queues the client and sends a burst;
 * ThreadProc receives the replies and passes them to HandleReply, which updates the target's
 * figures and notifies the queue. The table of targets is shared by callers and thread under
 * m_lock, and notifications go out under m_deliverLock after m_lock is released. Start must
 * succeed before targets can be added, and Stop empties the table.
 */
#include "wnetwork/ping.h"

#include "wbase/WClock.h"
#include "wnetwork/wnetdefine.h"
#include "wnetwork/wnetlog.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

namespace WNET_NETWORK {

namespace {

constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kFiller = 0x45;
constexpr size_t kIcmpHeader = 8;
constexpr size_t kMinIpHeader = 20;

// A client is recognised by the content of its WBASE_NOTIFY, not by its address, so RemovePing can
// be given another copy than AddPing was. The callback is compared as raw bytes.
bool SameTarget(const WBASE_NOTIFY& a, const WBASE_NOTIFY& b)
{
    return a.nNotifyMode == b.nNotifyMode && a.nMsgID == b.nMsgID && a.pUserData == b.pUserData &&
           std::memcmp(&a.pfnNotify, &b.pfnNotify, sizeof(a.pfnNotify)) == 0;
}

} // namespace

CPing::~CPing() { Stop(); }

// A raw ICMP socket receives every echo reply of the host; the identifier picks out ours.
uint16_t CPing::Identifier() { return static_cast<uint16_t>(getpid() & 0xFFFF); }

bool CPing::Start()
{
    if (IsStarted())
        return true;
    const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
    {
        // Saved before logging, which may change errno.
        const int error = errno;
        if (error == EPERM || error == EACCES)
        {
            WNET_LOG("create ping socket failed, error = %d: raw ICMP sockets need CAP_NET_RAW, "
                     "ping stays off.\n",
                     error);
            return false;
        }
        WNET_LOG("create ping socket failed, error = %d.\n", error);
        WNET_LOG("start ping manager failed,error = %d.\n", error);
        Stop();
        return false;
    }
    const timeval sendTimeout = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));
    // Buffer and descriptor must both be in place before the thread starts, because ThreadProc
    // reads them without further checks.
    m_buffer.reset(new (std::nothrow) uint8_t[kBufferSize]);
    if (!m_buffer)
    {
        close(fd);
        WNET_LOG("start ping manager failed,error = %d.\n", ENOMEM);
        Stop();
        return false;
    }
    m_nBufferSize = kBufferSize;
    m_fd.store(fd);
    if (!WThread::Start(true, 0))
    {
        const int error = errno;
        WNET_LOG("start ping thread failed.\n");
        WNET_LOG("start ping manager failed,error = %d.\n", error);
        Stop();
        return false;
    }
    return true;
}

// Also runs on a prober that never started or has already stopped: the descriptor is then -1, and
// the shutdown and close steps are skipped.
void CPing::Stop()
{
    WNET_LOG("Stoping ping.\n");
    // The quit flag goes first: the shut-down socket reads as ready until the loop sees it.
    PostQuitMessage();
    const int fd = m_fd.load();
    // Wakes a receive in progress.
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
    if (IsRunning())
        WThread::Stop();
    // Closed after the thread has ended; earlier, the system could give the number to another file
    // while the thread still polls it.
    if (fd >= 0)
        close(fd);
    m_fd.store(-1);
    m_buffer.reset();
    m_nBufferSize = 0;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_table.clear();
    }
    WNET_LOG("Ping Stoped.\n");
}

uint16_t CPing::Checksum(const uint8_t* data, size_t length)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2)
    {
        uint16_t word;
        std::memcpy(&word, data + i, 2);
        sum += word;
    }
    // An odd last byte is added as a word of its own.
    if (i < length)
        sum += data[i];
    // Two folds are needed, since the first can carry again: 0x1FFFF becomes 0x10000, then
    // 0x10001, whose low 16 bits are 1, and the result is 0xFFFE.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}

void CPing::BuildRequest(uint8_t* out, uint16_t identifier, uint16_t sequence, uint32_t tick)
{
    // Clearing the buffer also zeroes the checksum field at bytes 2 and 3, which must be zero
    // while the sum is taken.
    std::memset(out, 0, kRequestSize);
    out[0] = kEchoRequest;
    out[1] = 0;
    std::memcpy(out + 4, &identifier, 2);
    std::memcpy(out + 6, &sequence, 2);
    // The send time travels in the payload and comes back in the echo, so HandleReply needs no
    // list of outstanding requests.
    std::memcpy(out + 8, &tick, 4);
    std::memset(out + 12, kFiller, kRequestSize - 12);
    const uint16_t checksum = Checksum(out, kRequestSize);
    std::memcpy(out + 2, &checksum, 2);
}

// Called with m_lock held. A failed send is logged and not reported to the caller: the client
// stays queued until a reply comes or its wait expires.
void CPing::SendBurst(uint32_t ip)
{
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ip;
    uint8_t request[kRequestSize];
    for (uint16_t sequence = 0; sequence < 3; ++sequence)
    {
        BuildRequest(request, Identifier(), sequence, WBASELIB::GetTickCount());
        if (sendto(m_fd.load(), request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&to),
                   sizeof(to)) != static_cast<ssize_t>(sizeof(request)))
            WNET_LOG("Ping sendto failed,DestIP = %u.\n", ip);
    }
}

// Three cases: an unknown target gets an entry and a burst, a target without a recent reply gets a
// new burst, and a recently answered one is reported at once without sending anything.
uint32_t CPing::AddPing(uint32_t ip, const WBASE_NOTIFY* notify)
{
    if (!notify)
        return WNET_ERR_INVALID_ARG;
    if (!IsStarted())
        return WNET_ERR_NO_MANAGER;
    const uint32_t now = WBASELIB::GetTickCount();
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_table.find(ip);
        if (it == m_table.end())
        {
            PingItem item;
            item.dwIP = ip;
            item.lsNotify.push_back(PingWaiter{*notify, now});
            m_table.emplace(ip, std::move(item));
            // Still under m_lock, which HandleReply needs too, so even an immediate reply finds
            // the entry and its waiter.
            SendBurst(ip);
            m_waiter.Wake(); // the waiters' sweep may have to start
            return WNET_OK;
        }
        // With a last reply at tick 100000, a call at 114999 is served from the stored figures and
        // one at 115000 sends again. The unsigned difference also holds across a wrap of the tick
        // counter.
        if (!it->second.bReplied || now - it->second.dwLastReply >= kFreshMs)
            return StartBurst(it->second, *notify, now);
    }
    // Fresh results are told at once, outside the table lock, so the caller's callback may
    // read them or ping again.
    WBASELIB::WAutoLock delivering(&m_deliverLock);
    WNET_Notify(ip, WNET_EVENT_PING, notify);
    return WNET_OK;
}

uint32_t CPing::StartBurst(PingItem& item, const WBASE_NOTIFY& notify, uint32_t now)
{
    const uint32_t ip = item.dwIP;
    // A new burst; the last results stand until its first reply. The oldest waiter gives way
    // to a new one, so a target that never answers cannot collect clients without bound.
    item.dwReplies = 0;
    item.dwTotalRtt = 0;
    // With 32 clients queued, the 33rd pushes out the first, which is not notified.
    if (item.lsNotify.size() >= kMaxWaiters)
        item.lsNotify.pop_front();
    item.lsNotify.push_back(PingWaiter{notify, now});
    SendBurst(ip);
    m_waiter.Wake(); // the waiters' sweep may have to start
    return WNET_OK;
}

uint32_t CPing::GetPingResult(uint32_t ip, int* minRtt, int* maxRtt, int* avgRtt)
{
    if (!IsStarted())
        return WNET_ERR_NO_MANAGER;
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_table.find(ip);
    if (it == m_table.end())
        return WNET_ERR_FAILED;
    if (minRtt)
        *minRtt = static_cast<int>(it->second.dwMinRtt);
    if (maxRtt)
        *maxRtt = static_cast<int>(it->second.dwMaxRtt);
    if (avgRtt)
        *avgRtt = static_cast<int>(it->second.dwAvgRtt);
    return WNET_OK;
}

uint32_t CPing::RemovePing(uint32_t ip, const WBASE_NOTIFY* notify)
{
    if (!notify)
        return WNET_ERR_INVALID_ARG;
    if (!IsStarted())
        return WNET_ERR_NO_MANAGER;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_table.find(ip);
        if (it == m_table.end())
            return WNET_OK;
        // Just the waiter goes. The target and its figures stay in the table, so GetPingResult
        // keeps answering for it.
        auto& waiters = it->second.lsNotify;
        for (auto w = waiters.begin(); w != waiters.end(); ++w)
        {
            if (SameTarget(w->notify, *notify))
            {
                waiters.erase(w);
                break;
            }
        }
    }
    // A notification already on its way may still be delivering to this target: the caller
    // is about to let it go, so wait for it to end.
    WBASELIB::WAutoLock delivering(&m_deliverLock);
    return WNET_OK;
}

size_t CPing::GetWaiterCount(uint32_t ip)
{
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_table.find(ip);
    return it == m_table.end() ? 0 : it->second.lsNotify.size();
}

void CPing::HandleReply(const uint8_t* data, size_t length, uint32_t fromIP)
{
    // The first byte of the IP header must exist before the header length can be read from it.
    if (length < kMinIpHeader)
        return;
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, so such a datagram needs
    // at least 20 + 8 + 4 = 32 bytes.
    const size_t ipHeader = static_cast<size_t>(data[0] & 0x0F) * 4;
    // The send tick follows the 8-byte ICMP header: all of it must be there.
    if (ipHeader < kMinIpHeader || length < ipHeader + kIcmpHeader + 4)
        return;
    const uint8_t* icmp = data + ipHeader;
    uint16_t identifier = 0;
    std::memcpy(&identifier, icmp + 4, 2);
    if (icmp[0] != kEchoReply || identifier != Identifier())
        return;
    uint32_t sendTick = 0;
    std::memcpy(&sendTick, icmp + 8, 4);
    const uint32_t now = WBASELIB::GetTickCount();
    const uint32_t rtt = now - sendTick;

    // Everyone waiting hears of the first reply, after the table lock is released; later
    // replies only refine the figures.
    std::list<PingWaiter> waiters;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_table.find(fromIP);
        if (it == m_table.end())
            return;
        RecordReply(it->second, rtt, now);
        // Swapping empties the queue in the same locked step that records the reply, so the
        // burst's later replies do not notify these clients again.
        waiters.swap(it->second.lsNotify);
    }
    WBASELIB::WAutoLock delivering(&m_deliverLock);
    for (const PingWaiter& waiter : waiters)
        WNET_Notify(fromIP, WNET_EVENT_PING, &waiter.notify);
}

// Replies of 30, 50 and 40 give minimum 30, maximum 50 and average 120 / 3 = 40. The average is
// taken from the running total, so rounding does not build up.
void CPing::RecordReply(PingItem& item, uint32_t rtt, uint32_t now)
{
    ++item.dwReplies;
    item.dwTotalRtt += rtt;
    if (item.dwReplies == 1)
        item.dwMinRtt = item.dwMaxRtt = item.dwAvgRtt = rtt;
    else
    {
        item.dwMinRtt = std::min(item.dwMinRtt, rtt);
        item.dwMaxRtt = std::max(item.dwMaxRtt, rtt);
        item.dwAvgRtt = item.dwTotalRtt / item.dwReplies;
    }
    item.dwLastReply = now;
    item.bReplied = true;
}

bool CPing::HasWaiters()
{
    WBASELIB::WAutoLock guard(&m_lock);
    for (const auto& entry : m_table)
        if (!entry.second.lsNotify.empty())
            return true;
    return false;
}

// Dropped clients are not notified. The unsigned difference stays right when the tick counter
// wraps.
void CPing::ExpireWaiters(uint32_t now)
{
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& entry : m_table)
        entry.second.lsNotify.remove_if(
            [&](const PingWaiter& w) { return now - w.dwSince >= kWaiterTimeoutMs; });
}

uint32_t CPing::ThreadProc()
{
    WNET_LOG("Ping thread running.\n");
    const int fd = m_fd.load();
    uint32_t lastExpiry = WBASELIB::GetTickCount();
    std::vector<pollfd> fds;
    while (!IsQuitting())
    {
        const uint32_t now = WBASELIB::GetTickCount();
        if (now - lastExpiry >= kExpireEveryMs)
        {
            ExpireWaiters(now);
            lastExpiry = now;
        }
        // A sweep with nobody waiting would find nothing: then only a reply, a new waiter or
        // the stop request wakes the thread.
        const int wait = HasWaiters() ? static_cast<int>(kExpireEveryMs - (now - lastExpiry)) : -1;
        fds.assign(1, pollfd{fd, POLLIN, 0});
        if (m_waiter.Poll(fds, wait) <= 0 || IsQuitting())
            continue;
        sockaddr_in from = {};
        socklen_t fromLength = sizeof(from);
        // Readiness does not guarantee a datagram, so the receive must not block: a blocked thread
        // would miss its sweeps.
        const ssize_t n = recvfrom(fd, m_buffer.get(), m_nBufferSize, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0)
        {
            if (errno == ETIMEDOUT || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            break;
        }
        // A shut-down socket can yield a length of 0, which HandleReply drops at its first check.
        HandleReply(m_buffer.get(), static_cast<size_t>(n), from.sin_addr.s_addr);
    }
    WNET_LOG("Ping thread quit.\n");
    return 0;
}

} // namespace WNET_NETWORK
