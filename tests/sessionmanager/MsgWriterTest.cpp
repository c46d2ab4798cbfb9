/*
 * Checks the packets a message writer builds and sends, byte for byte, against a fake network and
 * a fake allocator. Make calls return a buffer the test must release, while Write calls build and
 * send in one step, so their bytes are read back from the fake network with TakeSent. Sizes and
 * numbers are expected high byte first, with the total packet size in the first two bytes. The
 * remaining tests cover size limits, failed encryption or allocation, the mapping of network
 * results, and a writer that is not initialised.
 */
#include "FakeBuffers.h"
#include "FakeNetwork.h"
#include "LogCapture.h"

#include "sessionmanager/packets/msgwriter.h"
#include "sessionmanager/sessiondefine.h"
#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/security/sessionsecurity.h"

#include "wbase/WClock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

using Bytes = std::vector<uint8_t>;
const uint8_t kAbc[] = {'a', 'b', 'c'};

class MsgWriterTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_writer.Init(&m_net, &m_alloc)); }
    // Runs after each fixture test, so the failure paths are also checked for buffers they took
    // and did not give back.
    void TearDown() override { EXPECT_EQ(m_alloc.live.load(), 0) << "a packet buffer leaked"; }

    // Makes a data packet, returns its bytes and releases it.
    Bytes Data(uint16_t dst, uint16_t seq, ISessionSecurity* sec, bool unreliable, const Bytes& payload,
               uint16_t* userSeq = nullptr)
    {
        IWBuffer* b = m_writer.MakeSessionData(dst, 3, seq, sec, unreliable, payload.data(),
                                               static_cast<uint32_t>(payload.size()));
        // Empty bytes stand for a refused packet. They cannot be mistaken for a built one, since
        // even an unreliable packet without payload has a 5-byte header.
        if (!b)
            return {};
        if (userSeq)
        {
            void* user = nullptr;
            // The pointer slot holds the sequence number itself, not an address, so it is cast
            // back and must not be dereferenced.
            b->GetUserData(&user);
            *userSeq = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(user));
        }
        Bytes out = BufferBytes(b);
        b->Release();
        return out;
    }

    FakeNetwork m_net;
    FakeAllocator m_alloc;
    CMsgWriter m_writer;
};

// A reliable header takes 7 bytes: size, destination, one type byte and the sequence number. With
// 3 payload bytes that makes 10, or 0x0A. An unreliable packet leaves out the sequence number,
// giving 5 + 3 = 8. A null security object and type 0 both leave the payload as it is.
TEST_F(MsgWriterTest, DataPacketBytes)
{
    uint16_t userSeq = 0;
    EXPECT_EQ(Data(0x1234, 5, GetSessionSecurity(0), false, Bytes(kAbc, kAbc + 3), &userSeq),
              (Bytes{0x00, 0x0A, 0x12, 0x34, 0x03, 0x00, 0x05, 0x61, 0x62, 0x63}));
    EXPECT_EQ(userSeq, 5) << "the sequence number rides along as user data";
    EXPECT_EQ(Data(0x1234, 5, GetSessionSecurity(0), true, Bytes(kAbc, kAbc + 3)),
              (Bytes{0x00, 0x08, 0x12, 0x34, 0x03, 0x61, 0x62, 0x63}));
    EXPECT_EQ(Data(0x1234, 5, nullptr, true, Bytes(kAbc, kAbc + 3)),
              (Bytes{0x00, 0x08, 0x12, 0x34, 0x03, 0x61, 0x62, 0x63}));
    EXPECT_EQ(Data(0x0001, 0xFFFF, nullptr, false, {}), (Bytes{0x00, 0x07, 0x00, 0x01, 0x03, 0xFF, 0xFF}));
}

// XOR keeps the payload length, so 6 bytes behind the 5-byte unreliable header give 11. The header
// stays in the clear, and decryption starts at offset 5.
TEST_F(MsgWriterTest, DataPacketWithXor)
{
    const Bytes payload{1, 2, 3, 4, 5, 6};
    const Bytes wire = Data(9, 1, GetSessionSecurity(SECURITY_TYPE_XOR), true, payload);
    ASSERT_EQ(wire.size(), 11u);
    EXPECT_EQ(wire[1], 11);
    uint8_t back[6];
    uint32_t used = 0;
    ASSERT_TRUE(GetSessionSecurity(SECURITY_TYPE_XOR)->Decrypt(wire.data() + 5, 6, nullptr, back, 6, &used));
    EXPECT_EQ(Bytes(back, back + 6), payload);
    EXPECT_NE(Bytes(wire.begin() + 5, wire.end()), payload);
}

