#include "FakeBuffers.h"
#include "LogCapture.h"

#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/packets/tcppacketreader.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint16_t kSession = 0x1234;
constexpr uint32_t kSock = 300;

Bytes DataPacket(uint16_t dst, uint32_t payloadLen, uint8_t fill, uint8_t version = 3)
{
    Bytes p(SESSION_DATA_HEAD_RELIABLE + payloadLen, fill);
    WriteSessionHead(p.data(), static_cast<uint16_t>(p.size()), dst, SESSION_PACKET_DATA, version);
    sessionwire::PutU16(p.data() + 5, fill);
    return p;
}

Bytes HeadOnly(uint8_t type, uint16_t dst = kSession)
{
    Bytes p(5);
    WriteSessionHeadOnly(p.data(), type, dst, 3);
    return p;
}

class Recorder : public ITcpPacketCallback
{
public:
    bool OnTcpPacket(uint16_t wDstSessionID, WNET_EVENT* ev, IWBuffer* pBuffer, uint16_t wUserSessionID) override
    {
        EXPECT_EQ(wDstSessionID, wUserSessionID);
        EXPECT_NE(ev, nullptr);
        packets.push_back(BufferBytes(pBuffer));
        if (onPacket)
            onPacket();
        return answers.empty() ? true : Next();
    }
    bool Next()
    {
        const bool a = answers.front();
        answers.erase(answers.begin());
        return a;
    }

    std::vector<Bytes> packets;
    std::vector<bool> answers; // results to give, in order; true once used up
    std::function<void()> onPacket;
};

class TcpPacketReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_reader.Init(&m_alloc, &m_rec));
        m_reader.SetVersion(3);
    }
    void TearDown() override
    {
        m_reader.Reset();
        EXPECT_EQ(m_alloc.live.load(), 0) << "a packet buffer leaked";
    }

    // Each event's bytes live in their own heap block, so reading past them is caught.
    bool Feed(const Bytes& bytes, uint32_t sock = kSock)
    {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
        if (!bytes.empty())
            std::memcpy(copy.get(), bytes.data(), bytes.size());
        WNET_EVENT ev{};
        ev.nEventType = WNET_EVENT_TCP_RECV_DATA;
        ev.nSockID = sock;
        ev.pData = copy.get();
        ev.nDataLen = static_cast<uint32_t>(bytes.size());
        return m_reader.ProcessTcpPacket(&ev, kSession);
    }
    bool FeedRange(const Bytes& stream, size_t from, size_t to)
    {
        return Feed(Bytes(stream.begin() + from, stream.begin() + to));
    }

    FakeAllocator m_alloc;
    Recorder m_rec;
    CTcpPacketReader m_reader;
};

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(TcpPacketReaderTest, OneAndAHalfPackets)
{
    const Bytes a = DataPacket(kSession, 10, 0xA1), b = DataPacket(kSession, 20, 0xB2);
    const Bytes stream = Concat({a, b});
    const size_t half = a.size() + b.size() / 2;
    EXPECT_TRUE(FeedRange(stream, 0, half));
    ASSERT_EQ(m_rec.packets.size(), 1u);
    EXPECT_EQ(m_rec.packets[0], a);
    EXPECT_TRUE(FeedRange(stream, half, stream.size()));
    ASSERT_EQ(m_rec.packets.size(), 2u);
    EXPECT_EQ(m_rec.packets[1], b);
}

TEST_F(TcpPacketReaderTest, HeadSplitOverEvents)
{
    const Bytes p = DataPacket(kSession, 3, 0x61);
    EXPECT_TRUE(FeedRange(p, 0, 2));
    EXPECT_TRUE(FeedRange(p, 2, p.size()));
    ASSERT_EQ(m_rec.packets.size(), 1u);
    EXPECT_EQ(m_rec.packets[0], p);

    for (size_t i = 0; i < p.size(); ++i)
        EXPECT_TRUE(FeedRange(p, i, i + 1));
    ASSERT_EQ(m_rec.packets.size(), 2u);
    EXPECT_EQ(m_rec.packets[1], p);
}

