// Network threads with nothing due sleep without a time-out. What wakes them is the change
// itself: a socket added from another thread, a send that queues bytes.
#include "TcpTestFixture.h"

#include "wnetwork/tcp/sockworkthread.h"

#include <atomic>
#include <thread>

using namespace transporttest;

namespace {

class IdleWaitTest : public TcpTest
{
protected:
    // The first worker asleep in poll() with nothing due.
    static bool AsleepWithoutTimeout(const WNET_NETWORK::CSockWorkThread& worker)
    {
        return worker.Waiter().IsWaiting() && worker.Waiter().GetWaitMs() == -1;
    }
};

// A worker asleep with nothing to wait for but its idle socket takes a socket that another
// thread adds, on the wake-up the addition signals: its wait had no time-out to end it.
TEST_F(IdleWaitTest, WorkerAsleepWithoutTimeoutServesASocketAddedFromAnotherThread)
{
    Fd firstPeer;
    const uint32_t first = ConnectPair(&firstPeer);
    ASSERT_NE(first, 0u);
    WNET_NETWORK::CSockWorkThread* worker = m_tcp->GetWorkThread(0);
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return AsleepWithoutTimeout(*worker); })) << "an idle worker waits without a time-out";
    const uint64_t wakes = worker->Waiter().GetWakeCount();

    uint16_t port = 0;
    Fd listener = Listener(&port);
    std::atomic<uint32_t> second{0};
    std::thread([&] { second = m_tcp->CreateTcpSock(Loopback(), port, 0, &m_target, nullptr); }).join();
    ASSERT_NE(second.load(), 0u);
    Fd secondPeer = AcceptOne(listener.Get());
    ASSERT_TRUE(secondPeer);
    EXPECT_TRUE(WaitCode(second, WNET_EVENT_TCP_CONNECTED));
    EXPECT_GT(worker->Waiter().GetWakeCount(), wakes) << "the addition woke the worker";

    // Its data is read the same way: the worker went back to sleep without a time-out.
    ASSERT_TRUE(WaitUntil([&] { return AsleepWithoutTimeout(*worker); }));
    ASSERT_TRUE(SendAll(secondPeer.Get(), "ping"));
    EXPECT_TRUE(WaitData(second, 4));
    m_tcp->CloseSock(first);
    m_tcp->CloseSock(second);
}

// Bytes a send leaves queued are written once the kernel takes them again: the worker, asleep
// without waiting for writability, is told that it must now.
TEST_F(IdleWaitTest, SendThatQueuesBytesWakesTheWorkerToWriteThem)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    WNET_NETWORK::CSockWorkThread* worker = m_tcp->GetWorkThread(0);
    ASSERT_TRUE(WaitUntil([&] { return AsleepWithoutTimeout(*worker); }));
    // Small kernel buffers, so that the sends leave most of their bytes queued, all of them
    // sent before the peer reads anything.
    int small = 16384;
    setsockopt(peer.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    SetIntOpt(id, WNET_SOCKOPT_SNDBUF, small);
    const std::string payload = Pattern(200 * 1024);
    for (size_t at = 0; at < payload.size(); at += 50 * 1024)
        ASSERT_EQ(m_tcp->Send(id, payload.data() + at, 50 * 1024), WNET_OK);
    EXPECT_EQ(RecvBytes(peer.Get(), payload.size(), 20000), payload);
    m_tcp->CloseSock(id);
}

} // namespace