// AES pads the payload to whole 16-byte blocks and puts one lead byte before them, holding the
// length modulo 16. For 17 bytes that is 1 + 32 = 33 with lead 1; for 16 it is 17 with lead 0. An
// empty payload has no block at all, just the lead byte.
TEST_F(MsgWriterTest, DataPacketWithAesByPayloadLength)
{
    struct Case
    {
        uint32_t len;
        uint32_t wirePayload;
        uint8_t lead;
    };
    ISessionSecurity* aes = GetSessionSecurity(SECURITY_TYPE_AES_ECB);
    for (const Case& c : {Case{0, 1, 0}, Case{1, 17, 1}, Case{15, 17, 15}, Case{16, 17, 0}, Case{17, 33, 1}})
    {
        for (bool unreliable : {false, true})
        {
            Bytes payload(c.len);
            for (uint32_t i = 0; i < c.len; ++i)
                payload[i] = static_cast<uint8_t>(i + 1);
            const Bytes wire = Data(0x0102, 7, aes, unreliable, payload);
            const uint32_t head = unreliable ? 5 : 7;
            ASSERT_EQ(wire.size(), head + c.wirePayload) << c.len;
            SessionDataInfo info{};
            ASSERT_TRUE(ReadSessionData(wire.data(), static_cast<uint32_t>(wire.size()), head, &info));
            EXPECT_EQ(info.head.wPacketSize, wire.size());
            EXPECT_EQ(info.pbPayload[0], c.lead) << c.len;
            // Sized for the padded payload, which is longer than the plain one; the count from
            // Decrypt then cuts off lead byte and padding.
            Bytes back(info.dwPayloadLen);
            uint32_t used = 0;
            ASSERT_TRUE(aes->Decrypt(info.pbPayload, info.dwPayloadLen, nullptr, back.data(),
                                     info.dwPayloadLen, &used));
            EXPECT_EQ(Bytes(back.begin(), back.begin() + used), payload) << c.len;
        }
    }
    // An empty payload without a pointer still gives the lone lead byte.
    IWBuffer* b = m_writer.MakeSessionData(1, 3, 0, aes, true, nullptr, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(BufferBytes(b), (Bytes{0x00, 0x06, 0x00, 0x01, 0x03, 0x00}));
    b->Release();
}

// The size field has 16 bits, so a packet may have at most 65535 bytes: 7 + 65528 reliable, 5 +
// 65530 unreliable. With AES, 65520 bytes are 4095 full blocks and take 65521 with the lead byte.
// One byte more needs another block and passes the limit with either header.
TEST_F(MsgWriterTest, DataPacketSizeLimits)
{
    LogCapture log;
    struct Case
    {
        uint8_t security;
        bool unreliable;
        uint32_t largest; // the largest payload that still fits
    };
    for (const Case& c : {Case{0, false, 65528}, Case{0, true, 65530}, Case{1, false, 65528},
                          Case{1, true, 65530}, Case{2, false, 65520}, Case{2, true, 65520}})
    {
        const Bytes fits(c.largest, 0x33), tooBig(c.largest + 1, 0x33);
        ISessionSecurity* sec = GetSessionSecurity(c.security);
        const Bytes wire = Data(1, 1, sec, c.unreliable, fits);
        EXPECT_LE(wire.size(), 65535u) << int(c.security) << c.unreliable;
        EXPECT_FALSE(wire.empty()) << int(c.security) << c.unreliable;
        EXPECT_TRUE(Data(1, 1, sec, c.unreliable, tooBig).empty()) << int(c.security) << c.unreliable;
    }
    // One line for each of the six oversized payloads; the ones that fit must log nothing of the
    // kind.
    EXPECT_EQ(log.Count("packet too large"), 6u);
}

// Fails each encryption but inherits the rest from the XOR class, so the log still reports
// security type 1.
class RefusingSecurity : public CSessionSecurityXor
{
public:
    RefusingSecurity() : CSessionSecurityXor(0) {}
    bool Encrypt(const uint8_t*, uint32_t, uint32_t*, uint8_t*, uint32_t, uint32_t*) override { return false; }
};

TEST_F(MsgWriterTest, DataPacketFailures)
{
    LogCapture log;
    RefusingSecurity refusing;
    EXPECT_TRUE(Data(3, 1, &refusing, false, Bytes(kAbc, kAbc + 3)).empty());
    EXPECT_EQ(log.Count("MakeSessionData encrypt data failed,dst sessionid = 3,size = 10,security type = 1"), 1u);
    // Set only after the encryption case, which has to fail for its own reason. It stays in force
    // for the request builders below, which must return null too.
    m_alloc.failAfter = 0;
    EXPECT_TRUE(Data(3, 1, nullptr, false, Bytes(kAbc, kAbc + 3)).empty());
    EXPECT_EQ(log.Count("MakeSessionData alloc memory failed,dst sessionid = 3,size = 10"), 1u);
    EXPECT_EQ(m_writer.MakeSessionReq(1, 2, 0), nullptr);
    EXPECT_EQ(m_writer.MakeSessionRereq(1, 3, 2, 3, 0, 0, 0), nullptr);
}

// The last two bytes of the reconnect request carry the final argument, 0x0102, and its sixth
// byte, 0x20, holds the 2 in the high half.
TEST_F(MsgWriterTest, RequestAndReconnectRequest)
{
    IWBuffer* req = m_writer.MakeSessionReq(0x0203, 0x0405, 2);
    ASSERT_NE(req, nullptr);
    EXPECT_EQ(BufferBytes(req), (Bytes{0x00, 0x0D, 0x00, 0x00, 0x13, 0x32, 0x02, 0x03, 0x04, 0x05, 0, 1, 2}));
    // The same buffer can be sent again and again (a connector repeats its request over UDP).
    EXPECT_EQ(m_writer.SendBuffer(req, 40, false, 0x0100007F, 5000), S_OK);
    EXPECT_EQ(m_writer.SendBuffer(req, 40, false, 0x0100007F, 5000), S_OK);
    // Sending leaves the caller's reference alone, so after two sends one release is still due;
    // TearDown would report the buffer otherwise.
    req->Release();
    const auto sent = m_net.TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].bytes.size(), 13u);
    EXPECT_EQ(sent[1].port, 5000);

    IWBuffer* rereq = m_writer.MakeSessionRereq(0x1234, 3, 0x0A0B, 0x0C0D, 0, 2, 0x0102);
    ASSERT_NE(rereq, nullptr);
    EXPECT_EQ(BufferBytes(rereq), (Bytes{0x00, 0x0C, 0x12, 0x34, 0x43, 0x20, 0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x02}));
    rereq->Release();
}

