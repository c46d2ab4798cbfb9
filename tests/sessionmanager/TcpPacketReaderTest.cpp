#include "FakeBuffers.h"
#include "LogCapture.h"

#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/packets/tcppacketreader.h"

#include "wbase/WMemoryAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
        void* at = nullptr;
        pBuffer->GetBuffer(&at);
        where.push_back(static_cast<const uint8_t*>(at));
        if (keep)
        {
            pBuffer->AddRef();
            kept.push_back(pBuffer);
        }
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
    std::vector<const uint8_t*> where; // each packet's first byte, where the callee found it
    std::vector<bool> answers; // results to give, in order; true once used up
    std::function<void()> onPacket;
    bool keep = false; // keeps a reference to every packet, in kept
    std::vector<IWBuffer*> kept;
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

// Reads that the network hands over in its pooled buffers: packets that lie whole in one are
// passed on where they lie, the rest are collected into buffers of their own.
class HeldReadTest : public TcpPacketReaderTest
{
protected:
    void SetUp() override
    {
        TcpPacketReaderTest::SetUp();
        ASSERT_TRUE(m_pool.Init(256, 0x40000, 2));
    }
    void TearDown() override
    {
        for (IWBuffer* buffer : m_rec.kept)
            buffer->Release();
        TcpPacketReaderTest::TearDown();
    }
    // Feeds bytes from a pooled buffer of at least capacity bytes, starting at offset, as the
    // network's event does, and lets the buffer go afterwards as the event's release does.
    bool FeedHeld(const Bytes& bytes, uint32_t capacity = 0, uint32_t offset = 0)
    {
        WBASELIB::WBuffer* holder = m_pool.Alloc(std::max(capacity, offset + static_cast<uint32_t>(bytes.size())));
        if (!holder)
            return false;
        std::memcpy(holder->GetBuffer() + offset, bytes.data(), bytes.size());
        m_holder = holder->GetBuffer();
        m_holderEnd = m_holder + holder->GetBufferSize();
        WNET_EVENT ev{};
        ev.nEventType = WNET_EVENT_TCP_RECV_DATA;
        ev.nSockID = kSock;
        ev.pData = holder->GetBuffer() + offset;
        ev.nDataLen = static_cast<uint32_t>(bytes.size());
        const bool result = m_reader.ProcessTcpPacket(&ev, kSession, holder);
        holder->Release();
        return result;
    }
    bool InPlace(size_t i) const { return m_rec.where[i] >= m_holder && m_rec.where[i] < m_holderEnd; }

    WBASELIB::WMemoryAllocator m_pool;
    const uint8_t* m_holder = nullptr;
    const uint8_t* m_holderEnd = nullptr;
};

Bytes Packet(uint8_t type, uint16_t size, uint8_t fill)
{
    Bytes p(size, fill);
    WriteSessionHead(p.data(), size, kSession, type, 3);
    return p;
}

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

// Whole packets of a read that is mostly data are handed on in place; the one cut at the read's
// end is collected and completed from the next read, in its own buffer.
TEST_F(HeldReadTest, WholePacketsOfADenseReadAreHandedOnWhereTheyLie)
{
    const Bytes a = DataPacket(kSession, 40000, 0xA1), b = DataPacket(kSession, 30000, 0xB2),
                c = DataPacket(kSession, 5000, 0xC3), d = DataPacket(kSession, 9000, 0xD4);
    const Bytes hb = HeadOnly(SESSION_PACKET_HEARTBEAT);
    const Bytes stream = Concat({a, hb, b, c, d});
    const size_t cut = stream.size() - d.size() / 2;
    EXPECT_TRUE(FeedHeld(Bytes(stream.begin(), stream.begin() + cut), 0, 100));
    ASSERT_EQ(m_rec.packets.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(InPlace(i)) << i;
    EXPECT_TRUE(FeedHeld(Bytes(stream.begin() + cut, stream.end())));
    ASSERT_EQ(m_rec.packets.size(), 5u);
    EXPECT_FALSE(InPlace(4)) << "the packet cut between reads is collected";
    EXPECT_EQ(m_rec.packets, (std::vector<Bytes>{a, hb, b, c, d}));
    EXPECT_EQ(m_alloc.live.load(), 0);
}

// A read whose data packets fill less than half of its buffer is copied packet by packet: a
// small data packet among large packets of other types would otherwise hold the whole buffer.
TEST_F(HeldReadTest, SparseReadsAndForeignBytesAreCopied)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> packets;
        uint32_t capacity;
    };
    const Case cases[] = {
        {"small data among heartbeats", {DataPacket(kSession, 100, 1), Packet(SESSION_PACKET_HEARTBEAT, 60000, 2)}, 0},
        {"data in a buffer more than twice its size", {DataPacket(kSession, 20000, 3)}, 0x20000},
    };
    for (const Case& c : cases)
    {
        m_rec.packets.clear();
        m_rec.where.clear();
        Bytes stream;
        for (const Bytes& p : c.packets)
            stream.insert(stream.end(), p.begin(), p.end());
        EXPECT_TRUE(FeedHeld(stream, c.capacity)) << c.name;
        ASSERT_EQ(m_rec.packets, c.packets) << c.name;
        for (size_t i = 0; i < c.packets.size(); ++i)
            EXPECT_FALSE(InPlace(i)) << c.name << ", packet " << i;
    }
    // A holder that does not hold the event's bytes is not used.
    WBASELIB::WBuffer* other = m_pool.Alloc(1000);
    ASSERT_NE(other, nullptr);
    m_rec.packets.clear();
    const Bytes p = DataPacket(kSession, 500, 4);
    Bytes copy = p;
    WNET_EVENT ev{};
    ev.nSockID = kSock;
    ev.pData = copy.data();
    ev.nDataLen = static_cast<uint32_t>(copy.size());
    EXPECT_TRUE(m_reader.ProcessTcpPacket(&ev, kSession, other));
    other->Release();
    ASSERT_EQ(m_rec.packets.size(), 1u);
    EXPECT_EQ(m_rec.packets[0], p);
    EXPECT_EQ(m_alloc.live.load(), 0);
}

