// The ICMP echo prober: request layout, reply handling, waiting clients, and a real ping of
// 127.0.0.1 (raw ICMP sockets need CAP_NET_RAW, which root has).
#include "TransportTestUtil.h"

#include "wnetwork/ping.h"

#include <sys/wait.h>

using namespace transporttest;
using WNET_NETWORK::CPing;

namespace {

// An echo reply as the raw socket delivers it: a 20-byte IP header, then the ICMP message.
std::string Reply(uint8_t type, uint16_t identifier, uint32_t sendTick, size_t icmpLength = 44)
{
    // The zero fill leaves code, checksum and sequence at 0. The tests expect such a reply to be
    // accepted, so a reply counts by its type, identifier and length here, not by a valid
    // checksum.
    std::string datagram(20 + icmpLength, '\0');
    // Version 4 and a header length of 5 words, 5 * 4 = 20 bytes, which puts the ICMP message at
    // offset 20.
    datagram[0] = 0x45;
    auto* icmp = reinterpret_cast<uint8_t*>(&datagram[20]);
    icmp[0] = type;
    // A field is written only if it fits whole. With icmpLength 10 the identifier (bytes 4 and 5)
    // is present but the tick (bytes 8 to 11) is not, and nothing is written past the string.
    if (icmpLength >= 6)
        std::memcpy(icmp + 4, &identifier, 2);
    if (icmpLength >= 12)
        std::memcpy(icmp + 8, &sendTick, 4);
    return datagram;
}

// The low 16 bits of the process id, the value the pinger must find in a reply to take it as its
// own. A process id of 70000 gives 4464.
uint16_t OwnIdentifier() { return static_cast<uint16_t>(getpid() & 0xFFFF); }

} // namespace

TEST(PingPacketTest, EchoRequestLayoutAndChecksum)
{
    uint8_t request[CPing::kRequestSize];
    CPing::BuildRequest(request, 0x1234, 2, 0xA1B2C3D4u);
    EXPECT_EQ(request[0], 8);
    EXPECT_EQ(request[1], 0);
    uint16_t identifier, sequence;
    uint32_t tick;
    // The fields are copied out in host byte order, with no ntohs, and must equal the arguments as
    // passed. The identifier only has to come back unchanged in the echo, so its byte order on the
    // wire does not matter.
    std::memcpy(&identifier, request + 4, 2);
    std::memcpy(&sequence, request + 6, 2);
    std::memcpy(&tick, request + 8, 4);
    EXPECT_EQ(identifier, 0x1234);
    EXPECT_EQ(sequence, 2);
    EXPECT_EQ(tick, 0xA1B2C3D4u);
    for (size_t i = 12; i < CPing::kRequestSize; ++i)
        ASSERT_EQ(request[i], 0x45) << i;
    // A correct Internet checksum makes the whole message sum to zero.
    EXPECT_EQ(CPing::Checksum(request, sizeof(request)), 0);
    // RFC 1071's example words 0001 f203 f4f5 f6f7 sum to ddf2 (big-endian reading).
    const uint8_t example[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    const uint16_t sum = CPing::Checksum(example, sizeof(example));
    // A little-endian host loads the words byte-swapped, so the sum ddf2 appears as f2dd and
    // Checksum returns its complement, 0d22. The cast is needed because ~ promotes to int and
    // would set the upper 16 bits.
    EXPECT_EQ(static_cast<uint16_t>(~sum), 0xf2ddu) << std::hex << sum;
}

class PingTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        if (!m_ping.Start())
            GTEST_SKIP() << "raw ICMP sockets are not allowed here (needs CAP_NET_RAW)";
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, so both sinks go before m_ping. Stopping here
        // ends the notifications while their targets still exist. GoogleTest runs TearDown after a
        // skipped SetUp too, so Stop also has to cope with a failed Start.
        m_ping.Stop();
        NetworkTest::TearDown();
    }

    CPing m_ping;
    NotifySink m_first;
    NotifySink m_second;
};