// The high half of the fifth byte tells the packets apart: 5 for an ack, 3 for a bye, 6 for a
// heartbeat, 9 for its ack and 2 for a reply.
TEST_F(MsgWriterTest, WriteOperationsSendTheirBytes)
{
    constexpr uint32_t kTcpSock = 300, kUdpSock = 4;
    const uint32_t ip = inet_addr("192.0.2.9");
    EXPECT_EQ(m_writer.WriteSessionAck(0x1234, 3, 5, kTcpSock, true, ip, 9), S_OK);
    EXPECT_EQ(m_writer.WriteSessionBye(0x1234, 3, kUdpSock, false, ip, 9), S_OK);
    EXPECT_EQ(m_writer.WriteSessionHeartbeat(0x1234, 3, kTcpSock, true, 0, 0), S_OK);
    EXPECT_EQ(m_writer.WriteSessionHeartbeatAck(0x1234, 3, kTcpSock, true, 0, 0), S_OK);
    EXPECT_EQ(m_writer.WriteSessionRep(7, 9, SESSION_REP_ACCEPTED, 2, 0, kUdpSock, false, ip, 9), S_OK);
    EXPECT_EQ(m_writer.WriteSessionRep(7, 9, SESSION_REP_REFUSED, 0, 0, kUdpSock, false, ip, 9), S_OK);

    const auto sent = m_net.TakeSent();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].bytes, (Bytes{0x00, 0x08, 0x12, 0x34, 0x53, 0x01, 0x00, 0x05}));
    EXPECT_TRUE(sent[0].tcp);
    EXPECT_EQ(sent[0].sock, kTcpSock);
    EXPECT_EQ(sent[1].bytes, (Bytes{0x00, 0x05, 0x12, 0x34, 0x33}));
    EXPECT_FALSE(sent[1].tcp);
    EXPECT_EQ(sent[1].ip, ip);
    EXPECT_EQ(sent[1].port, 9);
    EXPECT_EQ(sent[2].bytes, (Bytes{0x00, 0x05, 0x12, 0x34, 0x63}));
    EXPECT_EQ(sent[3].bytes, (Bytes{0x00, 0x05, 0x12, 0x34, 0x93}));
    // The sixth byte joins two arguments: the 2 in the high half and the accepted result, 0, in
    // the low half. The refused reply below has them as 0 and 0xF.
    EXPECT_EQ(sent[4].bytes, (Bytes{0x00, 0x0A, 0x00, 0x07, 0x23, 0x20, 0x00, 0x09, 0x00, 0x00}));
    EXPECT_EQ(sent[5].bytes, (Bytes{0x00, 0x0A, 0x00, 0x07, 0x23, 0x0F, 0x00, 0x09, 0x00, 0x00}));
}

