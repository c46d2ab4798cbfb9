// The wire bytes of every packet kind, and the readers' refusal of packets that do not hold
// what their head claims.
#include "sessionmanager/packets/sessionpacket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;


// Runs a packet writer on a local buffer and keeps as many bytes as the writer says it wrote, so
// the comparisons test the returned length together with the content. The buffer holds 64 bytes
// and the writer does not learn that limit; the longest packet here has 13.
template <typename F>
Bytes Write(F&& f)
{
    uint8_t out[64];
    const uint32_t n = f(out);
    return Bytes(out, out + n);
}

TEST(SessionWire, HeadOnlyPackets)
{
    // The first two bytes are the packet's size, 5, and the next two the destination id, both high
    // byte first. The last byte holds the type in its high nibble and the version in its low one:
    // 0x33 is type 3, version 3. Only the type changes below, to 6 and 9.
    EXPECT_EQ(Write([](uint8_t* o) { return WriteSessionHeadOnly(o, SESSION_PACKET_BYE, 0x1234, 3); }),
              (Bytes{0x00, 0x05, 0x12, 0x34, 0x33}));
    EXPECT_EQ(Write([](uint8_t* o) { return WriteSessionHeadOnly(o, SESSION_PACKET_HEARTBEAT, 0x1234, 3); }),
              (Bytes{0x00, 0x05, 0x12, 0x34, 0x63}));
    EXPECT_EQ(Write([](uint8_t* o) { return WriteSessionHeadOnly(o, SESSION_PACKET_HEARTBEAT_ACK, 0x1234, 3); }),
              (Bytes{0x00, 0x05, 0x12, 0x34, 0x93}));
    // A session of an older version writes its own version nibble.
    EXPECT_EQ(Write([](uint8_t* o) { return WriteSessionHeadOnly(o, SESSION_PACKET_BYE, 1, 2); }),
              (Bytes{0x00, 0x05, 0x00, 0x01, 0x32}));
}

TEST(SessionWire, AckAndItsReader)
{
    const Bytes ack = Write([](uint8_t* o) { return WriteSessionAck(o, 0x1234, 3, 5); });
    // After the five-byte head (0x53 is type 5, version 3) comes a byte that must be 0x01, then
    // the sequence number in two bytes, which makes 8 in all.
    EXPECT_EQ(ack, (Bytes{0x00, 0x08, 0x12, 0x34, 0x53, 0x01, 0x00, 0x05}));
    uint16_t seq = 0;
    ASSERT_TRUE(ReadSessionAck(ack.data(), 8, &seq));
    EXPECT_EQ(seq, 5);

    Bytes wrongNibble = ack;
    wrongNibble[5] = 0x02;
    Bytes wrongSize = ack;
    // Here the size field and the length agree on 9, so the refusal shows that an ack must be
    // exactly 8 bytes, not merely consistent with itself.
    wrongSize[1] = 0x09;
    wrongSize.push_back(0);
    const Bytes shortAck(ack.begin(), ack.begin() + 7);
    // A recognisable value is stored first, so that a reader which wrote its output before
    // finishing its checks would be noticed.
    seq = 77;
    EXPECT_FALSE(ReadSessionAck(wrongNibble.data(), 8, &seq));
    EXPECT_FALSE(ReadSessionAck(wrongSize.data(), 9, &seq));
    EXPECT_FALSE(ReadSessionAck(shortAck.data(), 7, &seq));
    EXPECT_EQ(seq, 77) << "a refused ack changes nothing";
}

TEST(SessionWire, RequestAsThisSystemSendsIt)
{
    const uint8_t offer[] = {0, 1, 2};
    for (uint8_t type : {0, 1, 2})
    {
        const Bytes req = Write([&](uint8_t* o) { return WriteSessionReq(o, 0xABCD, 0x0102, type, offer, 3); });
        // The size is 10 fixed bytes plus one for each of the 3 offered types, 0x0D. The
        // destination id is 0, since the requester does not know the peer's id yet. Byte 5 holds
        // the count in its high nibble and the session type in its low one, so type 2 gives 0x32.
        EXPECT_EQ(req, (Bytes{0x00, 0x0D, 0x00, 0x00, 0x13, static_cast<uint8_t>(0x30 | type), 0xAB, 0xCD,
                              0x01, 0x02, 0x00, 0x01, 0x02}));
        SessionReqInfo info{};
        ASSERT_TRUE(ReadSessionReq(req.data(), 13, &info));
        EXPECT_EQ(info.head.bPacketType, SESSION_PACKET_REQ);
        EXPECT_EQ(info.head.bVersion, 3);
        EXPECT_EQ(info.bSessionType, type);
        EXPECT_EQ(info.bSecurityCount, 3);
        EXPECT_EQ(info.wApplicationID, 0xABCD);
        EXPECT_EQ(info.wSrcSessionID, 0x0102);
        EXPECT_EQ(Bytes(info.pbSecurityTypes, info.pbSecurityTypes + 3), Bytes(offer, offer + 3));
    }
}

