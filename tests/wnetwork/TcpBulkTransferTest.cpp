// Bulk transfers through the TCP socket's send queue and receive path: many small queued
// messages leaving in gathered writes, and transfers between two library sockets.
#include "TcpTestFixture.h"
#include "wnetwork/tcp/sockworkthread.h"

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

    // An owner that holds the worker in its callback on the first data of `sock` until
    // released. Fixture members, so that they outlive the manager that may call them.
    struct Hold
    {
        std::atomic<uint32_t> sock{0};
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};

        static bool Proc(uint32_t, void* code, uint64_t id, uint32_t, void* user)
        {
            auto* self = static_cast<Hold*>(user);
            if (reinterpret_cast<uintptr_t>(code) == WNET_EVENT_TCP_RECV_DATA && id == self->sock.load() &&
                !self->entered.exchange(true))
                while (!self->release.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        }
    };

    // A connection whose data holds its worker in the callback (Hold), and its peer; 0 when
    // it could not be made.
    uint32_t ConnectHeld(Hold& hold, Fd* peer)
    {
        WBASE_NOTIFY target = {};
        target.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        target.pfnNotify = &Hold::Proc;
        target.nMsgID = 201;
        target.pUserData = &hold;
        uint16_t port = 0;
        Fd listener = Listener(&port);
        const uint32_t id = m_tcp->CreateTcpSock(Loopback(), port, 3000, &target, nullptr);
        if (id != 0)
        {
            hold.sock.store(id);
            *peer = AcceptOne(listener.Get());
        }
        return id;
    }

    // A connection (returned, its peer in *peer) whose worker is held in a pass by another
    // connection's callback (Hold, its peer in *heldPeer); 0 when the two could not be made on
    // one worker or the worker was not held.
    uint32_t ConnectBesideHeld(Hold& hold, Fd* heldPeer, Fd* peer)
    {
        const uint32_t heldId = ConnectHeld(hold, heldPeer);
        const uint32_t id = heldId ? ConnectPair(peer) : 0;
        constexpr uint32_t kPerWorker = WNET_NETWORK::CSockWorkThread::kSocksPerThread;
        if (id == 0 || !*heldPeer || !*peer ||
            (id - WNET_TCP_ID_BASE) / kPerWorker != (heldId - WNET_TCP_ID_BASE) / kPerWorker)
            return 0;
        if (!SendAll(heldPeer->Get(), "?") || !WaitUntil([&] { return hold.entered.load(); }))
            return 0;
        return id;
    }
    const WBASELIB::WPollWaiter& WaiterOf(uint32_t id)
    {
        return m_tcp->GetWorkThread((id - WNET_TCP_ID_BASE) / WNET_NETWORK::CSockWorkThread::kSocksPerThread)->Waiter();
    }

    void TearDown() override
    {
        // A test that stopped early must not leave the worker held while the manager stops.
        for (Hold& hold : m_holds)
            hold.release.store(true);
        TcpTest::TearDown();
    }

    size_t m_refused = 0;
    NotifySink m_listenSink;
    Hold m_holds[3];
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

// Gathered sends larger than the kernel's buffer: each call's pieces are written where they lie
// until the socket takes no more, and only the rest is queued. Whatever the cut between written
// and queued bytes (inside a piece, at a piece's end, inside a later call), the peer reads every
// call's bytes whole and in order.
TEST_F(TcpBulkTest, GatheredSendsLargerThanTheSocketBufferArriveWholeAndInOrder)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    SetIntOpt(id, WNET_SOCKOPT_SNDBUF, 4096);
    const std::string data = Pattern(3 * 1024 * 1024 + 5, 11);

    std::string received;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        received = RecvBytes(peer.Get(), data.size(), 30000);
    });
    // Calls of up to the largest a gathered send takes, cut into pieces of uneven sizes.
    size_t offset = 0;
    size_t turn = 0;
    bool ok = true;
    while (ok && offset < data.size())
    {
        const size_t total = std::min<size_t>(WNET_MAX_PIECES_LENGTH - turn % 3 * 4099, data.size() - offset);
        std::vector<WNET_PIECE> pieces;
        for (size_t at = 0, cut = 1 + turn % 7; at < total; cut = cut * 5 % 40000 + 1)
        {
            const size_t n = std::min(cut, total - at);
            pieces.push_back({data.data() + offset + at, static_cast<uint32_t>(n)});
            at += n;
            if (pieces.size() == WNET_MAX_PIECES - 1 && at < total)
            {
                pieces.push_back({data.data() + offset + at, static_cast<uint32_t>(total - at)});
                at = total;
            }
        }
        const uint32_t result = m_tcp->SendPieces(id, pieces.data(), static_cast<uint32_t>(pieces.size()));
        if (result == WNET_OK)
        {
            offset += total;
            ++turn;
            continue;
        }
        ok = result == WNET_ERR_WOULD_BLOCK;
        const size_t owed = ++m_refused;
        ok = ok && WaitEvents(id, [&](const std::vector<Event>& e) {
                 return CountCode(e, WNET_EVENT_TCP_SEND_COMPLETE) >= owed;
             }, 20000);
    }
    reader.join();
    EXPECT_TRUE(ok);
    EXPECT_GT(m_refused, 0u);
    ASSERT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data);
}

