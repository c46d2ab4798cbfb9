/*
 * Moves bytes over raw loopback sockets: connections are accepted, drained and counted on a
 * thread, or relayed from one host to several viewers through a shared ring. The relay's reader
 * and writers each advance a running byte total, and a total modulo the ring size is a position in
 * the ring. They sleep on one condition variable until the totals let them go on. Shutdown has to
 * come before joining, because a thread may be blocked in a socket call.
 */
#include "BareEnds.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace barerelay
{

namespace
{

// As large as the session layer's reads.
constexpr size_t kReadBytes = 128u << 10;
// The block a viewer copies into, as large as the benchmark's largest.
constexpr size_t kBlockBytes = 1u << 20;
// What the relay holds between the host and its slowest viewer.
constexpr size_t kRingBytes = 4u << 20;

// Ends both directions, so that a thread blocked on the socket returns.
void Shutdown(const Fd& socket)
{
    if (socket)
        shutdown(socket.Get(), SHUT_RDWR);
}

} // namespace

Listener::Listener()
{
    try
    {
        m_fd = Fd(proxytest::ListenLoopback(&m_port));
    }
    catch (const std::runtime_error&)
    {
        // A failure to listen does not leave the constructor as this exception, so the caller has
        // to ask Valid().
        m_fd = Fd();
    }
}

Fd Listener::Accept() const
{
    for (;;)
    {
        const int fd = accept4(m_fd.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0 || errno != EINTR)
            return Fd(fd);
    }
}

Counter::Counter(Fd socket, bool reassemble) : m_socket(std::move(socket))
{
    m_thread = std::thread([this, reassemble] { Run(reassemble); });
}

Counter::~Counter()
{
    // Without this the join would last until the peer closed the connection.
    Shutdown(m_socket);
    m_thread.join();
}

bool Counter::WaitBytes(uint64_t bytes)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_arrived.wait(lock, [&] { return m_bytes >= bytes || m_ended; });
    // Tests the count again, so a connection that delivered everything and then ended still yields
    // true.
    return m_bytes >= bytes;
}

void Counter::Run(bool reassemble)
{
    const auto buffer = std::make_unique<uint8_t[]>(kReadBytes);
    const auto block = std::make_unique<uint8_t[]>(reassemble ? kBlockBytes : 0);
    size_t at = 0;
    for (;;)
    {
        const ssize_t got = read(m_socket.Get(), buffer.get(), kReadBytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (size_t copied = 0; reassemble && copied < static_cast<size_t>(got);)
        {
            // Copies up to the block's end, then wraps. With at = 1,048,000 and 1,000 bytes read,
            // 576 go to the end and 424 to the start.
            const size_t step = std::min(static_cast<size_t>(got) - copied, kBlockBytes - at);
            std::memcpy(block.get() + at, buffer.get() + copied, step);
            copied += step;
            at = (at + step) % kBlockBytes;
        }
        // Counted only after the copy, so WaitBytes also waits for the reassembly work.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bytes += static_cast<uint64_t>(got);
        m_arrived.notify_all();
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    m_ended = true;
    m_arrived.notify_all();
}

CopyRelay::CopyRelay(Fd host, std::vector<Fd> viewers)
    : m_host(std::move(host)), m_viewers(std::move(viewers)),
      m_ring(std::make_unique<uint8_t[]>(kRingBytes)), m_sent(m_viewers.size(), 0)
{
    // Started once all members they use exist. At least one viewer is required, since Read takes
    // the minimum of m_sent.
    m_threads.emplace_back([this] { Read(); });
    for (size_t i = 0; i < m_viewers.size(); ++i)
        m_threads.emplace_back([this, i] { Write(i); });
}

CopyRelay::~CopyRelay()
{
    // End wakes the threads asleep on the condition variable, the shutdowns those blocked on a
    // socket; the joins need both.
    End();
    Shutdown(m_host);
    for (const Fd& viewer : m_viewers)
        Shutdown(viewer);
    for (std::thread& thread : m_threads)
        thread.join();
}

void CopyRelay::End()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}

void CopyRelay::Read()
{
    for (;;)
    {
        size_t offset = 0;
        size_t room = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            const auto slowest = [&] { return *std::min_element(m_sent.begin(), m_sent.end()); };
            // Waits until a full read fits: the slowest viewer may lag by at most 4,063,232 bytes
            // (4,194,304 - 131,072).
            m_changed.wait(lock, [&]
                           { return m_ended || m_read - slowest() + kReadBytes <= kRingBytes; });
            if (m_ended)
                return;
            offset = static_cast<size_t>(m_read % kRingBytes);
            room = std::min(kReadBytes, kRingBytes - offset);
        }
        // Reads without the lock. Writers stay below m_read, which is raised only once the bytes
        // are in place.
        const ssize_t got = read(m_host.Get(), m_ring.get() + offset, room);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return End();
        std::lock_guard<std::mutex> guard(m_mutex);
        m_read += static_cast<uint64_t>(got);
        m_changed.notify_all();
    }
}

void CopyRelay::Write(size_t viewer)
{
    for (;;)
    {
        size_t offset = 0;
        size_t length = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return m_ended || m_read > m_sent[viewer]; });
            // The end takes precedence over pending data: bytes still in the ring are not sent.
            if (m_ended)
                return;
            // A span across the ring's end goes out in two turns: with 4,194,000 sent and
            // 4,200,000 read, first 304 bytes, then 5,696 from offset 0.
            offset = static_cast<size_t>(m_sent[viewer] % kRingBytes);
            length = static_cast<size_t>(
                std::min<uint64_t>(m_read - m_sent[viewer], kRingBytes - offset));
        }
        // Sent without the lock, so viewers do not hold each other up. The reader cannot overwrite
        // this span until m_sent is raised below.
        if (!proxytest::SendAll(m_viewers[viewer].Get(), m_ring.get() + offset, length))
            return End();
        std::lock_guard<std::mutex> guard(m_mutex);
        m_sent[viewer] += length;
        m_changed.notify_all();
    }
}

} // namespace barerelay