TEST_F(PingTest, PingsTheLoopbackAddress)
{
    const uint32_t target = Loopback();
    int minRtt = 0, maxRtt = 0, avgRtt = 0;
    // An address nobody has pinged has no table entry, which is a different answer from that of a
    // pinger that is not running.
    EXPECT_EQ(m_ping.GetPingResult(target, &minRtt, &maxRtt, &avgRtt), WNET_ERR_FAILED);

    const WBASE_NOTIFY first = m_first.Target();
    const WBASE_NOTIFY second = m_second.Target();
    // The second client may join the running burst or, if a reply is already in, be told at once.
    // The checks below hold either way.
    ASSERT_EQ(m_ping.AddPing(target, &first), WNET_OK);
    ASSERT_EQ(m_ping.AddPing(target, &second), WNET_OK);
    ASSERT_TRUE(WaitUntil(
        [&] { return m_first.Count(WNET_EVENT_PING) >= 1 && m_second.Count(WNET_EVENT_PING) >= 1; }, 20000));
    // One notification each, carrying the address in place of a socket id: no second one follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(m_first.Notes().size(), 1u);
    EXPECT_EQ(m_first.Notes()[0].id, target);
    EXPECT_EQ(m_second.Notes().size(), 1u);

    ASSERT_EQ(m_ping.GetPingResult(target, &minRtt, &maxRtt, &avgRtt), WNET_OK);
    EXPECT_LE(minRtt, avgRtt);
    EXPECT_LE(avgRtt, maxRtt);
    // The bound also rules out the 15000 that an entry holds before its first reply.
    EXPECT_LT(maxRtt, 1000);
    // Each output pointer may be null; the return value alone tells whether there is an entry.
    EXPECT_EQ(m_ping.GetPingResult(target, nullptr, nullptr, nullptr), WNET_OK);

    // A fresh result is announced at once, without a new burst.
    m_first.Clear();
    ASSERT_EQ(m_ping.AddPing(target, &first), WNET_OK);
    // Checked without waiting: the notification has to be delivered before AddPing returns.
    EXPECT_EQ(m_first.Notes().size(), 1u);
    EXPECT_EQ(m_ping.GetWaiterCount(target), 0u);
}

TEST_F(PingTest, RepliesUpdateTheTableAndWakeWaitersInOrder)
{
    // An address from a range reserved for documentation, so no real host should answer and the
    // replies handed to HandleReply below are the only ones.
    const uint32_t target = inet_addr("192.0.2.200");
    const WBASE_NOTIFY first = m_first.Target();
    const WBASE_NOTIFY second = m_second.Target();
    ASSERT_EQ(m_ping.AddPing(target, &first), WNET_OK);
    ASSERT_EQ(m_ping.AddPing(target, &second), WNET_OK);
    int minRtt = 0, maxRtt = 0, avgRtt = 0;
    // The entry exists from the first AddPing on, so the call succeeds before any reply and yields
    // the placeholder 15000 for all three values.
    ASSERT_EQ(m_ping.GetPingResult(target, &minRtt, &maxRtt, &avgRtt), WNET_OK);
    EXPECT_EQ(minRtt, 15000);
    EXPECT_EQ(maxRtt, 15000);
    EXPECT_EQ(avgRtt, 15000);

    // Read once, so that every reply below is backdated from the same moment.
    const uint32_t now = WBASELIB::GetTickCount();
    // Ignored: too short, not an echo reply, another process's identifier.
    std::string shortOne = Reply(0, OwnIdentifier(), now - 5, 10);
    m_ping.HandleReply(reinterpret_cast<const uint8_t*>(shortOne.data()), shortOne.size(), target);
    std::string request = Reply(8, OwnIdentifier(), now - 5);
    m_ping.HandleReply(reinterpret_cast<const uint8_t*>(request.data()), request.size(), target);
    // The cast keeps the sum in 16 bits: an own identifier of 0xFFFF gives 0 and still differs.
    std::string foreign = Reply(0, static_cast<uint16_t>(OwnIdentifier() + 1), now - 5);
    m_ping.HandleReply(reinterpret_cast<const uint8_t*>(foreign.data()), foreign.size(), target);
    // The accepted reply further down is also checked without waiting, so silence here means the
    // three replies were dropped, not that they are still on their way.
    EXPECT_TRUE(m_first.Notes().empty());
    EXPECT_EQ(m_ping.GetWaiterCount(target), 2u);

    std::string reply = Reply(0, OwnIdentifier(), now - 40);
    m_ping.HandleReply(reinterpret_cast<const uint8_t*>(reply.data()), reply.size(), target);
    EXPECT_EQ(m_first.Notes().size(), 1u);
    EXPECT_EQ(m_second.Notes().size(), 1u);
    EXPECT_EQ(m_ping.GetWaiterCount(target), 0u);
    ASSERT_EQ(m_ping.GetPingResult(target, &minRtt, &maxRtt, &avgRtt), WNET_OK);
    // A lower bound only, as the clock may have moved on between reading `now` and handling the
    // reply. With a single sample, minimum, maximum and average coincide.
    EXPECT_GE(minRtt, 40);
    EXPECT_EQ(minRtt, maxRtt);
    EXPECT_EQ(minRtt, avgRtt);

    // A second sample of about 100 ms beside the one of about 40 ms must spread the values: the
    // minimum stays near 40, the maximum is at least 100 and the average lies strictly between.
    reply = Reply(0, OwnIdentifier(), now - 100);
    m_ping.HandleReply(reinterpret_cast<const uint8_t*>(reply.data()), reply.size(), target);
    ASSERT_EQ(m_ping.GetPingResult(target, &minRtt, &maxRtt, &avgRtt), WNET_OK);
    EXPECT_LT(minRtt, avgRtt);
    EXPECT_LT(avgRtt, maxRtt);
    EXPECT_GE(maxRtt, 100);
    // Nobody waits any more: no further notifications.
    EXPECT_EQ(m_first.Notes().size(), 1u);
}