TEST(SessionWire, RequestReaderNeedsLengthSizeAndCountToAgree)
{
    const uint8_t offer[] = {0, 1, 2};
    const Bytes good = Write([&](uint8_t* o) { return WriteSessionReq(o, 1, 2, 0, offer, 3); });
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    Bytes countTooLarge = good;
    countTooLarge[5] = 0xF0; // claims 15 types in a 13-byte packet
    Bytes sizeDisagrees = good;
    // The field now says 12 while 13 bytes are handed over. The next case turns this round: the
    // field still says 13 but 14 bytes are present.
    sizeDisagrees[1] = 0x0C;
    Bytes trailing = good;
    trailing.push_back(9);
    const Case cases[] = {
        {"count beyond the packet", countTooLarge},
        {"wPacketSize differs from length", sizeDisagrees},
        {"bytes after the offer", trailing},
        {"shorter than the fixed part", Bytes(good.begin(), good.begin() + 9)},
        {"head only", Bytes(good.begin(), good.begin() + 5)},
    };
    for (const Case& c : cases)
    {
        SessionReqInfo info{};
        EXPECT_FALSE(ReadSessionReq(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &info)) << c.name;
    }
    // An offer of no types is well formed.
    const Bytes none = Write([&](uint8_t* o) { return WriteSessionReq(o, 1, 2, 1, nullptr, 0); });
    SessionReqInfo info{};
    ASSERT_TRUE(ReadSessionReq(none.data(), 10, &info));
    EXPECT_EQ(info.bSecurityCount, 0);
}

TEST(SessionWire, ReplyAcceptAndRefuse)
{
    const Bytes accept = Write([](uint8_t* o) { return WriteSessionRep(o, 7, 9, SESSION_REP_ACCEPTED, 2, 0); });
    // In byte 5 the high nibble is the cipher and the low nibble the result: 0x20 is cipher 2,
    // accepted. The refusal below has 0x0F, cipher 0 with result 15.
    EXPECT_EQ(accept, (Bytes{0x00, 0x0A, 0x00, 0x07, 0x23, 0x20, 0x00, 0x09, 0x00, 0x00}));
    const Bytes refuse = Write([](uint8_t* o) { return WriteSessionRep(o, 7, 9, SESSION_REP_REFUSED, 0, 0); });
    EXPECT_EQ(refuse, (Bytes{0x00, 0x0A, 0x00, 0x07, 0x23, 0x0F, 0x00, 0x09, 0x00, 0x00}));

    SessionRepInfo info{};
    // A resumed session carries the last received sequence number in the final two bytes. 0xFFFE
    // lies near the top of the 16-bit range, so a narrower or signed reading would show.
    const Bytes resumed = Write([](uint8_t* o) { return WriteSessionRep(o, 7, 9, 0, 1, 0xFFFE); });
    ASSERT_TRUE(ReadSessionRep(resumed.data(), 10, &info));
    EXPECT_EQ(info.head.wDstSessionID, 7);
    EXPECT_EQ(info.bResult, 0);
    EXPECT_EQ(info.bSecurityType, 1);
    EXPECT_EQ(info.wSrcSessionID, 9);
    EXPECT_EQ(info.wLastRecvSeq, 0xFFFE);

    Bytes longer = accept;
    longer.push_back(0);
    EXPECT_FALSE(ReadSessionRep(longer.data(), 11, &info));
    EXPECT_FALSE(ReadSessionRep(accept.data(), 9, &info));
}

TEST(SessionWire, ReconnectRequest)
{
    const Bytes rereq = Write([](uint8_t* o) { return WriteSessionRereq(o, 0x1234, 3, 0x0A0B, 0x0C0D, 0, 2, 0x0102); });
    // Byte 5 packs the cipher above the session type, so cipher 2 with type 0 is 0x20. Unlike the
    // first request, this packet names a destination session, because the peer's id is known from
    // the earlier connection.
    EXPECT_EQ(rereq, (Bytes{0x00, 0x0C, 0x12, 0x34, 0x43, 0x20, 0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x02}));
    SessionRereqInfo info{};
    ASSERT_TRUE(ReadSessionRereq(rereq.data(), 12, &info));
    EXPECT_EQ(info.head.bPacketType, SESSION_PACKET_REREQ);
    EXPECT_EQ(info.bSessionType, 0);
    EXPECT_EQ(info.bSecurityType, 2);
    EXPECT_EQ(info.wApplicationID, 0x0A0B);
    EXPECT_EQ(info.wSrcSessionID, 0x0C0D);
    EXPECT_EQ(info.wLastRecvSeq, 0x0102);

    EXPECT_FALSE(ReadSessionRereq(rereq.data(), 11, &info));
    Bytes claimsShort = rereq;
    // All 12 bytes are present but the size field claims 5, so a reader looking only at the length
    // would accept it.
    claimsShort[1] = 0x05;
    EXPECT_FALSE(ReadSessionRereq(claimsShort.data(), 12, &info));
}

