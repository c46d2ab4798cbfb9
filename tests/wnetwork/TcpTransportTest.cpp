// TCP connections through the TCP manager on loopback, against plain blocking sockets.
#include "TcpTestFixture.h"

#include "wbase/WMemoryAllocator.h"
#include "wnetwork/globalconfig.h"

using namespace transporttest;

namespace {

// Merges a run of receive events into one code, since how the kernel splits a byte stream is not
// predictable. Other codes keep their repeats: CONNECTED, DATA, DATA, CLOSED becomes three codes,
// while CLOSED, CLOSED stays two, so a doubled close still fails a comparison.
std::vector<uint32_t> Codes(const std::vector<Event>& events)
{
    std::vector<uint32_t> codes;
    for (const Event& e : events)
        if (codes.empty() || codes.back() != e.code || e.code != WNET_EVENT_TCP_RECV_DATA)
            codes.push_back(e.code);
    return codes;
}

} // namespace

TEST_F(TcpTest, ConnectSendReceiveAndCloseArriveInOrder)
{
    uint16_t port = 0;
    Fd listener = Listener(&port);
    int tag = 0;
    // With a timeout of 0 the call returns an id before the outcome is known, and the outcome
    // follows as an event.
    const uint32_t id = m_tcp->CreateTcpSock(Loopback(), port, 0, &m_target, &tag);
    // TCP ids start at 256; anything lower is refused as a bad socket.
    ASSERT_GE(id, 256u);
    Fd peer = AcceptOne(listener.Get());
    ASSERT_TRUE(peer);
    ASSERT_TRUE(WaitCode(id, WNET_EVENT_TCP_CONNECTED));

    // Taken by value, because later calls to Pump can grow the vector and move its elements, and
    // the local port is compared again after the close.
    const Event connected = Pump(id).front();
    EXPECT_EQ(connected.code, WNET_EVENT_TCP_CONNECTED);
    EXPECT_EQ(connected.id, id);
    EXPECT_EQ(connected.remoteIP, Loopback());
    EXPECT_EQ(connected.remotePort, port);
    EXPECT_EQ(connected.localIP, Loopback());
    EXPECT_NE(connected.localPort, 0);
    EXPECT_EQ(connected.user, &tag);

    ASSERT_EQ(m_tcp->Send(id, "hello", 5), WNET_OK);
    EXPECT_EQ(RecvBytes(peer.Get(), 5), "hello");

    // More than one read can be expected to deliver, so the check joins the data of all receive
    // events instead of expecting a single one.
    const std::string reply = Pattern(100000);
    ASSERT_TRUE(SendAll(peer.Get(), reply));
    ASSERT_TRUE(WaitData(id, reply.size()));
    EXPECT_EQ(Joined(Pump(id), WNET_EVENT_TCP_RECV_DATA), reply);

    peer.Reset();
    ASSERT_TRUE(WaitCode(id, WNET_EVENT_TCP_CLOSED));
    // Leaves time for a stray second event to arrive before the exact sequence is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<uint32_t> expected = {WNET_EVENT_TCP_CONNECTED, WNET_EVENT_TCP_RECV_DATA,
                                            WNET_EVENT_TCP_CLOSED};
    EXPECT_EQ(Codes(Pump(id)), expected);
    EXPECT_EQ(m_sink.Count(WNET_EVENT_TCP_CONNECTED, id), 1u);
    EXPECT_EQ(m_sink.Count(WNET_EVENT_TCP_CLOSED, id), 1u);
    // Notifications mark the queue turning non-empty, not every event.
    EXPECT_LT(m_sink.Count(WNET_EVENT_TCP_RECV_DATA, id), CountCode(Pump(id), WNET_EVENT_TCP_RECV_DATA) + 1);

    const Event closed = Pump(id).back();
    EXPECT_EQ(closed.remotePort, port);
    EXPECT_EQ(closed.localPort, connected.localPort);
    // A closed connection keeps its slot until the owner calls CloseSock, so Send answers "not
    // connected" here. Only after the first CloseSock does the id count as empty, which makes the
    // second one fail.
    EXPECT_EQ(m_tcp->Send(id, "x", 1), WNET_ERR_NOT_CONNECTED);

    EXPECT_EQ(m_tcp->CloseSock(id), WNET_OK);
    EXPECT_EQ(m_tcp->CloseSock(id), WNET_ERR_FAILED);
    EXPECT_EQ(m_tcp->PopupMsg(id, 0), nullptr);
}