TEST_F(PingTest, WaitersForASilentHostExpireAndStayBounded)
{
    const uint32_t silent = inet_addr("192.0.2.201");
    std::vector<NotifySink> sinks(40);
    for (NotifySink& sink : sinks)
    {
        const WBASE_NOTIFY target = sink.Target();
        ASSERT_EQ(m_ping.AddPing(silent, &target), WNET_OK);
    }
    // Every AddPing above returned WNET_OK, so reaching the bound is not reported to the caller.
    // The newest client must be among those kept, since removing it below lowers the count by one.
    EXPECT_EQ(m_ping.GetWaiterCount(silent), CPing::kMaxWaiters);

    // Removing a waiter that is not waiting changes nothing; a waiting one leaves.
    NotifySink stranger;
    const WBASE_NOTIFY strangerTarget = stranger.Target();
    EXPECT_EQ(m_ping.RemovePing(silent, &strangerTarget), WNET_OK);
    EXPECT_EQ(m_ping.GetWaiterCount(silent), CPing::kMaxWaiters);
    const WBASE_NOTIFY last = sinks.back().Target();
    EXPECT_EQ(m_ping.RemovePing(silent, &last), WNET_OK);
    EXPECT_EQ(m_ping.GetWaiterCount(silent), CPing::kMaxWaiters - 1);
    // Removing from an address that was never pinged succeeds as well.
    EXPECT_EQ(m_ping.RemovePing(inet_addr("192.0.2.202"), &last), WNET_OK);

    // Moves the test clock one second past the waiter timeout instead of sleeping. The 3000 ms
    // below are real time, left for the pinger to notice.
    WBASELIB::SetClockOffsetForTesting(CPing::kWaiterTimeoutMs + 1000);
    EXPECT_TRUE(WaitUntil([&] { return m_ping.GetWaiterCount(silent) == 0; }, 3000));
    // Expiry is silent: a client whose host never answers gets no notification.
    for (NotifySink& sink : sinks)
        EXPECT_TRUE(sink.Notes().empty());
}

TEST(PingUnstartedTest, AnswersNoManagerAndChecksTargetsFirst)
{
    CPing ping;
    NotifySink sink;
    const WBASE_NOTIFY target = sink.Target();
    EXPECT_EQ(ping.AddPing(Loopback(), &target), WNET_ERR_NO_MANAGER);
    // The null target is reported although the pinger is not started either, which fixes the order
    // of the two checks.
    EXPECT_EQ(ping.AddPing(Loopback(), nullptr), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(ping.RemovePing(Loopback(), &target), WNET_ERR_NO_MANAGER);
    EXPECT_EQ(ping.RemovePing(Loopback(), nullptr), WNET_ERR_INVALID_ARG);
    int value = 0;
    EXPECT_EQ(ping.GetPingResult(Loopback(), &value, &value, &value), WNET_ERR_NO_MANAGER);
}

TEST(PingUnstartedTest, WithoutTheRightToRawSocketsThePingerStaysOff)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to drop the right in a child";
    // The child gives up root (and CAP_NET_RAW with it) and tries to start.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must not use ASSERT or return: it would go back into the test runner and run on as
    // a second copy. It reports by exit code: 0 as expected, 1 for a wrong answer, 2 if the ids
    // could not be changed.
    if (child == 0)
    {
        // The group goes first, because a process that has given up root may no longer change it.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        CPing ping;
        const bool started = ping.Start();
        NotifySink sink;
        const WBASE_NOTIFY target = sink.Target();
        const uint32_t answer = ping.AddPing(htonl(INADDR_LOOPBACK), &target);
        // _exit skips the exit handlers and buffered output inherited from the parent.
        _exit(!started && answer == WNET_ERR_NO_MANAGER ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal killed the child, in which case the exit status would mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