TEST_F(MsgWriterTest, PingAndReplyOverUdp)
{
    const uint32_t ip = inet_addr("10.1.2.3");
    EXPECT_EQ(m_writer.WriteSessionPing(8, ip, 6000, 0xC0FFEE01), S_OK);
    auto sent = m_net.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].tcp);
    EXPECT_EQ(sent[0].ip, ip);
    EXPECT_EQ(sent[0].port, 6000);
    SessionPingInfo ping{};
    ASSERT_TRUE(ReadSessionPing(sent[0].bytes.data(), 13, &ping));
    EXPECT_EQ(ping.head.bPacketType, SESSION_PACKET_PING);
    // The address value is already in network order in memory, so on a little-endian machine
    // writing it high byte first reverses its four bytes.
    EXPECT_EQ(Bytes(sent[0].bytes.begin() + 5, sent[0].bytes.begin() + 9), (Bytes{3, 2, 1, 10}));
    EXPECT_EQ(ping.dwPingTime, 0xC0FFEE01u);

    // The reply echoes the address and time read from the ping, but goes to the separate target
    // given last, as the port check shows.
    EXPECT_EQ(m_writer.WriteSessionPingRep(8, ping.dwPingIP, ping.dwPingTime, inet_addr("10.9.9.9"), 3001), S_OK);
    sent = m_net.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes[4], 0x83);
    EXPECT_EQ(sent[0].port, 3001);
}

// Results 0, 5 and 8 each have their own return code, and the other values tried become E_FAIL.
// Each is tried over TCP and UDP, since both must map alike.
TEST_F(MsgWriterTest, SendResultMapping)
{
    struct Case
    {
        uint32_t network;
        HRESULT expected;
    };
    for (const Case& c : {Case{0, S_OK}, Case{5, E_INVALIDARG}, Case{8, SESSION_E_PENDING}, Case{1, E_FAIL},
                          Case{16, E_FAIL}, Case{17, E_FAIL}})
    {
        m_net.sendResult = c.network;
        EXPECT_EQ(m_writer.WriteSessionHeartbeat(1, 3, 300, true, 0, 0), c.expected) << c.network;
        EXPECT_EQ(m_writer.WriteSessionHeartbeat(1, 3, 4, false, 1, 1), c.expected) << c.network;
    }
    // Drops what the loop recorded, so the final check sees just the two calls below. The fake
    // still returns 17, which would give E_FAIL, so the distinct codes show that the network's
    // result was not used.
    m_net.TakeSent();
    EXPECT_EQ(m_writer.WriteSessionBye(1, 3, 0, true, 0, 0), SESSION_E_NO_SOCKET);
    EXPECT_EQ(m_writer.SendBuffer(nullptr, 300, true, 0, 0), E_POINTER);
    EXPECT_TRUE(m_net.TakeSent().empty()) << "nothing is sent without a socket";
}

// Uses no fixture, because its SetUp would already have bound the writer. Init with either pointer
// null must fail and leave the writer unbound: builders return null and writes return E_POINTER.
TEST(MsgWriterUnbound, NothingIsBuiltOrSent)
{
    FakeNetwork net;
    FakeAllocator alloc;
    CMsgWriter writer;
    EXPECT_FALSE(writer.Init(nullptr, &alloc));
    EXPECT_FALSE(writer.Init(&net, nullptr));
    EXPECT_EQ(writer.MakeSessionReq(1, 1, 0), nullptr);
    EXPECT_EQ(writer.MakeSessionData(1, 3, 1, nullptr, false, kAbc, 3), nullptr);
    EXPECT_EQ(writer.WriteSessionBye(1, 3, 300, true, 0, 0), E_POINTER);
    ASSERT_TRUE(writer.Init(&net, &alloc));
    // Uninit must bring back the same refusals as before the first successful Init.
    writer.Uninit();
    EXPECT_EQ(writer.WriteSessionPing(4, 1, 1, 1), E_POINTER);
    EXPECT_EQ(writer.MakeSessionRereq(1, 3, 1, 1, 0, 0, 0), nullptr);
    EXPECT_TRUE(net.TakeSent().empty());
    // Covers the whole test: the refused builds must stop before they ask for a buffer, not
    // allocate one and release it.
    EXPECT_EQ(alloc.allocations.load(), 0);
}

} // namespace
