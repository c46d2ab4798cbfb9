// Test support of the transport tests: the library's shared state, a notification recorder,
// event collection, a capture of the library's log lines and plain-socket peers on loopback.
#pragma once

#include "log/LogMgr.h"
#include "proxysupport/SocketUtil.h"
#include "wbase/WClock.h"
#include "wnetwork/globalconfig.h"
#include "wnetwork/wnetdefine.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace transporttest {

inline uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// Polls cond every millisecond until it holds or timeoutMs passes.
inline bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond())
    {
        if (std::chrono::steady_clock::now() > end)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A mode-5 notification target that records what it is told; it can be told to refuse.
class NotifySink
{
public:
    struct Note
    {
        uint32_t code;
        uint32_t id;
    };

    WBASE_NOTIFY Target()
    {
        WBASE_NOTIFY notify = {};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &NotifySink::Proc;
        notify.nMsgID = 201;
        notify.pUserData = this;
        return notify;
    }
    void SetAccept(bool accept)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_accept = accept;
    }
    std::vector<Note> Notes()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_notes;
    }
    size_t Count(uint32_t code, uint32_t id = 0)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        size_t n = 0;
        for (const Note& note : m_notes)
            if (note.code == code && (id == 0 || note.id == id))
                ++n;
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_notes.clear();
    }

private:
    static bool Proc(uint32_t msg, void* p1, uint64_t p2, uint32_t, void* user)
    {
        auto* self = static_cast<NotifySink*>(user);
        EXPECT_EQ(msg, 201u);
        std::lock_guard<std::mutex> guard(self->m_mutex);
        self->m_notes.push_back(
            Note{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p1)), static_cast<uint32_t>(p2)});
        return self->m_accept;
    }

    std::mutex m_mutex;
    bool m_accept = true;
    std::vector<Note> m_notes;
};

// A copy of one popped event; the original goes back to the pool at once.
struct Event
{
    uint32_t code = 0;
    uint32_t id = 0;
    std::string data;
    uint32_t remoteIP = 0;
    uint16_t remotePort = 0;
    uint32_t localIP = 0;
    uint16_t localPort = 0;
    void* user = nullptr;
};

inline Event TakeEvent(WNET_EVENT* e)
{
    Event copy;
    copy.code = e->nEventType;
    copy.id = e->nSockID;
    if (e->pData)
        copy.data.assign(static_cast<const char*>(e->pData), e->nDataLen);
    copy.remoteIP = e->dwRemoteIP;
    copy.remotePort = e->wRemotePort;
    copy.localIP = e->dwLocalIP;
    copy.localPort = e->wLocalPort;
    copy.user = e->pUserData;
    WNET_FreeEvent(0, e);
    return copy;
}

// Pops through `pop` until it answers null, appending to `events`.
inline void Drain(const std::function<WNET_EVENT*()>& pop, std::vector<Event>* events)
{
    while (WNET_EVENT* e = pop())
        events->push_back(TakeEvent(e));
}

inline size_t CountCode(const std::vector<Event>& events, uint32_t code)
{
    size_t n = 0;
    for (const Event& e : events)
        n += e.code == code;
    return n;
}

inline std::string Joined(const std::vector<Event>& events, uint32_t code)
{
    std::string all;
    for (const Event& e : events)
        if (e.code == code)
            all += e.data;
    return all;
}

// Lines the library logs through its own manager/logger pair while the capture lives.
class NetLogCapture final : public Kestrune::ILogWriter
{
public:
    NetLogCapture() : m_manager(std::make_unique<Kestrune::LogMgr>())
    {
        Kestrune::LoggerConfig config;
        std::strcpy(config.szLoggerName, "Network");
        config.dwWriterTypes = 0;
        m_logger = m_manager->AddLogger(&config, Kestrune::LOGLEVEL_INFO);
        m_manager->AddLogWriter(m_logger, this);
        WNET_NETWORK::CGlobalConfig::SetLogMgr(m_manager.get(), m_logger);
    }
    ~NetLogCapture() override
    {
        WNET_NETWORK::CGlobalConfig::SetLogMgr(nullptr, 0);
        m_manager->RemoveLogWriter(m_logger, this);
        m_manager.reset();
    }
    void Write(const char* text, unsigned length, Kestrune::LogLevel) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_text.append(text, length);
    }
    std::string All()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_text;
    }
    size_t Occurrences(const std::string& needle)
    {
        const std::string all = All();
        size_t n = 0;
        for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1))
            ++n;
        return n;
    }
    // Lines reach the writer on the logger's own thread: wait for them.
    bool WaitFor(const std::string& needle, int timeoutMs = 3000)
    {
        return WaitUntil([&] { return Occurrences(needle) > 0; }, timeoutMs);
    }

private:
    std::mutex m_mutex;
    std::string m_text;
    std::unique_ptr<Kestrune::LogMgr> m_manager;
    int64_t m_logger = 0;
};

// The library's shared state for one test.
class NetworkTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(WNET_NETWORK::CGlobalConfig::Init(""), WNET_OK); }
    void TearDown() override
    {
        WBASELIB::SetClockOffsetForTesting(0);
        WNET_NETWORK::CGlobalConfig::Clear();
        m_log.reset();
    }
    // The capture of the library's log lines, from now until the test's threads are gone.
    NetLogCapture& Log()
    {
        if (!m_log)
            m_log = std::make_unique<NetLogCapture>();
        return *m_log;
    }

private:
    std::unique_ptr<NetLogCapture> m_log;
};

// ---- plain blocking sockets on loopback -----------------------------------------------------

using proxytest::Fd;

inline Fd Listener(uint16_t* port, int backlog = 16)
{
    Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = Loopback();
    if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(fd.Get(), backlog) != 0)
        return Fd();
    socklen_t length = sizeof(addr);
    getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&addr), &length);
    *port = ntohs(addr.sin_port);
    return fd;
}

// A port nobody listens on right now.
inline uint16_t UnusedPort()
{
    uint16_t port = 0;
    Listener(&port);
    return port;
}

inline Fd AcceptOne(int listener, int timeoutMs = 5000)
{
    pollfd p = {listener, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return Fd();
    return Fd(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

inline Fd ConnectTo(uint16_t port)
{
    Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = Loopback();
    addr.sin_port = htons(port);
    if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
        return Fd();
    return fd;
}

inline bool SendAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size())
    {
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly length bytes (or less when the peer closes or timeoutMs passes).
inline std::string RecvBytes(int fd, size_t length, int timeoutMs = 5000)
{
    std::string data;
    char buffer[65536];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (data.size() < length)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd p = {fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        const ssize_t n = recv(fd, buffer, std::min(sizeof(buffer), length - data.size()), 0);
        if (n <= 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
    }
    return data;
}

// True when the peer has closed (recv answers 0 or an error) within timeoutMs.
inline bool PeerClosed(int fd, int timeoutMs = 5000)
{
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return false;
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// A deterministic byte pattern, so that reordering or loss shows.
inline std::string Pattern(size_t length, uint32_t seed = 1)
{
    std::string data(length, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < length; ++i)
    {
        x = x * 1103515245u + 12345u;
        data[i] = static_cast<char>(x >> 24);
    }
    return data;
}

} // namespace transporttest
