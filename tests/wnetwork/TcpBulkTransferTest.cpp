// Bulk transfers through the TCP socket's send queue and receive path: many small queued
// messages leaving in gathered writes, and transfers between two library sockets.
#include "TcpTestFixture.h"

#include <atomic>

using namespace transporttest;

class TcpBulkTest : public TcpTest
{
protected:
    // Sends `data` in `chunk`-byte messages; after every refused send waits for the
    // send-complete event it owes. False on any other answer or a missing event.
    bool SendAllOf(uint32_t id, const std::string& data, size_t chunk)
    {
        size_t offset = 0;
        while (offset < data.size())
        {
            const size_t n = std::min(chunk, data.size() - offset);
            const uint32_t result = m_tcp->Send(id, data.data() + offset, static_cast<uint32_t>(n));
            if (result == WNET_OK)
            {
                offset += n;
                continue;
            }
            if (result != WNET_ERR_WOULD_BLOCK)
                return false;
            const size_t owed = ++m_refused;
            if (!WaitEvents(id, [&](const std::vector<Event>& e) {
                    return CountCode(e, WNET_EVENT_TCP_SEND_COMPLETE) >= owed;
                }, 20000))
                return false;
        }
        return true;
    }

    // A library connection accepted through the listen manager and handed to m_other.
    bool AcceptedPair(uint32_t* client, uint32_t* accepted)
    {
        StartListenManager();
        const WBASE_NOTIFY listenTarget = m_listenSink.Target();
        uint16_t port = 0;
        const uint32_t listenId = ListenOnFreePort(&listenTarget, &port);
        *client = listenId ? m_tcp->CreateTcpSock(Loopback(), port, 3000, &m_target, nullptr) : 0;
        // The accepted side is announced with its first data.
        if (*client == 0 || m_tcp->Send(*client, "!", 1) != WNET_OK)
            return false;
        *accepted = 0;
        WaitUntil([&] {
            if (WNET_EVENT* e = m_listen->PopupMsg(listenId, 0))
                *accepted = TakeEvent(e).id;
            return *accepted != 0;
        });
        const WBASE_NOTIFY target = m_other.Target();
        return *accepted != 0 && m_tcp->SetSockNotify(*accepted, &target) == WNET_OK;
    }

    size_t m_refused = 0;
    NotifySink m_listenSink;
};

// Hundreds of small buffers wait behind a tiny kernel buffer; they leave in gathered writes
// that end inside buffers and span more buffers than one call takes.
TEST_F(TcpBulkTest, SmallQueuedMessagesLeaveInOrderWithOneCompletionPerRefusal)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    SetIntOpt(id, WNET_SOCKOPT_SNDBUF, 4096);
    const std::string data = Pattern(2 * 1024 * 1024 + 77, 5);

    std::string received;
    std::thread reader([&] {
        // Slow at first, so that the queue passes its limit before anything drains.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        received = RecvBytes(peer.Get(), data.size(), 30000);
    });
    EXPECT_TRUE(SendAllOf(id, data, 333));
    reader.join();
    EXPECT_GT(m_refused, 0u);
    ASSERT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data);
    // Exactly one completion per refused send.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(CountCode(Pump(id), WNET_EVENT_TCP_SEND_COMPLETE), m_refused);
}

// Two library sockets, messages of every size up to the largest: what one sends, the other
// receives whole and in order, however the reads cut it.
TEST_F(TcpBulkTest, LibraryToLibraryTransferKeepsEveryByte)
{
    uint32_t id = 0, accepted = 0;
    ASSERT_TRUE(AcceptedPair(&id, &accepted));

    const std::string data = Pattern(8 * 1024 * 1024, 9);
    std::string received;
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        WaitUntil(
            [&] {
                while (WNET_EVENT* e = m_tcp->PopupMsg(accepted, 0))
                {
                    const Event copy = TakeEvent(e);
                    EXPECT_EQ(copy.code, WNET_EVENT_TCP_RECV_DATA);
                    EXPECT_LE(copy.data.size(), WNET_NETWORK::CTcpSock::kRecvChunk);
                    received += copy.data;
                }
                return received.size() >= data.size() + 1;
            },
            30000);
        done = true;
    });
    size_t offset = 0;
    for (size_t size = 1; offset < data.size(); size = size * 7 % 65536 + 1)
    {
        const size_t n = std::min(size, data.size() - offset);
        if (!SendAllOf(id, data.substr(offset, n), n))
            break;
        offset += n;
    }
    receiver.join();
    ASSERT_TRUE(done);
    ASSERT_EQ(offset, data.size());
    ASSERT_EQ(received.size(), data.size() + 1);
    EXPECT_TRUE(received.compare(1, std::string::npos, data) == 0);
}