// Each kept read counts with its buffer's whole capacity, whatever share of it its kept packets
// fill: past the reader's bound reads are copied, and a read's charge goes back with its last
// packet (or at once when the callee kept none of them).
TEST_F(HeldReadTest, KeptReadsStayWithinTheBoundWholeBuffersCounted)
{
    constexpr uint32_t kCapacity = 0x10000;
    ASSERT_TRUE(m_reader.Init(&m_alloc, &m_rec, 3 * kCapacity));
    const Bytes read = Concat({DataPacket(kSession, 1, 0x31), DataPacket(kSession, 40000, 0x32)});
    std::vector<bool> inPlace;
    m_rec.keep = true;
    for (int i = 0; i < 5; ++i)
    {
        const size_t first = m_rec.packets.size();
        EXPECT_TRUE(FeedHeld(read, kCapacity));
        ASSERT_EQ(m_rec.packets.size(), first + 2);
        inPlace.push_back(InPlace(first));
        // The callee keeps only the small packet: the large one goes, as a dropped duplicate.
        m_rec.kept.back()->Release();
        m_rec.kept.pop_back();
        EXPECT_LE(m_reader.HeldBytes(), 3u * kCapacity);
    }
    EXPECT_EQ(inPlace, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(m_reader.HeldBytes(), 3u * kCapacity);
    // A read whose packets nobody keeps is given back at once.
    m_rec.keep = false;
    m_rec.kept.front()->Release();
    m_rec.kept.erase(m_rec.kept.begin());
    EXPECT_EQ(m_reader.HeldBytes(), 2u * kCapacity);
    EXPECT_TRUE(FeedHeld(read, kCapacity));
    EXPECT_TRUE(InPlace(m_rec.packets.size() - 1));
    EXPECT_EQ(m_reader.HeldBytes(), 2u * kCapacity);
    for (IWBuffer* buffer : m_rec.kept)
        buffer->Release();
    m_rec.kept.clear();
    EXPECT_EQ(m_reader.HeldBytes(), 0u);
}

// A packet handed on in place keeps the read's buffer out of the pool for as long as anyone
// holds it, and may be rewritten in place (a cipher deciphers it there); the buffer goes back
// with the last packet.
TEST_F(HeldReadTest, PacketsKeepTheirReadsBufferUntilTheLastIsReleased)
{
    m_rec.keep = true;
    const Bytes a = DataPacket(kSession, 40000, 0x11), b = DataPacket(kSession, 30000, 0x22);
    EXPECT_TRUE(FeedHeld(Concat({a, b})));
    ASSERT_EQ(m_rec.kept.size(), 2u);
    ASSERT_TRUE(InPlace(0) && InPlace(1));
    // The event's reference is gone: a buffer of the same class now comes from elsewhere.
    WBASELIB::WBuffer* next = m_pool.Alloc(a.size() + b.size());
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->GetBuffer(), m_holder);
    std::memset(next->GetBuffer(), 0xEE, next->GetBufferSize());
    EXPECT_EQ(BufferBytes(m_rec.kept[0]), a);
    EXPECT_EQ(BufferBytes(m_rec.kept[1]), b);

    IWBuffer* first = m_rec.kept[0];
    uint32_t size = 0;
    first->GetBufferSize(&size);
    EXPECT_EQ(size, a.size()) << "nothing can be appended behind the packet";
    EXPECT_EQ(first->AppendData("x", 1), E_OUTOFMEMORY);
    const Bytes head(a.begin(), a.begin() + 9);
    EXPECT_EQ(first->SetData(head.data(), 9), S_OK);
    EXPECT_EQ(BufferBytes(first), head);
    EXPECT_EQ(BufferBytes(m_rec.kept[1]), b) << "the next packet is untouched";

    for (IWBuffer* buffer : m_rec.kept)
        buffer->Release();
    m_rec.kept.clear();
    next->Release();
    // Back in the pool: the next two buffers of that class are the two used above.
    WBASELIB::WBuffer* again1 = m_pool.Alloc(a.size() + b.size());
    WBASELIB::WBuffer* again2 = m_pool.Alloc(a.size() + b.size());
    ASSERT_TRUE(again1 && again2);
    EXPECT_TRUE(again1->GetBuffer() == m_holder || again2->GetBuffer() == m_holder);
    again1->Release();
    again2->Release();
}

} // namespace