TEST_F(TcpTest, RefusedConnectIsReportedAsFailureNotAsConnected)
{
    // The probing listener is gone by the time the port is returned, so loopback answers the
    // connect with a refusal.
    const uint16_t port = UnusedPort();
    const uint32_t id = m_tcp->CreateTcpSock(Loopback(), port, 0, &m_target, nullptr);
    ASSERT_GE(id, 256u);
    ASSERT_TRUE(WaitCode(id, WNET_EVENT_TCP_CONNECT_FAILED));
    // The pause gives a wrong follow-up, such as a close event after the failure, time to show up
    // in the size check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<Event>& events = Pump(id);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].remotePort, port);
    // Without an id the sink counts notes of every socket.
    EXPECT_EQ(m_sink.Count(WNET_EVENT_TCP_CONNECTED), 0u);
    EXPECT_EQ(m_tcp->Send(id, "x", 1), WNET_ERR_NOT_CONNECTED);
    // After a failure reported by event the owner still holds the id and must close it, unlike a
    // failure inside a call with a timeout.
    EXPECT_EQ(m_tcp->CloseSock(id), WNET_OK);
}

TEST_F(TcpTest, RefusedConnectWithTimeOutAnswersZeroAndRecyclesTheSocket)
{
    const uint16_t port = UnusedPort();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_tcp->CreateTcpSock(Loopback(), port, 3000, &m_target, nullptr), 0u);
    // Well under the 3000 ms allowed, so the refusal itself ended the wait and not the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(m_tcp->GetActiveCount(), 0u);

    // The object went back to the end of the pool with its id; the next socket is a fresh one.
    uint16_t open = 0;
    Fd listener = Listener(&open);
    const uint32_t id = m_tcp->CreateTcpSock(Loopback(), open, 3000, &m_target, nullptr);
    // The refused attempt used 256, which now sits behind the unused ids, so the pool hands out
    // 257.
    EXPECT_EQ(id, 257u);
    EXPECT_EQ(m_tcp->GetActiveCount(), 1u);
    // Connected inside the call: no event follows.
    Fd peer = AcceptOne(listener.Get());
    EXPECT_EQ(m_tcp->Send(id, "ok", 2), WNET_OK);
    EXPECT_EQ(RecvBytes(peer.Get(), 2), "ok");
    // An event queued late by the worker would otherwise be missed by the check for emptiness.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Pump(id).empty());
}

TEST_F(TcpTest, ConnectTimesOutAgainstAStalledListener)
{
    StalledListener stalled;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_tcp->CreateTcpSock(Loopback(), stalled.Port(), 300, &m_target, nullptr), 0u);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound leaves 50 ms of slack below the 300 ms asked for; it proves that the call
    // waited instead of failing at once.
    EXPECT_GE(took, std::chrono::milliseconds(250));
    EXPECT_LT(took, std::chrono::seconds(2));
}

TEST_F(TcpTest, LargeTransferMeetsWouldBlockAndResumesAfterSendComplete)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    // A small kernel buffer, so that the library's own queue fills quickly.
    SetIntOpt(id, WNET_SOCKOPT_SNDBUF, 16384);

    // Must exceed the queue limit plus what the kernel buffers on both ends take, or the loop
    // below would finish without being refused.
    const std::string data = Pattern(3 * 1024 * 1024, 7);
    // Below the 65535 bytes that a single Send accepts.
    const size_t chunk = 60000;
    size_t offset = 0;
    uint32_t result = WNET_OK;
    while (offset < data.size())
    {
        const size_t n = std::min(chunk, data.size() - offset);
        result = m_tcp->Send(id, data.data() + offset, static_cast<uint32_t>(n));
        if (result != WNET_OK)
            break;
        // Advances only for accepted chunks. A refused chunk was not queued at all, so the same
        // bytes are offered again later.
        offset += n;
    }
    ASSERT_EQ(result, WNET_ERR_WOULD_BLOCK);
    // Refused only once the library's own queue has passed its limit.
    EXPECT_GT(offset, static_cast<size_t>(WNET_NETWORK::CTcpSock::kDefaultSendLimit));
    EXPECT_EQ(CountCode(Pump(id), WNET_EVENT_TCP_SEND_COMPLETE), 0u);

    std::string received;
    // Has to read while the main thread sends, since the queue can only drain if the peer takes
    // bytes. The string belongs to this thread until the join.
    std::thread reader([&] { received = RecvBytes(peer.Get(), data.size(), 20000); });
    // Starts at 1 for the refusal that ended the first loop.
    size_t blocks = 1;
    while (offset < data.size())
    {
        // Completions accumulate in the collected events, so the wait is for as many as there were
        // refusals. After the second refusal, for example, two completions must have been seen in
        // total.
        const size_t owed = blocks;
        ASSERT_TRUE(WaitEvents(id, [&](const std::vector<Event>& e) {
            return CountCode(e, WNET_EVENT_TCP_SEND_COMPLETE) >= owed;
        }));
        for (;;)
        {
            if (offset >= data.size())
                break;
            const size_t n = std::min(chunk, data.size() - offset);
            result = m_tcp->Send(id, data.data() + offset, static_cast<uint32_t>(n));
            if (result == WNET_ERR_WOULD_BLOCK)
            {
                // Another refusal means another completion is due; offset stays put and the outer
                // loop waits for it.
                ++blocks;
                break;
            }
            ASSERT_EQ(result, WNET_OK);
            offset += n;
        }
    }
    reader.join();
    ASSERT_EQ(received.size(), data.size());
    // Comparing inside EXPECT_TRUE keeps gtest from printing megabytes of bytes when the contents
    // differ.
    EXPECT_TRUE(received == data);
    // Exactly one completion per refused send.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(CountCode(Pump(id), WNET_EVENT_TCP_SEND_COMPLETE), blocks);
}