TEST(SessionWire, PingCarriesAddressLastOctetFirst)
{
    const uint32_t ip = inet_addr("10.1.2.3"); // network byte order, as the network hands it
    const Bytes ping = Write([&](uint8_t* o) { return WriteSessionPing(o, SESSION_PACKET_PING, ip, 0x11223344); });
    EXPECT_EQ(ping, (Bytes{0x00, 0x0D, 0x00, 0x00, 0x73, 0x03, 0x02, 0x01, 0x0A, 0x11, 0x22, 0x33, 0x44}));

    SessionPingInfo info{};
    ASSERT_TRUE(ReadSessionPing(ping.data(), 13, &info));
    EXPECT_EQ(info.dwPingIP, ip);
    EXPECT_EQ(info.dwPingTime, 0x11223344u);
    // The reply copies both fields byte for byte.
    const Bytes reply = Write([&](uint8_t* o) {
        return WriteSessionPing(o, SESSION_PACKET_PING_REP, info.dwPingIP, info.dwPingTime);
    });
    EXPECT_EQ(reply[4], 0x83);
    // The comparison starts at byte 5 because the heads differ in the type nibble: 0x73 for the
    // ping, 0x83 for the reply.
    EXPECT_EQ(Bytes(reply.begin() + 5, reply.end()), Bytes(ping.begin() + 5, ping.end()));

    Bytes claims14 = ping;
    claims14[1] = 14;
    EXPECT_FALSE(ReadSessionPing(claims14.data(), 13, &info));
    EXPECT_FALSE(ReadSessionPing(ping.data(), 12, &info));
}

TEST(SessionWire, DataReaderBoundsThePayloadByTheHead)
{
    const Bytes reliable{0x00, 0x0A, 0x12, 0x34, 0x03, 0x00, 0x05, 'a', 'b', 'c'};
    SessionDataInfo info{};
    // The sequenced head is the five common bytes plus a two-byte sequence number, so 10 - 7
    // leaves 3 bytes of payload. pbPayload points into the packet itself, so the packet must
    // outlive the use of info.
    ASSERT_TRUE(ReadSessionData(reliable.data(), 10, SESSION_DATA_HEAD_RELIABLE, &info));
    EXPECT_EQ(info.wSeqNum, 5);
    EXPECT_EQ(info.dwPayloadLen, 3u);
    EXPECT_EQ(info.pbPayload, reliable.data() + 7);

    const Bytes unreliable{0x00, 0x08, 0x12, 0x34, 0x03, 'a', 'b', 'c'};
    ASSERT_TRUE(ReadSessionData(unreliable.data(), 8, SESSION_DATA_HEAD_UNRELIABLE, &info));
    EXPECT_EQ(info.dwPayloadLen, 3u);
    // info still held 5 from the packet before, so 0 proves that the reader clears the number when
    // the head carries none.
    EXPECT_EQ(info.wSeqNum, 0);

    struct Case
    {
        const char* name;
        Bytes bytes;
        uint32_t headLen;
    };
    // Each row breaks one rule. In the fourth the size field claims 32 bytes but only 6 exist; in
    // the last the packet agrees with itself, so the head length of 6, neither 5 nor 7, is what
    // gets it refused.
    const Case cases[] = {
        {"five bytes in a sequenced session", {0x00, 0x05, 0x12, 0x34, 0x03}, 7},
        {"six bytes in a sequenced session", {0x00, 0x06, 0x12, 0x34, 0x03, 0x00}, 7},
        {"wPacketSize shorter than the head", {0x00, 0x04, 0x12, 0x34, 0x03, 0x00, 0x05}, 7},
        {"wPacketSize beyond the bytes", {0x00, 0x20, 0x12, 0x34, 0x03, 'a'}, 5},
        {"shorter than a head", {0x00, 0x05, 0x12}, 5},
        {"unknown head length", {0x00, 0x06, 0x12, 0x34, 0x03, 'a'}, 6},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ReadSessionData(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.headLen, &info))
            << c.name;
}

TEST(SessionWire, HeadReaderNeedsFiveBytes)
{
    // The head reader only splits the fields. A size of 65535 in a 5-byte buffer and type 10 (0xA3
    // is type 10, version 3) both pass, so callers must still check the size against the bytes
    // they have.
    const uint8_t head[5] = {0xFF, 0xFF, 0x00, 0x01, 0xA3};
    SESSION_PACKET_HEAD h{};
    EXPECT_FALSE(ReadSessionHead(head, 4, &h));
    EXPECT_FALSE(ReadSessionHead(nullptr, 5, &h));
    ASSERT_TRUE(ReadSessionHead(head, 5, &h));
    EXPECT_EQ(h.wPacketSize, 65535);
    EXPECT_EQ(h.bPacketType, 10);
    EXPECT_EQ(h.bVersion, 3);
}

} // namespace
