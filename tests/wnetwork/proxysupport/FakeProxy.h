// A scripted proxy on 127.0.0.1 for replies that real proxies rarely send: each accepted
// connection runs the next script, and every byte the client sent is kept for inspection.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace proxytest {

class FakeConnection
{
public:
    FakeConnection(int fd, std::string* transcript, std::mutex* mutex);

    // Reads what the client sends; returns fewer bytes when the client closes or stays silent
    // for 5 seconds.
    std::string ReadExact(size_t length);
    std::string ReadUntil(const std::string& terminator);
    // Reads until the client closes (true) or timeoutMs passes (false).
    bool WaitForClose(int timeoutMs = 10000);

    void Send(const std::string& bytes);
    // Sends the bytes in pieces, each in a segment of its own.
    void SendInPieces(const std::string& bytes, size_t pieceSize, int pauseMs = 30);

private:
    bool ReadSome(std::string* into, size_t most, int timeoutMs);

    int m_fd;
    std::string* m_transcript;
    std::mutex* m_mutex;
};

class FakeProxy
{
public:
    using Script = std::function<void(FakeConnection&)>;

    explicit FakeProxy(std::vector<Script> scripts);
    ~FakeProxy();
    FakeProxy(const FakeProxy&) = delete;
    FakeProxy& operator=(const FakeProxy&) = delete;

    uint16_t Port() const { return m_port; }
    // Connections accepted so far.
    size_t Accepted();
    // Bytes the client sent on connection index (0-based).
    std::string Received(size_t index);

private:
    void Run();

    int m_listen = -1;
    uint16_t m_port = 0;
    std::vector<Script> m_scripts;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::deque<std::string> m_transcripts;
    std::thread m_thread;
};

// Builds a byte string from a list of byte values.
std::string Bytes(std::initializer_list<int> values);

} // namespace proxytest