TEST_F(TcpTest, MessageCutShortByAFailedAllocationEndsTheConnection)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    // With little room in the kernel, a 60000-byte message is soon taken only in part, which is
    // the case this test needs.
    SetIntOpt(id, WNET_SOCKOPT_SNDBUF, 16384);
    // No buffer above 256 bytes: the rest of a message the kernel takes only in part cannot be
    // queued. Kept for the process, since buffers it handed out may outlive the test.
    static auto* small = [] {
        auto* memory = new WBASELIB::WMemoryAllocator();
        memory->Init(256, 256, 10);
        return memory;
    }();
    WNET_NETWORK::CGlobalConfig::SetMemoryAllocatorForTesting(small);
    const std::string message = Pattern(60000, 5);
    size_t whole = 0;
    uint32_t result = WNET_OK;
    // The cap ends the loop if the expected error never comes.
    while (result == WNET_OK && whole < 1000)
    {
        result = m_tcp->Send(id, message.data(), static_cast<uint32_t>(message.size()));
        // Counts accepted messages only: the comparison adds 1 for WNET_OK and 0 for the error.
        whole += result == WNET_OK;
    }
    // Restored before the first assertion that follows, so that a failing check cannot leave the
    // small allocator in place for later tests.
    WNET_NETWORK::CGlobalConfig::SetMemoryAllocatorForTesting(nullptr);
    // Reporting the message as unsent while its head is on the wire would have the caller send
    // that head twice; the connection ends instead.
    ASSERT_EQ(result, WNET_ERR_SOCKET);
    // Asks for more than was sent, so reading goes on until the connection ends and everything on
    // the wire is collected.
    const std::string received = RecvBytes(peer.Get(), 1000 * message.size(), 10000);
    // Both bounds are strict, because the last message must have been cut in the middle. With two
    // accepted messages the peer must hold between 120001 and 179999 bytes.
    ASSERT_GT(received.size(), whole * message.size());
    ASSERT_LT(received.size(), (whole + 1) * message.size());
    // Each message has the same content, so every 60000-byte step is compared with it from the
    // start; the last step compares only the part that arrived.
    for (size_t at = 0; at < received.size(); at += message.size())
        ASSERT_EQ(received.compare(at, message.size(), message, 0, std::min(message.size(), received.size() - at)), 0);
    EXPECT_TRUE(WaitCode(id, WNET_EVENT_TCP_CLOSED));
}