TEST_F(TcpPacketReaderTest, HeadOnlyPacketDeliveredWhenHeadCompletes)
{
    const Bytes hb = HeadOnly(SESSION_PACKET_HEARTBEAT);
    EXPECT_TRUE(FeedRange(hb, 0, 3));
    EXPECT_TRUE(m_rec.packets.empty());
    EXPECT_TRUE(FeedRange(hb, 3, 5));
    ASSERT_EQ(m_rec.packets.size(), 1u);
    EXPECT_EQ(m_rec.packets[0], hb);
}

// Every way of cutting a stream of mixed packets into two or three events gives back the same
// packets in the same order.
TEST_F(TcpPacketReaderTest, AnySplitOfAMergedStream)
{
    Bytes ack(8);
    WriteSessionAck(ack.data(), kSession, 3, 9);
    const std::vector<Bytes> packets = {DataPacket(kSession, 0, 1), HeadOnly(SESSION_PACKET_HEARTBEAT), ack,
                                        DataPacket(kSession, 40, 2), HeadOnly(SESSION_PACKET_BYE),
                                        DataPacket(kSession, 1, 3)};
    Bytes stream;
    for (const Bytes& p : packets)
        stream.insert(stream.end(), p.begin(), p.end());

    for (size_t cut1 = 0; cut1 <= stream.size(); ++cut1)
    {
        for (size_t cut2 = cut1; cut2 <= stream.size(); cut2 += 7)
        {
            m_rec.packets.clear();
            EXPECT_TRUE(FeedRange(stream, 0, cut1));
            EXPECT_TRUE(FeedRange(stream, cut1, cut2));
            EXPECT_TRUE(FeedRange(stream, cut2, stream.size()));
            ASSERT_EQ(m_rec.packets, packets) << "cuts " << cut1 << ", " << cut2;
        }
    }
}

TEST_F(TcpPacketReaderTest, LargestPacketAcrossManyEvents)
{
    const Bytes big = DataPacket(kSession, SESSION_MAX_PACKET_SIZE - SESSION_DATA_HEAD_RELIABLE, 0x5C);
    ASSERT_EQ(big.size(), 65535u);
    for (size_t at = 0; at < big.size(); at += 1400)
        EXPECT_TRUE(FeedRange(big, at, std::min(big.size(), at + 1400)));
    ASSERT_EQ(m_rec.packets.size(), 1u);
    EXPECT_EQ(m_rec.packets[0], big);
}

TEST_F(TcpPacketReaderTest, PooledBufferLargerThanThePacket)
{
    m_alloc.extraCapacity = 100;
    const Bytes a = DataPacket(kSession, 10, 1), b = DataPacket(kSession, 10, 2);
    EXPECT_TRUE(Feed(Concat({a, b})));
    ASSERT_EQ(m_rec.packets.size(), 2u);
    EXPECT_EQ(m_rec.packets[0], a) << "the packet holds exactly wPacketSize bytes";
    EXPECT_EQ(m_rec.packets[1], b);
}

