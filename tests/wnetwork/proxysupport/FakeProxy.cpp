/*
 * Plays scripted proxy replies to clients on loopback. One thread accepts a connection, opens a
 * transcript for it and runs the next script on that same thread, so a second client is not served
 * until the first script returns. The reading calls of a connection also append what they take to
 * its transcript, which the test thread can fetch through Received() under the shared mutex. Bytes
 * that a script leaves unread do not appear there.
 */
#include "FakeProxy.h"

#include "SocketUtil.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace proxytest {

FakeConnection::FakeConnection(int fd, std::string* transcript, std::mutex* mutex)
    : m_fd(fd), m_transcript(transcript), m_mutex(mutex)
{
}

bool FakeConnection::ReadSome(std::string* into, size_t most, int timeoutMs)
{
    pollfd entry{m_fd, POLLIN, 0};
    if (poll(&entry, 1, timeoutMs) <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = recv(m_fd, buffer, std::min(most, sizeof(buffer)), 0);
    if (n <= 0)
        return false;
    into->append(buffer, static_cast<size_t>(n));
    std::lock_guard<std::mutex> guard(*m_mutex);
    m_transcript->append(buffer, static_cast<size_t>(n));
    return true;
}

std::string FakeConnection::ReadExact(size_t length)
{
    std::string data;
    // The 5 seconds apply to each wait, not to the whole read. For a length of 5000, the first
    // pass takes at most 4096 bytes and the next asks only for what is still missing, so later
    // bytes stay in the socket.
    while (data.size() < length && ReadSome(&data, length - data.size(), 5000))
    {
    }
    return data;
}

std::string FakeConnection::ReadUntil(const std::string& terminator)
{
    std::string data;
    // One byte at a time, so that nothing behind the terminator is taken.
    while (data.find(terminator) == std::string::npos && ReadSome(&data, 1, 5000))
    {
    }
    return data;
}

bool FakeConnection::WaitForClose(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline)
    {
        pollfd entry{m_fd, POLLIN, 0};
        if (poll(&entry, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
        // A reset connection counts as closed too, since recv then returns -1.
        if (n <= 0)
            return true;
        std::lock_guard<std::mutex> guard(*m_mutex);
        m_transcript->append(buffer, static_cast<size_t>(n));
    }
    return false;
}

void FakeConnection::Send(const std::string& bytes)
{
    SendAll(m_fd, bytes.data(), bytes.size());
}

void FakeConnection::SendInPieces(const std::string& bytes, size_t pieceSize, int pauseMs)
{
    // pieceSize must be above 0, as the loop advances by it. Ten bytes in pieces of 4 go out as 4,
    // 4 and 2, because substr stops at the end.
    for (size_t at = 0; at < bytes.size(); at += pieceSize)
    {
        const std::string piece = bytes.substr(at, pieceSize);
        SendAll(m_fd, piece.data(), piece.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
}

FakeProxy::FakeProxy(std::vector<Script> scripts) : m_scripts(std::move(scripts))
{
    m_listen = ListenLoopback(&m_port);
    m_thread = std::thread([this] { Run(); });
}

FakeProxy::~FakeProxy()
{
    m_stop = true;
    // Waits for a running script to return, as m_stop is checked only between connections.
    m_thread.join();
    close(m_listen);
}

size_t FakeProxy::Accepted()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_transcripts.size();
}

std::string FakeProxy::Received(size_t index)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return index < m_transcripts.size() ? m_transcripts[index] : std::string();
}

void FakeProxy::Run()
{
    size_t next = 0;
    while (!m_stop)
    {
        pollfd entry{m_listen, POLLIN, 0};
        if (poll(&entry, 1, 50) <= 0)
            continue;
        const int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            continue;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        std::string* transcript;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_transcripts.emplace_back();
            // The pointer stays valid while later connections add entries, because a deque does
            // not move its elements on emplace_back; a vector could.
            transcript = &m_transcripts.back();
        }
        // A connection beyond the last script is closed at once, yet it still counts in
        // Accepted().
        if (next < m_scripts.size())
        {
            FakeConnection connection(fd, transcript, &m_mutex);
            m_scripts[next++](connection);
        }
        close(fd);
    }
}

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

} // namespace proxytest