TEST_F(TcpTest, SendChecksItsArguments)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    const std::string max = Pattern(65535);
    EXPECT_EQ(m_tcp->Send(id, max.data(), 65535), WNET_OK);
    const std::string over = Pattern(65536);
    EXPECT_EQ(m_tcp->Send(id, over.data(), 65536), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(m_tcp->Send(id, nullptr, 10), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(m_tcp->Send(id, "x", 0), WNET_ERR_INVALID_ARG);
    // Just the accepted message arrives; the refused calls must not put bytes on the wire ahead of
    // it.
    EXPECT_EQ(RecvBytes(peer.Get(), 65535), max);
    // An id inside the range without a socket gives a different error from an id outside it. The
    // last valid id is 255 + MaxSockets().
    EXPECT_EQ(m_tcp->Send(id + 1, "x", 1), WNET_ERR_FAILED);  // empty slot
    EXPECT_EQ(m_tcp->Send(255, "x", 1), WNET_ERR_BAD_SOCK);   // below the TCP range
    EXPECT_EQ(m_tcp->Send(256 + MaxSockets(), "x", 1), WNET_ERR_BAD_SOCK);
}

TEST_F(TcpTest, SendWhileConnectPendsAnswersNotConnected)
{
    StalledListener stalled;
    const uint32_t id = m_tcp->CreateTcpSock(Loopback(), stalled.Port(), 0, &m_target, nullptr);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(m_tcp->Send(id, "x", 1), WNET_ERR_NOT_CONNECTED);
    // Neither the pending connect nor the refused Send queues an event.
    EXPECT_TRUE(Pump(id).empty());
}

TEST_F(TcpTest, SocketOptions)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    // The capture begins with this call, so it has to come before the option calls whose log lines
    // are counted below.
    NetLogCapture& log = Log();

    EXPECT_EQ(GetIntOpt(id, WNET_SOCKOPT_SENDQUEUE_LIMIT), 0x40000);
    EXPECT_EQ(GetIntOpt(id, WNET_SOCKOPT_TIMEOUT), 900000);
    SetIntOpt(id, WNET_SOCKOPT_TIMEOUT, 5000);
    EXPECT_EQ(GetIntOpt(id, WNET_SOCKOPT_TIMEOUT), 5000);

    // A length of 2 is too small for an int: the call fails but writes the needed size, 4, back
    // through the pointer.
    int value = 0, length = 2;
    EXPECT_EQ(m_tcp->GetSockOpt(id, WNET_SOCKOPT_SENDQUEUE_LIMIT, &value, &length), WNET_ERR_FAILED);
    EXPECT_EQ(length, 4);
    length = 4;
    EXPECT_EQ(m_tcp->SetSockOpt(id, WNET_SOCKOPT_SENDQUEUE_LIMIT, nullptr, &length), WNET_ERR_FAILED);
    EXPECT_EQ(m_tcp->SetSockOpt(id, WNET_SOCKOPT_SENDQUEUE_LIMIT, &value, nullptr), WNET_ERR_FAILED);

    for (uint32_t option : {0x2003u, 0x2004u, 0x2005u, 0x2006u, 0x1FFFu, 0x2009u})
    {
        // The length is both input and output, so it is set again for every round.
        length = 4;
        EXPECT_EQ(m_tcp->SetSockOpt(id, option, &value, &length), WNET_ERR_NOT_SUPPORTED) << option;
        EXPECT_EQ(m_tcp->GetSockOpt(id, option, &value, &length), WNET_ERR_NOT_SUPPORTED) << option;
    }
    length = 4;
    EXPECT_EQ(m_tcp->SetSockOpt(id, WNET_SOCKOPT_RECV_BUFSIZE, &value, &length), WNET_ERR_NOT_SUPPORTED);
    EXPECT_EQ(m_tcp->GetSockOpt(id, WNET_SOCKOPT_RECV_BUFSIZE, &value, &length), WNET_ERR_NOT_SUPPORTED);
    // One line comes from the set and one from the get. They are written on the logger's own
    // thread, hence the wait.
    ASSERT_TRUE(WaitUntil([&] { return log.Occurrences("not support recv bufsize.") == 2; }));

    // The system options go to the descriptor; the kernel reports its own rounding.
    SetIntOpt(id, WNET_SOCKOPT_RCVBUF, 65536);
    int rcvbuf = 0;
    length = sizeof(rcvbuf);
    EXPECT_EQ(m_tcp->GetSockOpt(id, WNET_SOCKOPT_RCVBUF, &rcvbuf, &length), WNET_OK);
    EXPECT_EQ(length, 4);
    // Only a lower bound, since Linux doubles the requested size and reports the doubled value.
    EXPECT_GE(rcvbuf, 65536);
    EXPECT_EQ(m_tcp->GetSockOpt(id, WNET_SOCKOPT_SNDBUF, &rcvbuf, nullptr), WNET_ERR_FAILED);
}

