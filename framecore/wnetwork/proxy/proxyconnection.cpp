/*
 * Drives one blocking TCP socket through a dialogue of requests and replies. Open or Adopt
 * supplies the descriptor, Send writes a request, and StartReply sets the clock that the reads
 * after it are measured against. ReadExact and ReadThrough wait in WaitReadable before they call
 * Receive, and Skip is built on ReadExact. Failures are logged where they occur and reported as
 * false; after a failed send or read the descriptor stays held until Close, Release or the
 * destructor.
 */
#include "wnetwork/proxy/proxyconnection.h"

#include "wnetwork/proxy/proxylog.h"
#include "wbase/WClock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace WNET_NETWORK {

namespace {

// Waits in short slices so that a moved test clock ends the wait promptly.
constexpr int kWaitSliceMs = 100;

} // namespace

// Just the pointer is kept, so the text must outlive the object; a string literal does.
CProxyConnection::CProxyConnection(const char* protocol) : m_protocol(protocol) {}

CProxyConnection::~CProxyConnection()
{
    Close();
}

bool CProxyConnection::Open(const char* proxyIP, uint16_t proxyPort)
{
    Close();
    std::snprintf(m_proxy, sizeof(m_proxy), "%s:%u", proxyIP, proxyPort);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(proxyPort);
    address.sin_addr.s_addr = inet_addr(proxyIP);

    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
    {
        WNET_PROXY_LOGE("%s %s: cannot create a socket: %s\n", m_protocol, m_proxy,
                 std::strerror(errno));
        return false;
    }
    int result;
    do
        result = connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    while (result != 0 && errno == EINTR);
    if (result != 0)
    {
        // Logged before Close, which could change errno.
        WNET_PROXY_LOGE("%s %s: cannot connect: %s\n", m_protocol, m_proxy,
                 std::strerror(errno));
        Close();
        return false;
    }
    return true;
}

void CProxyConnection::Adopt(int fd, const char* proxy)
{
    // fd must not be the descriptor already held, since that one is closed first.
    Close();
    std::snprintf(m_proxy, sizeof(m_proxy), "%s", proxy);
    m_fd = fd;
}

void CProxyConnection::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

int CProxyConnection::Release()
{
    const int fd = m_fd;
    // Ownership passes to the caller: from here the destructor has nothing to close.
    m_fd = -1;
    return fd;
}

bool CProxyConnection::Send(const void* data, size_t length, const char* what)
{
    const char* bytes = static_cast<const char*>(data);
    size_t sent = 0;
    while (sent < length)
    {
        // The proxy may have closed already: report that here rather than through SIGPIPE.
        const ssize_t n = send(m_fd, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            WNET_PROXY_LOGE("%s %s: sending the %s failed: %s\n", m_protocol,
                     m_proxy, what, n < 0 ? std::strerror(errno) : "nothing sent");
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

void CProxyConnection::StartReply()
{
    m_replyStart = WBASELIB::GetMilliseconds();
}

bool CProxyConnection::WaitReadable(const char* what)
{
    for (;;)
    {
        // Unsigned subtraction stays right when the millisecond counter wraps: a start of
        // 0xFFFFFF00 and a reading of 0x00000100 give 512.
        const uint32_t elapsed = WBASELIB::GetMilliseconds() - m_replyStart;
        if (elapsed >= kReplyTimeoutMs)
        {
            WNET_PROXY_LOGE("%s %s: no complete %s within %u ms\n", m_protocol,
                     m_proxy, what, kReplyTimeoutMs);
            return false;
        }
        pollfd entry{m_fd, POLLIN, 0};
        // The last slice is cut to the time left: after 14950 ms the wait is 50 ms, not 100.
        const int wait =
            static_cast<int>(std::min<uint32_t>(kReplyTimeoutMs - elapsed, kWaitSliceMs));
        const int ready = poll(&entry, 1, wait);
        // A closed or failed socket also counts as ready here; the recv that follows then reports
        // it.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
        {
            WNET_PROXY_LOGE("%s %s: waiting for the %s failed: %s\n", m_protocol,
                     m_proxy, what, std::strerror(errno));
            return false;
        }
    }
}

bool CProxyConnection::Receive(void* buffer, size_t length, int flags, size_t* received,
                               const char* what)
{
    for (;;)
    {
        // May deliver fewer bytes than asked; *received is set on success alone.
        const ssize_t n = recv(m_fd, buffer, length, flags);
        if (n > 0)
        {
            *received = static_cast<size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            WNET_PROXY_LOGE("%s %s: connection closed before the whole %s\n",
                     m_protocol, m_proxy, what);
        else
            WNET_PROXY_LOGE("%s %s: reading the %s failed: %s\n", m_protocol,
                     m_proxy, what, std::strerror(errno));
        return false;
    }
}

bool CProxyConnection::ReadExact(void* buffer, size_t length, const char* what)
{
    char* bytes = static_cast<char*>(buffer);
    size_t have = 0;
    while (have < length)
    {
        size_t n = 0;
        // A slow sender does not extend the deadline: the pieces all count against the same
        // StartReply.
        if (!WaitReadable(what) || !Receive(bytes + have, length - have, 0, &n, what))
            return false;
        have += n;
    }
    return true;
}

bool CProxyConnection::ReadThrough(std::string_view terminator, char* buffer, size_t capacity,
                                   size_t* length, const char* what)
{
    size_t have = 0;
    for (;;)
    {
        // Tested before each peek, so a terminator that ends exactly at capacity is still
        // accepted.
        if (have == capacity)
        {
            WNET_PROXY_LOGE("%s %s: %s longer than %zu bytes\n", m_protocol,
                     m_proxy, what, capacity);
            return false;
        }
        // Look before taking, so that bytes behind the terminator stay in the socket.
        size_t peeked = 0;
        if (!WaitReadable(what) ||
            !Receive(buffer + have, capacity - have, MSG_PEEK, &peeked, what))
            return false;
        // A terminator may straddle two peeks. With 10 bytes taken and a four-byte terminator the
        // search restarts at 7, as the last three bytes may be its beginning.
        const size_t from = have >= terminator.size() ? have - terminator.size() + 1 : 0;
        const std::string_view seen(buffer, have + peeked);
        const size_t found = seen.find(terminator, from);
        const size_t end =
            found == std::string_view::npos ? have + peeked : found + terminator.size();
        // Takes the peeked bytes for real, over the same place in the buffer. If 10 bytes were
        // held, 20 peeked and a four-byte terminator found at 12, end is 16: six bytes are taken
        // and 14 stay in the socket.
        if (!ReadExact(buffer + have, end - have, what))
            return false;
        have = end;
        if (found != std::string_view::npos)
        {
            *length = have;
            return true;
        }
    }
}

bool CProxyConnection::Skip(uint64_t length, const char* what)
{
    char scratch[4096];
    while (length > 0)
    {
        // 10000 bytes go in steps of 4096, 4096 and 1808, under one reply allowance.
        const size_t step = static_cast<size_t>(std::min<uint64_t>(length, sizeof(scratch)));
        if (!ReadExact(scratch, step, what))
            return false;
        length -= step;
    }
    return true;
}

} // namespace WNET_NETWORK