// A gathered send is checked whole before a byte leaves.
TEST_F(TcpBulkTest, GatheredSendRefusesBadPiecesAndOversizedCalls)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    const std::string big(WNET_MAX_PIECES_LENGTH, 'x');
    const WNET_PIECE over[] = {{big.data(), static_cast<uint32_t>(big.size())}, {"y", 1}};
    const WNET_PIECE empty[] = {{"a", 1}, {"b", 0}};
    const WNET_PIECE null[] = {{"a", 1}, {nullptr, 4}};
    std::vector<WNET_PIECE> many(WNET_MAX_PIECES + 1, WNET_PIECE{"z", 1});
    EXPECT_EQ(m_tcp->SendPieces(id, over, 2), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(m_tcp->SendPieces(id, empty, 2), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(m_tcp->SendPieces(id, null, 2), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(m_tcp->SendPieces(id, many.data(), static_cast<uint32_t>(many.size())), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(m_tcp->SendPieces(id, nullptr, 1), WNET_ERR_INVALID_ARG);
    const WNET_PIECE fine[] = {{"ab", 2}, {"cd", 2}};
    EXPECT_EQ(m_tcp->SendPieces(id, fine, 2), WNET_OK);
    EXPECT_EQ(RecvBytes(peer.Get(), 4, 5000), "abcd");
}

// An owner told of a connection may answer and close it before the hand-over (a refused
// session request): the answer, sent from the listen thread while the connection's worker is in
// a pass and so left for the worker, still reaches the peer before the close.
TEST_F(TcpBulkTest, AnAnswerToAConnectionBeingAcceptedLeavesBeforeItsClose)
{
    StartListenManager();
    Hold& hold = m_holds[0];
    Fd heldPeer;
    const uint32_t heldId = ConnectHeld(hold, &heldPeer);
    ASSERT_NE(heldId, 0u);
    ASSERT_TRUE(heldPeer);

    struct Owner
    {
        WNET_NETWORK::CEventTcpManager* tcp = nullptr;
        WNET_NETWORK::CListenManager* listen = nullptr;
        Hold* hold = nullptr;
        int heldPeer = -1;
        uint32_t listenId = 0;
        std::atomic<uint32_t> sock{0};
        std::atomic<bool> done{false};

        static bool Proc(uint32_t, void* code, uint64_t, uint32_t, void* user)
        {
            auto* self = static_cast<Owner*>(user);
            if (reinterpret_cast<uintptr_t>(code) != WNET_EVENT_TCP_ACCEPTED || self->done.load())
                return true;
            WNET_EVENT* event = self->listen->PopupMsg(self->listenId, 0);
            if (!event)
                return true;
            const uint32_t id = TakeEvent(event).id;
            self->sock.store(id);
            // The worker is put in a pass (held in the other socket's callback) before the
            // answer, which is then left for it.
            SendAll(self->heldPeer, "?");
            while (!self->hold->entered.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            self->tcp->Send(id, "refused", 7);
            self->hold->release.store(true);
            self->tcp->CloseSock(id);
            self->done.store(true);
            return true;
        }
    } owner;
    owner.tcp = m_tcp.get();
    owner.listen = m_listen.get();
    owner.hold = &hold;
    owner.heldPeer = heldPeer.Get();
    WBASE_NOTIFY target = {};
    target.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    target.pfnNotify = &Owner::Proc;
    target.pUserData = &owner;
    uint16_t port = 0;
    owner.listenId = ListenOnFreePort(&target, &port);
    ASSERT_NE(owner.listenId, 0u);

    Fd client = ConnectTo(port);
    ASSERT_TRUE(SendAll(client.Get(), "request"));
    ASSERT_TRUE(WaitUntil([&] { return owner.done.load(); }));
    constexpr uint32_t kPerWorker = WNET_NETWORK::CSockWorkThread::kSocksPerThread;
    ASSERT_EQ((owner.sock.load() - WNET_TCP_ID_BASE) / kPerWorker, (heldId - WNET_TCP_ID_BASE) / kPerWorker)
        << "the two connections must share a worker";
    EXPECT_EQ(RecvBytes(client.Get(), 7), "refused");
    EXPECT_TRUE(PeerClosed(client.Get()));
    m_tcp->CloseSock(heldId);
}

// Small messages sent on another thread while the worker is in a pass (held here in another
// connection's callback) wait for the worker, to leave together. They leave with nothing sent
// behind them, keep their order with what is sent after them, and a close while they still wait
// for the worker writes them before it closes.
TEST_F(TcpBulkTest, SmallMessagesSentWhileTheWorkerIsBusyLeaveInOrderAndBeforeAClose)
{
    enum class Behind
    {
        Nothing,
        MoreSent,
        Closed,
    };
    for (const Behind behind : {Behind::Nothing, Behind::MoreSent, Behind::Closed})
    {
        SCOPED_TRACE(static_cast<int>(behind));
        Hold& hold = m_holds[static_cast<int>(behind)];
        Fd heldPeer, peer;
        const uint32_t id = ConnectBesideHeld(hold, &heldPeer, &peer);
        ASSERT_NE(id, 0u);

        std::string expected;
        for (uint32_t i = 0; i < 40; ++i)
        {
            const std::string message = Pattern(200 + i * 37, i + 1);
            EXPECT_EQ(m_tcp->Send(id, message.data(), static_cast<uint32_t>(message.size())), WNET_OK);
            expected += message;
        }
        pollfd readable = {peer.Get(), POLLIN, 0};
        EXPECT_EQ(poll(&readable, 1, 50), 0) << "sent while the worker could not write them";
        // The close comes while the worker still cannot write: only the close can.
        if (behind == Behind::Closed)
            m_tcp->CloseSock(id);
        hold.release.store(true);
        if (behind == Behind::MoreSent)
        {
            const std::string tail = Pattern(5000, 99);
            EXPECT_EQ(m_tcp->Send(id, tail.data(), static_cast<uint32_t>(tail.size())), WNET_OK);
            expected += tail;
        }
        const std::string received = RecvBytes(peer.Get(), expected.size());
        ASSERT_EQ(received.size(), expected.size());
        EXPECT_TRUE(received == expected);
        if (behind == Behind::Closed)
            EXPECT_TRUE(PeerClosed(peer.Get()));
        else
            m_tcp->CloseSock(id);
        m_tcp->CloseSock(hold.sock.load());
    }
}

// Small messages wait for the worker; meanwhile the owner leaves so many events untaken that
// writing waits for it. A close then writes them all the same: no event the owner could take
// would ever be delivered again.
TEST_F(TcpBulkTest, WaitingMessagesLeaveWithACloseWhileTheOwnerLeavesEventsUntaken)
{
    Hold& hold = m_holds[0];
    Fd heldPeer, peer;
    constexpr uint32_t kCongested = WNET_NETWORK::CTcpSock::kCongestedEvents;
    const uint32_t heldId = ConnectHeld(hold, &heldPeer);
    ASSERT_NE(heldId, 0u);
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    ASSERT_EQ((id - WNET_TCP_ID_BASE) / WNET_NETWORK::CSockWorkThread::kSocksPerThread,
              (heldId - WNET_TCP_ID_BASE) / WNET_NETWORK::CSockWorkThread::kSocksPerThread);
    Pump(id).clear();
    // One event short of the count at which writing waits, each read an event of its own.
    for (int i = 0; m_tcp->CountUntakenEvents(id) + 1 < kCongested; ++i)
    {
        const uint32_t before = m_tcp->CountUntakenEvents(id);
        ASSERT_TRUE(SendAll(peer.Get(), Pattern(10, i)));
        ASSERT_TRUE(WaitUntil([&] { return m_tcp->CountUntakenEvents(id) > before; })) << i;
    }
    ASSERT_TRUE(SendAll(heldPeer.Get(), "?"));
    ASSERT_TRUE(WaitUntil([&] { return hold.entered.load(); }));
    std::string expected;
    for (uint32_t i = 0; i < 20; ++i)
    {
        const std::string message = Pattern(300 + i, i + 7);
        ASSERT_EQ(m_tcp->Send(id, message.data(), static_cast<uint32_t>(message.size())), WNET_OK);
        expected += message;
    }
    // The read that makes the events too many comes before the worker may write them.
    ASSERT_TRUE(SendAll(peer.Get(), "!"));
    hold.release.store(true);
    ASSERT_TRUE(WaitUntil([&] { return m_tcp->CountUntakenEvents(id) >= kCongested && WaiterOf(id).IsWaiting(); }));
    char byte = 0;
    ASSERT_EQ(recv(peer.Get(), &byte, 1, MSG_DONTWAIT | MSG_PEEK), -1) << "the messages must still wait";

    m_tcp->CloseSock(id);
    const std::string received = RecvBytes(peer.Get(), expected.size());
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    EXPECT_TRUE(PeerClosed(peer.Get()));
    m_tcp->CloseSock(heldId);
}