TEST_F(TcpTest, SendQueueLimitZeroBlocksAsSoonAsAnythingIsQueued)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    SetIntOpt(id, WNET_SOCKOPT_SNDBUF, 4096);
    SetIntOpt(id, WNET_SOCKOPT_SENDQUEUE_LIMIT, 0);
    const std::string chunk = Pattern(65535);
    // The kernel takes a little; the first send that leaves bytes behind is still accepted,
    // and the very next one is refused.
    int accepted = 0;
    uint32_t result = WNET_OK;
    // The result is stored before the count is checked, so accepted holds successful sends only
    // and result holds the refusal.
    while ((result = m_tcp->Send(id, chunk.data(), 65535)) == WNET_OK && accepted < 1000)
        ++accepted;
    EXPECT_EQ(result, WNET_ERR_WOULD_BLOCK);
    EXPECT_LT(accepted, 40);
    // What counts is the amount already queued and not the size of the new message, so even one
    // byte is refused.
    EXPECT_EQ(m_tcp->Send(id, "x", 1), WNET_ERR_WOULD_BLOCK);
}

TEST_F(TcpTest, PausedSocketQueuesNothingAndResumesWithEverything)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    // Drops the connected event, so that the check for emptiness below sees only what arrives
    // during the pause.
    Pump(id).clear();
    ASSERT_EQ(m_tcp->PauseRecv(id, true), WNET_OK);
    const std::string data = Pattern(300000, 3);
    // Runs on its own thread because a blocking send can stall once the kernel buffers are full
    // and the library reads nothing.
    std::thread writer([&] { SendAll(peer.Get(), data); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Pump(id).empty());
    ASSERT_EQ(m_tcp->PauseRecv(id, false), WNET_OK);
    ASSERT_TRUE(WaitData(id, data.size()));
    writer.join();
    EXPECT_TRUE(Joined(Pump(id), WNET_EVENT_TCP_RECV_DATA) == data);
    EXPECT_EQ(m_tcp->PauseRecv(9999, true), WNET_ERR_BAD_SOCK);
}

TEST_F(TcpTest, FullEventQueueHoldsBytesBackInsteadOfDroppingThem)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    Pump(id).clear();
    // Far more than 1000 receive events' worth while the owner takes nothing.
    const std::string data = Pattern(16 * 1024 * 1024, 11);
    std::thread writer([&] { SendAll(peer.Get(), data); });
    // Nothing is popped during this time, so the queue can fill up before the owner starts to take
    // events.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::string received;
    const bool complete = WaitUntil(
        [&] {
            // Each pass empties the queue, which lets the worker read on; the condition is tried
            // again until all bytes are in or 20 seconds have passed.
            while (WNET_EVENT* e = m_tcp->PopupMsg(id, 0))
            {
                const Event copy = TakeEvent(e);
                EXPECT_EQ(copy.code, WNET_EVENT_TCP_RECV_DATA);
                received += copy.data;
            }
            return received.size() >= data.size();
        },
        20000);
    writer.join();
    ASSERT_TRUE(complete) << received.size();
    EXPECT_TRUE(received == data);
}

// Writing waits while the owner leaves most of the event queue untaken. Bytes sent meanwhile
// wait in the queue without keeping the worker awake (a writable socket it may not write to
// would end every wait at once), and leave once the owner takes its events.
TEST_F(TcpTest, BytesHeldBackByUntakenEventsWaitWithoutBusyingTheWorker)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    Pump(id).clear();
    // Small writes, each sent once the one before is read: each is an event of its own, up to
    // the count at which writing waits.
    std::string flood;
    for (int i = 0; m_tcp->CountUntakenEvents(id) < WNET_NETWORK::CTcpSock::kCongestedEvents; ++i)
    {
        const uint32_t before = m_tcp->CountUntakenEvents(id);
        const std::string piece = Pattern(100, 20 + i);
        ASSERT_TRUE(SendAll(peer.Get(), piece));
        flood += piece;
        // Waiting for the count to grow keeps two pieces from being read together as one event,
        // which would leave the loop's progress to chance.
        ASSERT_TRUE(WaitUntil([&] { return m_tcp->CountUntakenEvents(id) > before; })) << i;
    }
    // Ids are dealt to worker threads in blocks of kSocksPerThread, so the distance from the first
    // TCP id divided by the block size is the thread index; the first block belongs to thread 0.
    const WBASELIB::WPollWaiter& waiter =
        m_tcp->GetWorkThread((id - WNET_TCP_ID_BASE) / WNET_NETWORK::CSockWorkThread::kSocksPerThread)->Waiter();
    // The pass count is only meaningful once the worker has handled the flood and is at rest.
    ASSERT_TRUE(WaitUntil([&] { return waiter.IsWaiting(); }));
    ASSERT_GE(m_tcp->CountUntakenEvents(id), WNET_NETWORK::CTcpSock::kCongestedEvents) << "the owner's events pile up";

    const std::string reply = Pattern(3000, 13);
    // The bytes are accepted although writing is on hold; they stay in the socket's queue.
    ASSERT_EQ(m_tcp->Send(id, reply.data(), static_cast<uint32_t>(reply.size())), WNET_OK);
    const uint64_t passes = waiter.GetPassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A worker woken by a writable socket would pass its loop far more often in 200 ms. The margin
    // allows for a few unrelated wakeups.
    EXPECT_LT(waiter.GetPassCount() - passes, 20u);

    std::string received;
    std::string replied;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Taking events lowers the untaken count, and that is what lets the held reply go out.
            while (WNET_EVENT* e = m_tcp->PopupMsg(id, 0))
                received += TakeEvent(e).data;
            // Asks for the missing part only and waits just 20 ms, so that popping continues
            // between reads.
            if (replied.size() < reply.size())
                replied += RecvBytes(peer.Get(), reply.size() - replied.size(), 20);
            return received.size() >= flood.size() && replied.size() >= reply.size();
        },
        20000)) << received.size() << " of " << flood.size() << ", " << replied.size() << " of " << reply.size();
    EXPECT_TRUE(received == flood);
    EXPECT_TRUE(replied == reply);
}

