// A started TCP manager (and, on demand, a listen manager) over the library's shared state.
#pragma once

#include "TransportTestUtil.h"

#include "wnetwork/tcp/eventtcpmanager.h"
#include "wnetwork/listen/listenmanager.h"

#include <map>

namespace transporttest {

class TcpTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        m_tcp = std::make_unique<WNET_NETWORK::CEventTcpManager>();
        ASSERT_EQ(m_tcp->Start(WNET_NETWORK::CGlobalConfig::GetMemoryAllocator(), MaxSockets()),
                  WNET_OK);
        m_target = m_sink.Target();
    }
    void TearDown() override
    {
        m_listen.reset();
        m_tcp.reset();
        NetworkTest::TearDown();
    }
    virtual uint32_t MaxSockets() const { return 100; }

    void StartListenManager()
    {
        m_listen = std::make_unique<WNET_NETWORK::CListenManager>();
        ASSERT_EQ(m_listen->Start(m_tcp.get()), WNET_OK);
    }
    // A listening slot on a free loopback port; another program can take a probed port before
    // the listen does, so it tries again. 0 when none could be had.
    uint32_t ListenOnFreePort(const WBASE_NOTIFY* target, uint16_t* port)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            *port = UnusedPort();
            if (const uint32_t id = m_listen->AddListen(Loopback(), *port, target))
                return id;
        }
        return 0;
    }

    // Events of a TCP socket taken so far (the pool gets every event back at once).
    std::vector<Event>& Pump(uint32_t id)
    {
        Drain([&] { return m_tcp->PopupMsg(id, 0); }, &m_events[id]);
        return m_events[id];
    }
    bool WaitEvents(uint32_t id, const std::function<bool(const std::vector<Event>&)>& done,
                    int timeoutMs = 5000)
    {
        return WaitUntil([&] { return done(Pump(id)); }, timeoutMs);
    }
    bool WaitCode(uint32_t id, uint32_t code, int timeoutMs = 5000)
    {
        return WaitEvents(id, [&](const std::vector<Event>& e) { return CountCode(e, code) > 0; },
                          timeoutMs);
    }
    bool WaitData(uint32_t id, size_t bytes, int timeoutMs = 5000)
    {
        return WaitEvents(
            id,
            [&](const std::vector<Event>& e) {
                return Joined(e, WNET_EVENT_TCP_RECV_DATA).size() >= bytes;
            },
            timeoutMs);
    }

    // A connected library socket and the plain peer on the other end.
    uint32_t ConnectPair(Fd* peer, void* user = nullptr)
    {
        uint16_t port = 0;
        Fd listener = Listener(&port);
        const uint32_t id = m_tcp->CreateTcpSock(Loopback(), port, 0, &m_target, user);
        *peer = AcceptOne(listener.Get());
        if (id == 0 || !*peer || !WaitCode(id, WNET_EVENT_TCP_CONNECTED))
            return 0;
        return id;
    }

    int GetIntOpt(uint32_t id, uint32_t option)
    {
        int value = 0, length = 4;
        EXPECT_EQ(m_tcp->GetSockOpt(id, option, &value, &length), WNET_OK);
        return value;
    }
    void SetIntOpt(uint32_t id, uint32_t option, int value)
    {
        int length = 4;
        EXPECT_EQ(m_tcp->SetSockOpt(id, option, &value, &length), WNET_OK);
    }

    NotifySink m_sink;
    // A second owner; like the first it outlives the managers, which may call it until stopped.
    NotifySink m_other;
    WBASE_NOTIFY m_target = {};
    std::unique_ptr<WNET_NETWORK::CEventTcpManager> m_tcp;
    std::unique_ptr<WNET_NETWORK::CListenManager> m_listen;
    std::map<uint32_t, std::vector<Event>> m_events;
};

// A listener whose accept queue is full, so that a further connect stays pending (the kernel
// drops its SYN) until the queue is drained and the SYN is sent again.
class StalledListener
{
public:
    StalledListener()
    {
        m_listener = Listener(&m_port, 0);
        // One established connection fills a queue of backlog 0.
        m_filler = ConnectTo(m_port);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    uint16_t Port() const { return m_port; }
    // Accepts until `count` connections (the filler included) have come through.
    bool Drain(size_t count, int timeoutMs = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_accepted.size() < count && std::chrono::steady_clock::now() < end)
            if (Fd fd = AcceptOne(m_listener.Get(), 100))
                m_accepted.push_back(std::move(fd));
        return m_accepted.size() >= count;
    }

private:
    uint16_t m_port = 0;
    Fd m_listener;
    Fd m_filler;
    std::vector<Fd> m_accepted;
};

} // namespace transporttest
