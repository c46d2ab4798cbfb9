// The data path of two sessions over loopback: reliable delivery with cumulative acks across
// the 16-bit wrap, the send gate, resending after a refused or lost packet, resumption after
// a cut with nothing lost or doubled, the reconnect request's checks and read flow control.
#include "LoopbackFixture.h"

#include "sessionmanager/packets/sessionpacket.h"

#include "frameclient/PumpScope.h"
#include "framework/MemoryAllocator.h"
#include "wbase/WMemoryAllocator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <thread>

namespace {

using Codes = std::vector<uint32_t>;

class SessionDataPathTest : public LoopbackFixture
{
protected:
    // Sends count messages from the side, retrying while the gate is closed. Counts into gated,
    // where given, the messages that found the gate closed.
    static void SendMessages(SessionLoopback& pair, SessionLoopback::Side& side, uint32_t first, uint32_t count,
                             uint32_t size, std::atomic<uint32_t>* gated = nullptr)
    {
        for (uint32_t i = first; i < first + count; ++i)
        {
            const auto m = Message(i, size);
            HRESULT hr = pair.Send(side, m.data(), static_cast<uint32_t>(m.size()));
            if (hr == SESSION_E_PENDING && gated)
                gated->fetch_add(1);
            while (hr == SESSION_E_PENDING)
            {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                hr = pair.Send(side, m.data(), static_cast<uint32_t>(m.size()));
            }
            if (hr != S_OK)
            {
                ADD_FAILURE() << "message " << i << " refused with " << std::hex << hr;
                return;
            }
        }
    }
    // Hands the side's session one receive event holding count reliable packets of size bytes,
    // numbered from first, as one large read of the network would, while no worker is inside
    // the session.
    static void FeedReliable(SessionLoopback& pair, SessionLoopback::Side& side, uint16_t wDstSessionID,
                             uint32_t first, uint32_t count, uint32_t size = 8)
    {
        std::vector<uint8_t> bytes = ReliablePackets(pair, side, wDstSessionID, first, count, size);
        FeedRead(pair, side, bytes);
    }
    // The wire bytes of count reliable packets of size payload bytes (message i cut to size),
    // numbered from first.
    static std::vector<uint8_t> ReliablePackets(SessionLoopback& pair, SessionLoopback::Side& side,
                                                uint16_t wDstSessionID, uint32_t first, uint32_t count, uint32_t size)
    {
        std::vector<uint8_t> bytes;
        for (uint32_t i = first; i < first + count; ++i)
        {
            const auto m = Message(i, size);
            IWBuffer* packet = pair.Config().GetMsgWriter().MakeSessionData(wDstSessionID, side.session.GetVersion(),
                                                                            0, nullptr, false, m.data(), size);
            if (!packet)
            {
                ADD_FAILURE() << "no packet " << i;
                return {};
            }
            CMsgWriter::SetDataSeq(packet, static_cast<uint16_t>(i));
            void* data = nullptr;
            uint32_t len = 0;
            packet->GetBuffer(&data);
            packet->GetDataLen(&len);
            bytes.insert(bytes.end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + len);
            packet->Release();
        }
        return bytes;
    }
    // Hands the side's session the bytes as one read of its connection.
    static void FeedRead(SessionLoopback& pair, SessionLoopback::Side& side, std::vector<uint8_t>& bytes)
    {
        WNET_EVENT event{};
        event.nEventType = WNET_EVENT_TCP_RECV_DATA;
        event.nSockID = side.session.GetSessionSock();
        event.pData = bytes.data();
        event.nDataLen = static_cast<uint32_t>(bytes.size());
        bool release = true;
        pair.Exclusive([&] { side.session.OnTcpRecvComplete(event.nSockID, &event, &release); });
    }
    // Hands the side's session the bytes as the network hands a read over: in a pooled buffer of
    // capacity bytes, which the event lets go once read. Returns a reference of the caller's own.
    static WBASELIB::WBuffer* FeedPooledRead(SessionLoopback& pair, SessionLoopback::Side& side,
                                             WBASELIB::WMemoryAllocator& pool, const std::vector<uint8_t>& bytes,
                                             uint32_t capacity)
    {
        WBASELIB::WBuffer* holder = pool.Alloc(std::max<uint32_t>(capacity, static_cast<uint32_t>(bytes.size())));
        if (!holder)
            return nullptr;
        std::memcpy(holder->GetBuffer(), bytes.data(), bytes.size());
        holder->AddRef();
        WNET_NETWORK::WNET_EVENT2 event{};
        event.ev.nEventType = WNET_EVENT_TCP_RECV_DATA;
        event.ev.nSockID = side.session.GetSessionSock();
        event.ev.pData = holder->GetBuffer();
        event.ev.nDataLen = static_cast<uint32_t>(bytes.size());
        event.pBuffer = holder;
        bool release = true;
        pair.Exclusive([&] { side.session.OnTcpRecvComplete(event.ev.nSockID, &event.ev, &release, true); });
        holder->Release();
        return holder;
    }
    // Whether anyone besides the caller's one reference still holds the buffer.
    static bool HeldElsewhere(WBASELIB::WBuffer* buffer)
    {
        const int refs = buffer->AddRef();
        buffer->Release();
        return refs > 2;
    }
    // The accepting side resumes on the peer's first data or heartbeat after the reconnect; when
    // the connecting side has nothing to resend, its heartbeat timer is what brings that.
    static void HeartbeatAfterReconnect(SessionLoopback& pair)
    {
        ASSERT_TRUE(pair.WaitEvent(pair.Client(), SESSION_EVENT_RECONNECTED));
        CWSession& client = pair.Client().session;
        pair.Exclusive([&] { client.OnTimer(static_cast<uint32_t>(client.GetHeartbeatTimerID())); });
    }
};

class SecurityParam : public SessionDataPathTest, public ::testing::WithParamInterface<uint8_t>
{
};

TEST_P(SecurityParam, ReliableDataFlowsBothWaysInOrderAndAcksDrainTheBuffer)
{
    LoopbackOptions options;
    options.securityType = GetParam();
    SessionLoopback& pair = Connected(options);
    std::thread up([&] { SendMessages(pair, pair.Client(), 0, 300, 37); });
    SendMessages(pair, pair.Server(), 1000, 300, 1500);
    up.join();
    const std::vector<uint8_t> wantUp = Stream(0, 300, 37);
    const std::vector<uint8_t> wantDown = Stream(1000, 300, 1500);
    ASSERT_TRUE(pair.WaitFor([&] {
        return pair.Server().stream.size() == wantUp.size() && pair.Client().stream.size() == wantDown.size();
    }));
    EXPECT_EQ(pair.Server().stream, wantUp);
    EXPECT_EQ(pair.Client().stream, wantDown);
    // Acks come every third packet: at most two packets of either side stay unacknowledged.
    EXPECT_TRUE(pair.WaitFor([&] {
        return pair.Client().session.GetAckBufferCount() <= 2 && pair.Server().session.GetAckBufferCount() <= 2;
    }));
    EXPECT_EQ(pair.Client().session.GetSendSeq(), 300);
    EXPECT_EQ(pair.Server().session.GetLastRecvSeq(), 299);
}

INSTANTIATE_TEST_SUITE_P(Ciphers, SecurityParam, ::testing::Values(uint8_t{0}, uint8_t{1}, uint8_t{2}));

// The receive path and a sender of the same session find the same ack due at the same moment.
// One ack covers the packets; the count of packets owed an ack must not go below zero, or the
// next packets would wait for an ack that never comes.
TEST_F(SessionDataPathTest, AckDueOnTwoThreadsAtOnceLeavesNoLaterPacketUnacknowledged)
{
    SessionLoopback& pair = Connected();
    pair.Transport().MeetAcks(2, 300);
    // The third packet makes the client's receive path ack; that ack waits at the meeting.
    SendMessages(pair, pair.Server(), 0, 3, 20);
    ASSERT_TRUE(pair.WaitFor([&] { return pair.Transport().MetAcks() >= 1; }));
    // Meanwhile a send of the client looks at the same three packets.
    SendMessages(pair, pair.Client(), 100, 1, 20);
    SendMessages(pair, pair.Server(), 3, 3, 20);
    ASSERT_TRUE(pair.WaitFor([&] { return pair.Client().stream.size() == Stream(0, 6, 20).size(); }));
    EXPECT_EQ(pair.Client().stream, Stream(0, 6, 20));
    EXPECT_TRUE(pair.WaitFor([&] { return pair.Server().session.GetAckBufferCount() == 0; }, 3000))
        << "entries left: " << pair.Server().session.GetAckBufferCount();
}

TEST_F(SessionDataPathTest, AcksWorkAcrossTheSequenceWrap)
{
    SessionLoopback& pair = Connected();
    constexpr uint32_t kCount = 65536 + 300;
    std::thread sender([&] { SendMessages(pair, pair.Client(), 0, kCount, 4); });
    const size_t want = size_t{kCount} * 4;
    const bool all = pair.WaitFor([&] { return pair.Server().stream.size() >= want; }, 120000);
    sender.join();
    ASSERT_TRUE(all) << pair.Server().stream.size() << " of " << want;
    EXPECT_EQ(pair.Server().stream, Stream(0, kCount, 4));
    EXPECT_EQ(pair.Client().session.GetSendSeq(), 300) << "65536 + 300 packets wrap to 300";
    EXPECT_TRUE(pair.WaitFor([&] { return pair.Client().session.GetAckBufferCount() <= 2; }));
}

TEST_F(SessionDataPathTest, GateClosesAtTheLimitAndOneSendReadyFollowsItsOpening)
{
    SessionLoopback& pair = Connected();
    auto& client = pair.Client();
    uint32_t limit = 1000;
    ASSERT_EQ(client.session.SetSessionOption(SESSION_OPT_ACK_LIMIT, &limit, 4), S_OK);
    pair.Transport().RefuseDataSends(1000000); // nothing leaves, nothing is acked
    const auto m = Message(0, 200);
    for (uint32_t i = 0; i < 7; ++i)
        ASSERT_EQ(pair.Send(client, Message(i, 200).data(), 200), S_OK) << "entry " << i;
    // Seven entries of 207 bytes: more than the limit in more than six entries.
    EXPECT_EQ(pair.Send(client, m.data(), 200), SESSION_E_PENDING);
    EXPECT_EQ(pair.Send(client, m.data(), 200), SESSION_E_PENDING);
    EXPECT_EQ(client.session.GetAckBufferCount(), 7u);

    pair.Transport().RefuseDataSends(0);
    pair.Exclusive([&] { client.session.OnTcpSendComplete(); });
    ASSERT_TRUE(pair.WaitEvent(client, SESSION_EVENT_SEND_READY));
    // The gate may open on an ack of the first packets while the rest are still on the way.
    ASSERT_TRUE(pair.WaitFor([&] { return pair.Server().stream.size() >= Stream(0, 7, 200).size(); }, 20000));
    EXPECT_EQ(pair.Server().stream, Stream(0, 7, 200));
    // No second SEND_READY may follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pair.Drain(client);
    EXPECT_EQ(client.Count(SESSION_EVENT_SEND_READY), 1u);
}

// One sender is refused; the gate opens (here: a larger limit) and another send gets through
// before any ack. The refused sender still waits for its SEND_READY, and it must come with the
// next ack: a send that gets through does not take it away.
TEST_F(SessionDataPathTest, RefusedSenderGetsSendReadyAfterAnotherSendGotThrough)
{
    SessionLoopback& pair = Connected();
    auto& client = pair.Client();
    uint32_t limit = 1000;
    ASSERT_EQ(client.session.SetSessionOption(SESSION_OPT_ACK_LIMIT, &limit, 4), S_OK);
    pair.Transport().RefuseDataSends(1000000);
    const auto m = Message(0, 200);
    for (uint32_t i = 0; i < 7; ++i)
        ASSERT_EQ(pair.Send(client, Message(i, 200).data(), 200), S_OK);
    ASSERT_EQ(pair.Send(client, m.data(), 200), SESSION_E_PENDING);
    limit = CWSession::kDefaultAckLimit;
    ASSERT_EQ(client.session.SetSessionOption(SESSION_OPT_ACK_LIMIT, &limit, 4), S_OK);
    ASSERT_EQ(pair.Send(client, Message(7, 200).data(), 200), S_OK) << "another sender gets through";
    pair.Transport().RefuseDataSends(0);
    pair.Exclusive([&] { client.session.OnTcpSendComplete(); });
    ASSERT_TRUE(pair.WaitFor([&] { return pair.Server().stream.size() == Stream(0, 8, 200).size(); }));
    EXPECT_TRUE(pair.WaitEvent(client, SESSION_EVENT_SEND_READY, 1, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pair.Drain(client);
    EXPECT_EQ(client.Count(SESSION_EVENT_SEND_READY), 1u);
}

TEST_F(SessionDataPathTest, SixEntriesOverTheLimitLeaveTheGateOpenSevenCloseIt)
{
    SessionLoopback& pair = Connected();
    auto& client = pair.Client();
    uint32_t limit = 300000;
    ASSERT_EQ(client.session.SetSessionOption(SESSION_OPT_ACK_LIMIT, &limit, 4), S_OK);
    pair.Transport().RefuseDataSends(1000000);
    const std::vector<uint8_t> big(65000, 1);
    for (uint32_t i = 0; i < 6; ++i)
        ASSERT_EQ(pair.Send(client, big.data(), 65000), S_OK);
    EXPECT_GT(client.session.GetAckBufferBytes(), static_cast<int32_t>(limit));
    ASSERT_EQ(pair.Send(client, big.data(), 65000), S_OK) << "six entries over the limit: still open";
    EXPECT_EQ(pair.Send(client, big.data(), 65000), SESSION_E_PENDING) << "seven close it";
    EXPECT_EQ(client.session.GetAckBufferCount(), 7u);
}

struct SizeCase
{
    uint8_t sessionType;
    uint8_t securityType;
    uint32_t largestOk;
};

// The packet's size field is 16 bits: a payload that would make it 65536 is refused.
TEST_F(SessionDataPathTest, LargestPacketIsSentOneMoreByteIsRefused)
{
    const SizeCase cases[] = {{0, 0, 65528}, {1, 0, 65530}, {0, 2, 65520}};
    for (const auto& c : cases)
    {
        LoopbackOptions options;
        options.sessionType = c.sessionType;
        options.securityType = c.securityType;
        SessionLoopback& pair = Connected(options);
        LogCapture log;
        std::vector<uint8_t> data(c.largestOk + 1, 0x5A);
        EXPECT_EQ(pair.Send(pair.Client(), data.data(), c.largestOk + 1), E_INVALIDARG) << int(c.sessionType);
        EXPECT_EQ(log.Count("Max data packet"), 1u);
        ASSERT_EQ(pair.Send(pair.Client(), data.data(), c.largestOk), S_OK) << int(c.sessionType);
        ASSERT_TRUE(pair.WaitFor([&] { return pair.Server().stream.size() == c.largestOk; }));
        EXPECT_EQ(pair.Server().stream, std::vector<uint8_t>(c.largestOk, 0x5A));
        m_pair.reset();
    }
}

// A refused write keeps the packet in the ack buffer; newer packets wait behind it and all go
// out in order when the socket takes data again, as few writes as fit 65535 bytes each.
TEST_F(SessionDataPathTest, RefusedSendIsResentInOrderOnSendComplete)
{
    struct Case
    {
        uint32_t count;
        uint32_t size; // payload bytes; 7 more on the wire
        int writes;    // of the resend
    };
    const Case cases[] = {
        {10, 50, 1},
        {10, 20000, 4},                        // three packets fit one write, the tenth goes alone
        {3, SESSION_MAX_PAYLOAD_RELIABLE, 3},  // a full-size packet fills a write by itself
        {2, SESSION_MAX_PAYLOAD_RELIABLE / 2, 2},
    };
    for (const Case& c : cases)
    {
        SessionLoopback& pair = Connected();
        auto& client = pair.Client();
        pair.Transport().RefuseDataSends(1);
        SendMessages(pair, client, 0, c.count, c.size);
        EXPECT_EQ(client.session.GetSendFailedCount(), static_cast<int32_t>(c.count));
        EXPECT_EQ(pair.Transport().Refused(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pair.Drain(pair.Server());
        EXPECT_TRUE(pair.Server().stream.empty()) << "nothing may overtake the refused packet";
        const int writesBefore = pair.Transport().DataSends();
        const std::vector<uint8_t> want = Stream(0, c.count, c.size);
        pair.Exclusive([&] { client.session.OnTcpSendComplete(); });
        ASSERT_TRUE(pair.WaitFor([&] { return pair.Server().stream.size() == want.size(); }))
            << c.count << " x " << c.size;
        EXPECT_EQ(pair.Server().stream, want) << c.count << " x " << c.size;
        EXPECT_EQ(client.session.GetSendFailedCount(), 0);
        EXPECT_EQ(pair.Transport().DataSends() - writesBefore, c.writes) << c.count << " x " << c.size;
    }
}

// Packets larger than the sockets' kernel buffers leave in partial writes: the socket takes a
// part, the rest waits in the network's queue or, once that is full, in the ack buffer for the
// gathered resend. They arrive in partial reads and are collected across them; where reads are
// large, packets that lie whole in one are passed on from the read's own buffer. Plain and
// ciphered, every message arrives whole and in order.
TEST_P(SecurityParam, PacketsLargerThanTheSocketBuffersArriveWholeAndInOrder)
{
    struct Case
    {
        uint32_t sendBuffer; // of both sides; 0 leaves the system's
        uint32_t recvBuffer;
        uint32_t count;
        uint32_t size;
    };
    // 12 x 65,000 bytes outgrow the network's 256 KiB queue and the session's 512 KiB ack
    // window while the receiver holds its reads, so every stage is crossed. The receive buffer
    // stays above half the window the sender saw before it shrank: the sender's segment size
    // follows that window, and a window smaller than one segment is filled only by the kernel's
    // persist timer, one probe every ~200 ms.
    const Case cases[] = {{4096, 24576, 12, 65000}, {0, 0, 400, 8192}};
    for (const Case& c : cases)
    {
        m_pair.reset();
        LoopbackOptions options;
        options.securityType = GetParam();
        SessionLoopback& pair = Connected(options);
        const bool small = c.sendBuffer != 0;
        for (SessionLoopback::Side* side : {&pair.Client(), &pair.Server()})
            for (auto [option, size] : {std::pair{SESSION_OPT_SNDBUF, c.sendBuffer}, std::pair{SESSION_OPT_RCVBUF, c.recvBuffer}})
            {
                if (size == 0)
                    continue;
                ASSERT_EQ(side->session.SetSessionOption(option, &size, 4), S_OK);
                uint32_t kernel = 0;
                uint32_t length = 4;
                ASSERT_EQ(side->session.GetSessionOption(option, &kernel, &length), S_OK);
                ASSERT_LT(kernel, c.size) << "a packet must outgrow the kernel's buffer, option " << option;
            }
        // Held reads leave the sender's queue and ack window to fill up before anything is
        // acknowledged; the gate's first refusal shows both full.
        const uint32_t serverSock = pair.Server().session.GetSessionSock();
        if (small)
        {
            ASSERT_EQ(pair.Transport().PauseRecv(serverSock, true), static_cast<uint32_t>(WNET_OK));
        }
        std::atomic<uint32_t> gated{0};
        std::atomic<bool> sent{false};
        std::thread sender([&] {
            SendMessages(pair, pair.Client(), 0, c.count, c.size, &gated);
            sent = true;
        });
        const bool gateMet = !small || pair.WaitFor([&] { return gated.load() > 0 || sent.load(); }, 60000);
        if (small)
            pair.Transport().PauseRecv(serverSock, false);
        // Built once: the wait polls every few milliseconds for as long as the transfer takes.
        const std::vector<uint8_t> want = Stream(0, c.count, c.size);
        const bool arrived = pair.WaitFor([&] { return pair.Server().stream.size() == want.size(); }, 60000);
        sender.join();
        EXPECT_TRUE(gateMet);
        ASSERT_TRUE(arrived) << pair.Server().stream.size() << ", " << c.count << " x " << c.size;
        EXPECT_EQ(pair.Server().stream, want) << c.count << " x " << c.size;
        if (small)
        {
            EXPECT_GT(gated.load(), 0u) << "the ack window never closed";
            EXPECT_GT(pair.Transport().QueueFullRefusals(), 0) << "the network's queue never filled";
            EXPECT_GT(pair.Transport().GatheredSends(), 0) << "nothing went out by the ack buffer's resend";
        }
    }
}

// A joined write that is refused leaves all of its packets unsent; the next chance sends them.
TEST_F(SessionDataPathTest, RefusedJoinedResendKeepsEveryPacketOwed)
{
    SessionLoopback& pair = Connected();
    auto& client = pair.Client();
    pair.Transport().RefuseDataSends(2);
    SendMessages(pair, client, 0, 6, 100);
    pair.Exclusive([&] { client.session.OnTcpSendComplete(); });
    EXPECT_EQ(pair.Transport().Refused(), 2);
    EXPECT_EQ(client.session.GetSendFailedCount(), 6);
    pair.Exclusive([&] { client.session.OnTcpSendComplete(); });
    ASSERT_TRUE(pair.WaitFor([&] { return pair.Server().stream.size() == Stream(0, 6, 100).size(); }));
    EXPECT_EQ(pair.Server().stream, Stream(0, 6, 100));
    EXPECT_EQ(client.session.GetSendFailedCount(), 0);
}

// A packet lost on the way leaves a gap; the receiver does not acknowledge past it, drops the
// connection, and the connecting side resumes from the last acknowledged packet.
TEST_F(SessionDataPathTest, LostPacketIsRecoveredByReconnectWithoutLossOrDuplicate)
{
    for (const bool lostFromServer : {false, true})
    {
        SessionLoopback& pair = Connected();
        LogCapture log;
        auto& sender = lostFromServer ? pair.Server() : pair.Client();
        auto& receiver = lostFromServer ? pair.Client() : pair.Server();
        pair.Transport().DropSeqOnce(5);
        SendMessages(pair, sender, 0, 20, 100);
        HeartbeatAfterReconnect(pair);
        ASSERT_TRUE(pair.WaitFor([&] {
            return receiver.stream.size() == Stream(0, 20, 100).size() &&
                   pair.Client().Count(SESSION_EVENT_RECONNECTED) == 1 &&
                   pair.Server().Count(SESSION_EVENT_RECONNECTED) == 1;
        })) << "lost from server " << lostFromServer << ", got " << receiver.stream.size();
        EXPECT_EQ(receiver.stream, Stream(0, 20, 100));
        EXPECT_EQ(pair.Transport().Dropped(), 1);
        EXPECT_GE(log.Count("Lost packet"), 1u);
        EXPECT_EQ(pair.Client().Lifecycle(),
                  (Codes{SESSION_EVENT_CREATED, SESSION_EVENT_RECONNECTING, SESSION_EVENT_RECONNECTED}));
        EXPECT_EQ(pair.Server().Lifecycle(),
                  (Codes{SESSION_EVENT_ACCEPTED, SESSION_EVENT_RECONNECTING, SESSION_EVENT_RECONNECTED}));
        m_pair.reset();
    }
}

// The connection is cut under traffic in both directions; each side gets every byte once.
TEST_F(SessionDataPathTest, CutUnderTrafficResumesWithNothingLostOrDoubled)
{
    SessionLoopback& pair = Connected();
    LogCapture log;
    DumpLogOnFailure dump{log};
    constexpr uint32_t kCount = 3000;
    std::atomic<int> sendersDone{0};
    std::thread up([&] {
        SendMessages(pair, pair.Client(), 0, kCount, 300);
        sendersDone.fetch_add(1);
    });
    std::thread down([&] {
        SendMessages(pair, pair.Server(), 50000, kCount, 200);
        sendersDone.fetch_add(1);
    });
    // The application keeps taking its events all along: a full queue pauses reading.
    const bool cutInTime = pair.WaitFor([&] { return pair.Server().stream.size() > 300u * 500; });
    pair.CutConnectionUnder(pair.Server());
    const bool sent = pair.WaitFor([&] { return sendersDone.load() == 2; }, 20000);
    up.join();
    down.join();
    ASSERT_TRUE(cutInTime);
    ASSERT_TRUE(sent);
    HeartbeatAfterReconnect(pair);
    // A cut that comes late finds every byte delivered already: the server's resumption (on the
    // heartbeat) is waited for as well, not taken for granted once the streams are whole.
    ASSERT_TRUE(pair.WaitFor(
        [&] {
            return pair.Server().stream.size() == size_t{kCount} * 300 &&
                   pair.Client().stream.size() == size_t{kCount} * 200 &&
                   pair.Server().session.GetState() == SESSION_STATE_CONNECTED;
        },
        20000));
    EXPECT_EQ(pair.Server().stream, Stream(0, kCount, 300));
    EXPECT_EQ(pair.Client().stream, Stream(50000, kCount, 200));
    // The peer's last received number always lies in the buffer of a resumed session.
    EXPECT_EQ(log.Count("Invalid ack"), 0u);
    EXPECT_GE(pair.Client().Count(SESSION_EVENT_RECONNECTED), 1u);
    // A burst may fill an event queue, which then refuses a control event (logged); the data
    // itself is never given up, so only the streams are compared exactly.
    EXPECT_TRUE(pair.WaitEvent(pair.Server(), SESSION_EVENT_RECONNECTED));
}

TEST_F(SessionDataPathTest, SendWhileReconnectingWaitsForTheResumption)
{
    LoopbackOptions options;
    SessionLoopback& pair = Connected(options);
    pair.RefuseReconnects(true);
    pair.CutConnectionUnder(pair.Server());
    ASSERT_TRUE(pair.WaitEvent(pair.Client(), SESSION_EVENT_RECONNECTING));
    EXPECT_EQ(pair.Client().session.GetState(), SESSION_STATE_RECONNECTING);
    SendMessages(pair, pair.Client(), 0, 5, 10);
    EXPECT_EQ(pair.Client().session.GetAckBufferCount(), 5u);
    pair.RefuseReconnects(false);
    ASSERT_TRUE(pair.WaitFor([&] { return pair.Server().stream.size() == Stream(0, 5, 10).size(); }));
    EXPECT_EQ(pair.Server().stream, Stream(0, 5, 10));
}

// A raw TCP peer that speaks the wire format by hand.
class RawPeer
{
public:
    explicit RawPeer(uint16_t port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        timeval tv{3, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        m_ok = connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    ~RawPeer() { close(m_fd); }
    bool Ok() const { return m_ok; }
    bool Send(const uint8_t* p, size_t n) { return send(m_fd, p, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n); }
    // Reads exactly n bytes, or fewer on time-out or close.
    std::vector<uint8_t> Read(size_t n)
    {
        std::vector<uint8_t> out(n);
        size_t got = 0;
        while (got < n)
        {
            const ssize_t r = recv(m_fd, out.data() + got, n - got, 0);
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        out.resize(got);
        return out;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

struct RereqCase
{
    const char* what;
    uint8_t sessionType;
    uint8_t securityType;
    uint16_t srcSessionID;
    uint8_t wantResult;
};

TEST_F(SessionDataPathTest, ReconnectRequestIsCheckedAndAValidOneMovesTheSessionOver)
{
    SessionLoopback& pair = Connected();
    auto& server = pair.Server();
    // The raw peer stands in for the client: the client, cut off by the accepted request, must
    // not win the session back with a request of its own before the checks below are done.
    pair.HoldReconnects(true);
    const RereqCase cases[] = {
        {"session type", 1, 0, SessionLoopback::kClientID, SESSION_REP_REFUSED},
        {"security type", 0, 2, SessionLoopback::kClientID, SESSION_REP_REFUSED},
        {"source session", 0, 0, 99, SESSION_REP_REFUSED},
        {"valid", 0, 0, SessionLoopback::kClientID, SESSION_REP_ACCEPTED},
    };
    std::unique_ptr<RawPeer> kept;
    for (const auto& c : cases)
    {
        auto peer = std::make_unique<RawPeer>(pair.ListenPort());
        ASSERT_TRUE(peer->Ok());
        uint8_t rereq[SESSION_REREQ_SIZE];
        WriteSessionRereq(rereq, SessionLoopback::kServerID, 3, 7, c.srcSessionID, c.sessionType, c.securityType,
                          0xFFFF);
        ASSERT_TRUE(peer->Send(rereq, sizeof(rereq)));
        const auto reply = peer->Read(SESSION_REP_SIZE);
        SessionRepInfo rep{};
        ASSERT_TRUE(ReadSessionRep(reply.data(), static_cast<uint32_t>(reply.size()), &rep)) << c.what;
        EXPECT_EQ(rep.bResult, c.wantResult) << c.what;
        EXPECT_EQ(rep.wSrcSessionID, SessionLoopback::kServerID);
        if (c.wantResult == SESSION_REP_REFUSED)
        {
            EXPECT_EQ(server.session.GetState(), SESSION_STATE_CONNECTED) << c.what;
            // A refusal is the requester's own, as for an unknown id: it must not hand out the
            // real peer's id, cipher or sequence, which the next request would take over with.
            EXPECT_EQ(rep.head.wDstSessionID, c.srcSessionID) << c.what;
            EXPECT_EQ(rep.bSecurityType, 0) << c.what;
            EXPECT_EQ(rep.wLastRecvSeq, 0) << c.what;
        }
        else
            kept = std::move(peer);
    }
    ASSERT_TRUE(pair.WaitEvent(server, SESSION_EVENT_RECONNECTING));
    EXPECT_EQ(server.session.GetState(), SESSION_STATE_WAIT_RECONNECT);
    // The peer's heartbeat on the new connection brings the session back, on that socket.
    uint8_t heartbeat[SESSION_HEAD_SIZE];
    WriteSessionHeadOnly(heartbeat, SESSION_PACKET_HEARTBEAT, SessionLoopback::kServerID, 3);
    ASSERT_TRUE(kept->Send(heartbeat, sizeof(heartbeat)));
    ASSERT_TRUE(pair.WaitEvent(server, SESSION_EVENT_RECONNECTED));
    EXPECT_EQ(server.session.GetState(), SESSION_STATE_CONNECTED);
    const auto answer = kept->Read(SESSION_HEAD_SIZE);
    ASSERT_EQ(answer.size(), SESSION_HEAD_SIZE);
    EXPECT_EQ(answer[4] >> 4, SESSION_PACKET_HEARTBEAT_ACK);
    // Data the server sends now reaches the new connection.
    const auto m = Message(1, 8);
    ASSERT_EQ(pair.Send(server, m.data(), 8), S_OK);
    const auto data = kept->Read(SESSION_DATA_HEAD_RELIABLE + 8);
    ASSERT_EQ(data.size(), SESSION_DATA_HEAD_RELIABLE + 8);
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + SESSION_DATA_HEAD_RELIABLE, data.end()), m);
}

TEST_F(SessionDataPathTest, BrokenStreamDropsTheConnection)
{
    SessionLoopback& pair = Connected();
    LogCapture log;
    // A head whose size field is smaller than a head: the stream cannot be trusted further.
    const uint8_t garbage[SESSION_HEAD_SIZE] = {0, 3, 0, SessionLoopback::kServerID, 0x03};
    ASSERT_EQ(pair.Config().GetNetwork()->TcpSend(pair.Client().session.GetSessionSock(), garbage, sizeof(garbage)),
              0u);
    ASSERT_TRUE(pair.WaitEvent(pair.Server(), SESSION_EVENT_RECONNECTING));
    EXPECT_EQ(log.Count("Process tcp packet failed,sessionid = 22"), 1u);
    ASSERT_TRUE(pair.WaitEvent(pair.Client(), SESSION_EVENT_RECONNECTED));
}

// A slow application throttles the sender through the socket instead of losing events.
TEST_F(SessionDataPathTest, FullQueuePausesReadingAndDrainingResumesIt)
{
    SessionLoopback& pair = Connected();
    LogCapture log;
    constexpr uint32_t kCount = 900;
    SendMessages(pair, pair.Client(), 0, kCount, 16);
    auto& server = pair.Server();
    // Nothing is drained meanwhile: the queue fills until reading pauses.
    for (int i = 0; i < 4000 && log.Count("Pause sock read,sock") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Reads already made may still land; none of them may pause again or overfill the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(log.Count("Pause sock read,sock"), 1u);
    EXPECT_LT(server.queue->GetCount(), CSessionEventQueue::kCapacity);
    ASSERT_TRUE(pair.WaitFor([&] { return server.stream.size() == size_t{kCount} * 16; }));
    EXPECT_EQ(server.stream, Stream(0, kCount, 16));
    EXPECT_FALSE(server.queue->IsPaused());
}

// Once reading pauses, the reads the network already made still arrive, and one of them can
// hold more packets than the queue has room for. Reliable data that the stream delivered is
// queued all the same: refusing it left a hole the connection had to be dropped for.
TEST_F(SessionDataPathTest, ReadBeyondAFullQueueKeepsEveryReliablePacket)
{
    SessionLoopback& pair = Connected();
    LogCapture log;
    DumpLogOnFailure dump{log};
    auto& server = pair.Server();
    constexpr uint32_t kCount = CSessionEventQueue::kCapacity + 200;
    // The application takes nothing meanwhile.
    FeedReliable(pair, server, SessionLoopback::kServerID, 0, kCount);
    EXPECT_EQ(server.session.GetState(), SESSION_STATE_CONNECTED);
    EXPECT_EQ(server.queue->GetCount(), kCount);
    EXPECT_TRUE(server.queue->IsPaused()) << "a full queue keeps reading paused";
    EXPECT_EQ(log.Count("Pause sock read"), 1u);
    EXPECT_EQ(log.Count("Restore sock read"), 0u);
    EXPECT_EQ(log.Count("Lost packet"), 0u);
    ASSERT_TRUE(pair.WaitFor([&] { return server.stream.size() == size_t{kCount} * 8; }));
    EXPECT_EQ(server.stream, Stream(0, kCount, 8));
    EXPECT_FALSE(server.queue->IsPaused());
    EXPECT_EQ(server.Count(SESSION_EVENT_RECONNECTING), 0u);
}

// A peer that sends tiny reliable packets faster than the application takes them must not make
// the session hold them without bound. Past what may wait behind the queue, by events or by
// bytes, the connection goes (with a log line) and nothing more is queued or acknowledged.
struct FloodCase
{
    const char* name;
    uint32_t size; // of each packet's payload
    uint32_t held; // data events the queue holds when the bound is reached
};

class FloodParam : public SessionDataPathTest, public ::testing::WithParamInterface<FloodCase>
{
};

TEST_P(FloodParam, FloodPastWhatMayWaitEndsTheConnection)
{
    const FloodCase& c = GetParam();
    SessionLoopback& pair = Connected();
    LogCapture log;
    auto& server = pair.Server();
    FeedReliable(pair, server, SessionLoopback::kServerID, 0, c.held + 50, c.size);
    // The data, and at most the report of the lost connection behind it.
    EXPECT_GE(server.queue->GetCount(), c.held);
    EXPECT_LE(server.queue->GetCount(), c.held + 1);
    EXPECT_EQ(log.Count("Event queue overflow,drop connection"), 1u);
    EXPECT_NE(server.session.GetState(), SESSION_STATE_CONNECTED);
    EXPECT_EQ(server.session.GetLastRecvSeq(), static_cast<uint16_t>(c.held - 1))
        << "nothing past the bound is acknowledged";
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, FloodParam,
    ::testing::Values(
        FloodCase{"events", 8, CSessionEventQueue::kCapacity + CSessionEventQueue::kOverflowMaxEvents},
        FloodCase{"bytes", 8000,
                  CSessionEventQueue::kCapacity +
                      static_cast<uint32_t>(CSessionEventQueue::kOverflowMaxBytes / 8000)}),
    [](const ::testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.name); });

// Packets handed on where they lie keep their whole read: a peer that pads each read with packets
// the session already delivered and drops, around one fresh byte, must not make it keep a read
// buffer per byte. What the queued bytes keep stays within the session's bound, and goes back
// once the application has taken them.
TEST_F(SessionDataPathTest, OneByteAmongDuplicatesKeepsNoMoreThanTheBound)
{
    SessionLoopback& pair = Connected();
    auto& server = pair.Server();
    constexpr uint32_t kDuplicates = 100, kDuplicateSize = 700, kReads = 700, kCapacity = 128 * 1024;
    FeedReliable(pair, server, SessionLoopback::kServerID, 0, kDuplicates, kDuplicateSize);
    ASSERT_TRUE(pair.WaitFor([&] { return server.queue->GetCount() == 0 && server.stream.size() > 0; }));
    const std::vector<uint8_t> duplicates =
        ReliablePackets(pair, server, SessionLoopback::kServerID, 0, kDuplicates, kDuplicateSize);
    ASSERT_GT(duplicates.size() * 2, kCapacity) << "the read must look worth keeping";
    server.stream.clear();

    WBASELIB::WMemoryAllocator pool;
    ASSERT_TRUE(pool.Init(256, kCapacity, 4));
    std::vector<WBASELIB::WBuffer*> reads;
    for (uint32_t i = 0; i < kReads; ++i)
    {
        std::vector<uint8_t> bytes =
            ReliablePackets(pair, server, SessionLoopback::kServerID, kDuplicates + i, 1, 1);
        bytes.insert(bytes.end(), duplicates.begin(), duplicates.end());
        WBASELIB::WBuffer* read = FeedPooledRead(pair, server, pool, bytes, kCapacity);
        ASSERT_NE(read, nullptr);
        reads.push_back(read);
    }
    ASSERT_EQ(server.session.GetState(), SESSION_STATE_CONNECTED);
    ASSERT_EQ(server.session.GetLastRecvSeq(), kDuplicates + kReads - 1);
    uint64_t kept = 0;
    for (WBASELIB::WBuffer* read : reads)
        if (HeldElsewhere(read))
            kept += read->GetBufferSize();
    RecordProperty("kept_read_bytes", std::to_string(kept));
    EXPECT_LE(kept, CSessionEventQueue::kOverflowMaxBytes)
        << kReads << " queued bytes keep " << (kept >> 20) << " MiB of reads";

    ASSERT_TRUE(pair.WaitFor([&] { return server.stream.size() == kReads; }));
    ASSERT_TRUE(pair.WaitFor([&] { return server.queue->GetCount() == 0; }));
    for (WBASELIB::WBuffer* read : reads)
    {
        EXPECT_FALSE(HeldElsewhere(read));
        read->Release();
    }
}

// What a flood made the layer take (events, and the packet buffers behind them) goes back once
// the application has drained the queue, down to the pools' reserves: a peer cannot leave a
// session holding the memory of its burst after the burst.
TEST_F(SessionDataPathTest, FloodMemoryIsGivenBackOnceTheQueueDrains)
{
    SessionLoopback& pair = Connected();
    auto& server = pair.Server();
    auto* allocator = dynamic_cast<CMemoryAllocator*>(pair.Config().GetMemoryAllocator());
    ASSERT_NE(allocator, nullptr);
    const uint64_t bytesBefore = allocator->HeldBytes();
    const uint32_t eventsBefore = pair.Config().CountPooledEvents();
    constexpr uint32_t kCount = CSessionEventQueue::kCapacity + CSessionEventQueue::kOverflowMaxEvents - 100;
    FeedReliable(pair, server, SessionLoopback::kServerID, 0, kCount);
    ASSERT_EQ(server.session.GetState(), SESSION_STATE_CONNECTED);
    const uint64_t bytesPeak = allocator->HeldBytes();
    const uint32_t eventsPeak = pair.Config().CountPooledEvents();
    ASSERT_GE(eventsPeak, eventsBefore + kCount - CGlobalConfig::kPoolBlock);
    ASSERT_TRUE(pair.WaitFor([&] { return server.stream.size() == size_t{kCount} * 8; }));
    ASSERT_TRUE(pair.WaitFor([&] { return server.queue->GetCount() == 0; }));
    const uint64_t bytesAfter = allocator->HeldBytes();
    const uint32_t eventsAfter = pair.Config().CountPooledEvents();
    // Reserves: twice the buffer pool's per class (a give-back is due only past it) and what thread
    // caches keep; twice the event pool's.
    EXPECT_LE(bytesAfter, bytesBefore + 2 * WBASELIB::WSizeClassPool::ReserveBytes(10 * 128) + 8 * 32 * 10 * 128)
        << "buffer bytes before " << bytesBefore << ", at the peak " << bytesPeak;
    EXPECT_LE(eventsAfter, eventsBefore + 2 * CGlobalConfig::kEventReserveBlocks * CGlobalConfig::kPoolBlock)
        << "events before " << eventsBefore << ", at the peak " << eventsPeak;
    EXPECT_EQ(server.stream, Stream(0, kCount, 8));
}

// A change of state is reported even when data has filled the queue past its bound.
TEST_F(SessionDataPathTest, StateChangeIsReportedBehindAFullQueue)
{
    SessionLoopback& pair = Connected();
    LogCapture log;
    DumpLogOnFailure dump{log};
    auto& server = pair.Server();
    constexpr uint32_t kCount = CSessionEventQueue::kCapacity + 200;
    FeedReliable(pair, server, SessionLoopback::kServerID, 0, kCount);
    // The client sees the cut and comes back; its reconnect request moves the server while
    // only the client's events are taken.
    pair.CutConnectionUnder(server);
    for (int i = 0; i < 1000 && server.session.GetState() == SESSION_STATE_CONNECTED; ++i)
    {
        pair.Drain(pair.Client());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(server.session.GetState(), SESSION_STATE_WAIT_RECONNECT);
    EXPECT_EQ(server.queue->GetCount(), kCount + 1);
    EXPECT_EQ(log.Count("Failed to push event to queue"), 0u);
    HeartbeatAfterReconnect(pair);
    ASSERT_TRUE(pair.WaitEvent(server, SESSION_EVENT_RECONNECTED));
    EXPECT_EQ(server.stream, Stream(0, kCount, 8));
    EXPECT_EQ(server.Lifecycle(),
              (Codes{SESSION_EVENT_ACCEPTED, SESSION_EVENT_RECONNECTING, SESSION_EVENT_RECONNECTED}));
    const auto codes = server.Codes();
    ASSERT_EQ(codes.size(), kCount + 3u);
    EXPECT_EQ(codes[kCount + 1], SESSION_EVENT_RECONNECTING) << "reported behind the data before it";
}

// Pausing is per socket: a queue still marked paused for the lost connection pauses the
// new connection's reading too, or that reading would never pause again.
TEST_F(SessionDataPathTest, ReadPauseIsArmedAgainForTheResumedConnection)
{
    SessionLoopback& pair = Connected();
    LogCapture log;
    DumpLogOnFailure dump{log};
    auto& server = pair.Server();
    auto& client = pair.Client();
    constexpr uint32_t kBurst = CSessionEventQueue::kPauseCount + 100;
    FeedReliable(pair, server, SessionLoopback::kServerID, 0, kBurst);
    ASSERT_TRUE(server.queue->IsPaused());
    const uint32_t oldSock = server.session.GetSessionSock();
    // The client sees the cut and comes back; only the client's events are taken meanwhile, so
    // the server's queue stays above the resume mark.
    pair.CutConnectionUnder(server);
    const auto waitFor = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i)
        {
            pair.Drain(client);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return client.Count(SESSION_EVENT_RECONNECTED) == 1; }));
    pair.Exclusive([&] { client.session.OnTimer(static_cast<uint32_t>(client.session.GetHeartbeatTimerID())); });
    ASSERT_TRUE(waitFor([&] {
        return server.session.GetState() == SESSION_STATE_CONNECTED && server.session.GetSessionSock() != oldSock;
    }));
    const uint32_t newSock = server.session.GetSessionSock();
    FeedReliable(pair, server, SessionLoopback::kServerID, kBurst, kBurst);
    EXPECT_EQ(log.Count("Pause sock read,sock = " + std::to_string(newSock) + ","), 1u);
    ASSERT_TRUE(pair.WaitFor([&] { return server.stream.size() == size_t{2 * kBurst} * 8; }));
    EXPECT_EQ(server.stream, Stream(0, 2 * kBurst, 8));
    EXPECT_FALSE(server.queue->IsPaused());
}

} // namespace

namespace {

// The packets of one read are acked once, at the read's end, with the last one's number (acks
// are cumulative); between reads still no more than two packets wait for an ack.
TEST_F(SessionDataPathTest, OneReadIsAckedOnceAndAtMostTwoPacketsWaitAcrossReads)
{
    struct Case
    {
        std::vector<uint32_t> reads; // packets per read
        int acks;
        int lastAcked; // -1: none
    };
    const Case cases[] = {
        {{2}, 0, -1}, {{3}, 1, 2}, {{40}, 1, 39}, {{2, 2}, 1, 3}, {{1, 1, 1}, 1, 2}, {{5, 1, 2}, 2, 7},
    };
    for (const Case& c : cases)
    {
        SessionLoopback& pair = Connected();
        auto& server = pair.Server();
        uint32_t next = 0;
        for (uint32_t count : c.reads)
        {
            FeedReliable(pair, server, SessionLoopback::kServerID, next, count);
            next += count;
        }
        std::string label;
        for (uint32_t count : c.reads)
            label += std::to_string(count) + " ";
        EXPECT_EQ(pair.Transport().AckSends(), c.acks) << "reads: " << label;
        if (c.lastAcked >= 0)
        {
            EXPECT_EQ(pair.Transport().LastAckedSeq(), c.lastAcked) << "reads: " << label;
        }
        ASSERT_TRUE(pair.WaitFor([&] { return server.stream.size() == size_t{next} * 8; })) << "reads: " << label;
        EXPECT_EQ(server.stream, Stream(0, next, 8)) << "reads: " << label;
    }
}

// Reads that a working thread hands over in one go over the socket wake an application that
// is told once per empty queue (notify once) at the go's end, once for all of them; outside a
// go each read wakes it. Every read still sends its own ack.
TEST_F(SessionDataPathTest, ReadsOfOneGoWakeTheApplicationOnceAtItsEndAndEachIsAcked)
{
    struct Case
    {
        bool inGo;
        uint32_t reads;
        int wakeUps;
    };
    const Case cases[] = {{false, 3, 3}, {true, 3, 1}, {true, 1, 1}};
    for (const Case& c : cases)
    {
        LoopbackOptions options;
        options.notifyOnce = true;
        SessionLoopback& pair = Connected(options);
        auto& server = pair.Server();
        const int announced = server.announcements.load();
        const int acks = pair.Transport().AckSends();
        {
            std::optional<FRAMEWORKSDK::CPumpScope> go;
            if (c.inGo)
                go.emplace();
            for (uint32_t r = 0; r < c.reads; ++r)
            {
                FeedReliable(pair, server, SessionLoopback::kServerID, r * 3, 3);
                // The application empties its queue between reads: each read finds it empty.
                pair.Drain(server);
            }
            if (c.inGo)
            {
                EXPECT_EQ(server.announcements.load(), announced) << "woken before the go ended";
            }
        }
        EXPECT_EQ(server.announcements.load() - announced, c.wakeUps) << "in go " << c.inGo << ", reads " << c.reads;
        EXPECT_EQ(pair.Transport().AckSends() - acks, static_cast<int>(c.reads)) << "in go " << c.inGo;
        EXPECT_EQ(server.stream, Stream(0, c.reads * 3, 8));
    }
}

// A burst the peer reads in one go is answered by one ack, and that ack frees the whole burst
// from the sender's ack buffer.
TEST_F(SessionDataPathTest, OneCumulativeAckForABurstDrainsThePeersAckBuffer)
{
    SessionLoopback& pair = Connected();
    auto& client = pair.Client();
    auto& server = pair.Server();
    // The burst is taken off the wire as the client writes it and reaches the server as one
    // read, whatever the kernel would have made of it.
    pair.Transport().HoldDataSends(true);
    const int acksBefore = pair.Transport().AckSends();
    constexpr uint32_t kBurst = 20;
    SendMessages(pair, client, 0, kBurst, 100);
    pair.Transport().HoldDataSends(false);
    EXPECT_EQ(client.session.GetAckBufferCount(), kBurst);
    EXPECT_EQ(client.session.GetSendFailedCount(), 0) << "every packet counts as written";
    std::vector<uint8_t> burst = pair.Transport().TakeHeld();
    FeedRead(pair, server, burst);
    ASSERT_TRUE(pair.WaitFor([&] { return client.session.GetAckBufferCount() == 0; }))
        << "entries left: " << client.session.GetAckBufferCount();
    EXPECT_EQ(pair.Transport().AckSends() - acksBefore, 1);
    EXPECT_EQ(pair.Transport().LastAckedSeq(), kBurst - 1);
    ASSERT_TRUE(pair.WaitFor([&] { return server.stream.size() == Stream(0, kBurst, 100).size(); }));
    EXPECT_EQ(server.stream, Stream(0, kBurst, 100));
}

} // namespace