TEST_F(TcpTest, SetSockNotifyAnnouncesEventsAlreadyQueued)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    Pump(id).clear();
    ASSERT_TRUE(SendAll(peer.Get(), "abc"));
    // Makes sure the event is queued, and announced to the first sink, before the target changes.
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(WNET_EVENT_TCP_RECV_DATA, id) > 0; }));

    NotifySink& second = m_other;
    const WBASE_NOTIFY target = second.Target();
    ASSERT_EQ(m_tcp->SetSockNotify(id, &target), WNET_OK);
    // Checked without waiting: the new target must have been told by the time SetSockNotify
    // returns.
    ASSERT_EQ(second.Notes().size(), 1u);
    EXPECT_EQ(second.Notes()[0].code, WNET_EVENT_TCP_RECV_DATA);
    EXPECT_EQ(second.Notes()[0].id, id);
    EXPECT_EQ(m_tcp->SetSockNotify(id, nullptr), WNET_ERR_INVALID_ARG);
}

TEST_F(TcpTest, UndeliveredDataNotificationIsRepeatedOnTheNextData)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    // The sink records a note even when it refuses it, so the refused announcement can still be
    // counted.
    m_sink.SetAccept(false);
    m_sink.Clear();
    ASSERT_TRUE(SendAll(peer.Get(), "one"));
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(WNET_EVENT_TCP_RECV_DATA, id) == 1; }));
    m_sink.SetAccept(true);
    // Gives the worker time to register the refusal before the next data arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(SendAll(peer.Get(), "two"));
    // The queue already held an event, yet the owner is told again.
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(WNET_EVENT_TCP_RECV_DATA, id) == 2; }));
    // Delivered now: further data behind the queued events is not announced again.
    ASSERT_TRUE(SendAll(peer.Get(), "three"));
    // A wrong third announcement would need a moment to appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_sink.Count(WNET_EVENT_TCP_RECV_DATA, id), 2u);
    // "one", "two" and "three" make 3 + 3 + 5 = 11 bytes.
    ASSERT_TRUE(WaitData(id, 11));
    EXPECT_EQ(Joined(Pump(id), WNET_EVENT_TCP_RECV_DATA), "onetwothree");
}

TEST_F(TcpTest, UserPointerIsTheOneCurrentWhenTheEventIsTaken)
{
    int first = 0, second = 0;
    Fd peer;
    const uint32_t id = ConnectPair(&peer, &first);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Pump(id).back().user, &first);
    ASSERT_TRUE(SendAll(peer.Get(), "data"));
    // The event must be queued while the first pointer is still set; otherwise the test could not
    // tell the time of queuing from the time of taking.
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(WNET_EVENT_TCP_RECV_DATA, id) > 0; }));
    ASSERT_EQ(m_tcp->SetSockUserData(id, &second), WNET_OK);
    ASSERT_TRUE(WaitData(id, 4));
    EXPECT_EQ(Pump(id).back().user, &second);
}