TEST_F(TcpPacketReaderTest, RefusedHeads)
{
    struct Case
    {
        const char* name;
        Bytes head;
        const char* message;
    };
    const Case cases[] = {
        {"size 4", {0x00, 0x04, 0x12, 0x34, 0x03}, "wPacketSize too small"},
        {"type 10", {0x00, 0x05, 0x12, 0x34, 0xA3}, "bPacketType = 10"},
        {"type 15", {0x00, 0x05, 0x12, 0x34, 0xF3}, "bPacketType = 15"},
        {"another session", {0x00, 0x05, 0x12, 0x35, 0x63}, "wDstSessionID = 4661"},
        {"another version", {0x00, 0x05, 0x12, 0x34, 0x62}, "bVersion = 2"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        m_reader.Reset();
        m_rec.packets.clear();
        // The refused head is followed by a good packet in the same event: it goes with it.
        EXPECT_FALSE(Feed(Concat({c.head, HeadOnly(SESSION_PACKET_HEARTBEAT)}))) << c.name;
        EXPECT_TRUE(m_rec.packets.empty()) << c.name;
        EXPECT_EQ(log.Count(c.message), 1u) << c.name;
        // The reader stays on the refused head until it is reset.
        EXPECT_FALSE(Feed(HeadOnly(SESSION_PACKET_HEARTBEAT))) << c.name;
        EXPECT_TRUE(m_rec.packets.empty()) << c.name;
    }
    m_reader.Reset();
    EXPECT_TRUE(Feed(HeadOnly(SESSION_PACKET_HEARTBEAT)));
    EXPECT_EQ(m_rec.packets.size(), 1u);
}

TEST_F(TcpPacketReaderTest, NewSocketDropsPartialPacket)
{
    const Bytes a = DataPacket(kSession, 50, 0xAA), b = DataPacket(kSession, 5, 0xBB);
    EXPECT_TRUE(FeedRange(a, 0, 30));
    EXPECT_EQ(m_alloc.live.load(), 1);
    EXPECT_TRUE(Feed(b, kSock + 1));
    EXPECT_EQ(m_alloc.live.load(), 0) << "the partial packet of the old socket is released";
    ASSERT_EQ(m_rec.packets.size(), 1u);
    EXPECT_EQ(m_rec.packets[0], b);
}

TEST_F(TcpPacketReaderTest, NoBufferForNewPacket)
{
    LogCapture log;
    m_alloc.failAfter = 1;
    const Bytes a = DataPacket(kSession, 4, 1), b = DataPacket(kSession, 4, 2);
    EXPECT_FALSE(Feed(Concat({a, b})));
    ASSERT_EQ(m_rec.packets.size(), 1u);
    EXPECT_EQ(log.Count("Process TcpPacket error,out of memory"), 1u);
}

TEST_F(TcpPacketReaderTest, CallbackResultOfLastPacketCounts)
{
    const Bytes a = DataPacket(kSession, 1, 1), b = DataPacket(kSession, 1, 2);
    m_rec.answers = {true, false};
    EXPECT_FALSE(Feed(Concat({a, b})));
    m_rec.answers = {false, true};
    EXPECT_TRUE(Feed(Concat({a, b})));
    EXPECT_EQ(m_rec.packets.size(), 4u);
    // A refused packet followed by half a packet: no later packet replaced the refusal.
    m_rec.answers = {false};
    EXPECT_FALSE(Feed(Concat({a, Bytes(b.begin(), b.begin() + 3)})));
}

TEST_F(TcpPacketReaderTest, CallbackMayResetTheReader)
{
    const Bytes bye = HeadOnly(SESSION_PACKET_BYE), data = DataPacket(kSession, 8, 7);
    m_rec.onPacket = [&] { m_reader.Reset(); };
    EXPECT_TRUE(Feed(Concat({bye, data, Bytes(data.begin(), data.begin() + 4)})));
    EXPECT_EQ(m_rec.packets.size(), 2u);
}

TEST_F(TcpPacketReaderTest, UnusableReaderOrEvent)
{
    CTcpPacketReader bare;
    WNET_EVENT ev{};
    uint8_t byte = 0;
    ev.pData = &byte;
    ev.nDataLen = 1;
    EXPECT_FALSE(bare.ProcessTcpPacket(&ev, 1)) << "no allocator";
    EXPECT_FALSE(bare.Init(nullptr, &m_rec));
    EXPECT_FALSE(bare.Init(&m_alloc, nullptr));
    EXPECT_FALSE(m_reader.ProcessTcpPacket(nullptr, kSession));
    ev.pData = nullptr;
    EXPECT_FALSE(m_reader.ProcessTcpPacket(&ev, kSession)) << "length without bytes";
    EXPECT_TRUE(Feed({})) << "an empty event completes nothing and refuses nothing";
}

TEST_F(TcpPacketReaderTest, DestroyedWithPartialPacket)
{
    auto reader = std::make_unique<CTcpPacketReader>();
    ASSERT_TRUE(reader->Init(&m_alloc, &m_rec));
    reader->SetVersion(3);
    Bytes part = DataPacket(kSession, 30, 1);
    part.resize(12);
    WNET_EVENT ev{};
    ev.nSockID = kSock;
    ev.pData = part.data();
    ev.nDataLen = static_cast<uint32_t>(part.size());
    EXPECT_TRUE(reader->ProcessTcpPacket(&ev, kSession));
    EXPECT_EQ(m_alloc.live.load(), 1);
    reader.reset();
    EXPECT_EQ(m_alloc.live.load(), 0);
}

} // namespace
