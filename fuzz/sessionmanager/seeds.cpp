// Seeds of the session layer's fuzz targets, written with the layer's own packet writers: the
// requests, replies, acks, pings and data packets of every cipher that peers exchange, the
// segments a real reliable-UDP state sends, and address links and key settings as a
// configuration holds them.
#include "FakeBuffers.h"
#include "FakeNetwork.h"
#include "FuzzFrames.h"
#include "SeedCorpus.h"
#include "SessionInputs.h"

#include "sessionmanager/kcp/kcp.h"
#include "sessionmanager/packets/msgwriter.h"
#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/security/sessionsecurity.h"

#include <string>
#include <vector>

using fuzzseed::Bytes;
using fuzzseed::SeedCorpus;
using namespace sessionfuzz;

namespace {

// The values double as bit fields: AddStreams shifts one to bits 5-6 of its first byte, where the
// reader target takes it back as (byte >> 5 & 3) % 3. Only 0 to 2 come back unchanged; a 3 would
// turn into 0.
constexpr uint8_t kCiphers[] = {SECURITY_TYPE_NONE, SECURITY_TYPE_XOR, SECURITY_TYPE_AES_ECB};

// Byte i is index * 31 + i modulo 256, so messages of different index start differently and a
// mixed-up packet shows: Message(1, 40) starts 31, 32, while Message(2, 1) is the single byte 62.
Bytes Message(uint32_t index, uint32_t size)
{
    Bytes m(size);
    for (uint32_t i = 0; i < size; ++i)
        m[i] = static_cast<uint8_t>(index * 31 + i);
    return m;
}

// The parts keep their order with nothing between them, as packets run together in a TCP stream; a
// reader has to find the borders from the packet heads.
Bytes Join(const std::vector<Bytes>& parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The writer of the session layer over the tests' recording network and heap allocator.
class Packets
{
public:
    // The writer gets the addresses of two members, so a Packets must stay where it was built; a
    // copy's writer could still point into the first object.
    Packets() { m_writer.Init(&m_network, &m_memory); }

    Bytes Data(uint16_t dst, uint16_t seq, uint8_t cipher, bool unreliable, const Bytes& payload)
    {
        IWBuffer* packet = m_writer.MakeSessionData(dst, SESSION_PROTOCOL_VERSION, seq, GetSessionSecurity(cipher),
                                                    unreliable, payload.data(), static_cast<uint32_t>(payload.size()));
        // The bytes are copied out before the Release on the next line gives up this function's
        // reference, after which the packet may no longer be touched.
        Bytes bytes = BufferBytes(packet);
        packet->Release();
        return bytes;
    }

private:
    // Declared before the writer that is given their addresses: members are destroyed in reverse
    // order, so the network and the allocator outlive it.
    FakeNetwork m_network;
    FakeAllocator m_memory;
    CMsgWriter m_writer;
};

Bytes Req(uint16_t app, uint16_t src, uint8_t sessionType, const Bytes& ciphers)
{
    Bytes b(SESSION_REQ_FIXED_SIZE + ciphers.size());
    // The buffer starts at the fixed part plus one byte per cipher, three more for {0, 1, 2} and
    // none for an empty list, and is then set to the length the writer returns.
    b.resize(WriteSessionReq(b.data(), app, src, sessionType, ciphers.data(), static_cast<uint32_t>(ciphers.size())));
    return b;
}

Bytes Rep(uint16_t dst, uint16_t src, uint8_t result, uint8_t cipher, uint16_t lastSeq)
{
    Bytes b(SESSION_REP_SIZE);
    WriteSessionRep(b.data(), dst, src, result, cipher, lastSeq);
    return b;
}

Bytes Rereq(uint16_t dst, uint16_t src, uint8_t sessionType, uint8_t cipher, uint16_t lastSeq)
{
    Bytes b(SESSION_REREQ_SIZE);
    WriteSessionRereq(b.data(), dst, SESSION_PROTOCOL_VERSION, 7, src, sessionType, cipher, lastSeq);
    return b;
}

Bytes Ack(uint16_t dst, uint16_t seq)
{
    Bytes b(SESSION_ACK_SIZE);
    WriteSessionAck(b.data(), dst, SESSION_PROTOCOL_VERSION, seq);
    return b;
}

Bytes HeadOnly(uint8_t type, uint16_t dst)
{
    Bytes b(SESSION_HEAD_SIZE);
    WriteSessionHeadOnly(b.data(), type, dst, SESSION_PROTOCOL_VERSION);
    return b;
}

Bytes Ping(uint8_t type)
{
    Bytes b(SESSION_PING_SIZE);
    WriteSessionPing(b.data(), type, 0x0200000A, 123456);
    return b;
}

// What a reliable-UDP state sends for the messages, over a few clock steps.
std::vector<Bytes> KcpSegments(const std::vector<Bytes>& messages)
{
    std::vector<Bytes> segments;
    // The output callback captures nothing and reaches the vector through the user pointer given
    // here, so segments must be declared before the state and outlive it.
    sessionlayer::CKcp kcp(0x11223344, &segments);
    kcp.SetOutput([](const char* data, int length, sessionlayer::CKcp*, void* user) {
        static_cast<std::vector<Bytes>*>(user)->emplace_back(data, data + length);
        return 0;
    });
    kcp.SetNoDelay(1, 10, 2, 1);
    for (const Bytes& m : messages)
        kcp.Send(reinterpret_cast<const char*>(m.data()), static_cast<int>(m.size()));
    // Sending only hands the messages over; the clock calls that follow give the state its chances
    // to send. They run at 0, 10, up to 90, ten in all, in the same step of 10 that SetNoDelay is
    // given. No input is fed back, so the result is one side of the exchange only.
    for (uint32_t now = 0; now < 100; now += 10)
        kcp.Update(now);
    return segments;
}

std::vector<Bytes> Reliable(Packets& packets, uint8_t cipher, uint16_t first, uint16_t count, uint32_t size)
{
    std::vector<Bytes> out;
    // Sequence numbers run from first and wrap at 16 bits through the cast: 65535 is followed by
    // 0. The message index starts at 0 whatever first is, so the payloads depend on the position
    // alone.
    for (uint16_t i = 0; i < count; ++i)
        out.push_back(packets.Data(kLocalID, static_cast<uint16_t>(first + i), cipher, false, Message(i, size)));
    return out;
}

// A step of the receive target.
Bytes Step(uint8_t kind, const Bytes& bytes)
{
    // Braces make one byte that holds the kind; parentheses would make that many zero bytes. The
    // kind counts towards the frame's length, so 30 bytes make a step of 31, and the target takes
    // one off again.
    Bytes step{kind};
    step.insert(step.end(), bytes.begin(), bytes.end());
    return step;
}

void AddDatagrams(SeedCorpus& corpus, Packets& packets)
{
    // The order matters: the session request seeds below pick entries 0, 1, 2 and 5 by index, the
    // last being the reconnect request. Add new entries at the end, or adjust those indexes.
    std::vector<Bytes> all = {
        Req(7, kPeerID, 0, {0, 1, 2}), Req(7, kPeerID, 1, {2}), Req(7, kPeerID, 2, {}),
        Rep(kLocalID, kPeerID, SESSION_REP_ACCEPTED, 2, 0), Rep(kLocalID, kPeerID, SESSION_REP_REFUSED, 0, 0),
        Rereq(kLocalID, kPeerID, 0, 1, 17), Ack(kLocalID, 5), HeadOnly(SESSION_PACKET_BYE, kLocalID),
        HeadOnly(SESSION_PACKET_HEARTBEAT, kLocalID), HeadOnly(SESSION_PACKET_HEARTBEAT_ACK, kLocalID),
        Ping(SESSION_PACKET_PING), Ping(SESSION_PACKET_PING_REP)};
    for (uint8_t cipher : kCiphers)
        for (bool unreliable : {false, true})
        {
            // Each cipher and head kind gets a 40-byte payload and an empty one, 12 packets in
            // all, so the case of nothing to decipher is covered for every cipher.
            all.push_back(packets.Data(kLocalID, 9, cipher, unreliable, Message(1, 40)));
            all.push_back(packets.Data(kLocalID, 0, cipher, unreliable, {}));
        }
    for (const Bytes& datagram : all)
        corpus.Add("fuzz_session_payload", datagram);
    // What starts a session: requests, reconnect requests, and the first data of a connection.
    for (const Bytes& first : {all[0], all[1], all[2], all[5], Join({all[0], packets.Data(0, 0, 0, false, {1, 2})})})
        corpus.Add("fuzz_session_request", first);
}

void AddStreams(SeedCorpus& corpus, Packets& packets)
{
    for (uint8_t cipher : kCiphers)
    {
        const Bytes stream = Join({Join(Reliable(packets, cipher, 0, 4, 30)), Ack(kLocalID, 3),
                                   HeadOnly(SESSION_PACKET_HEARTBEAT, kLocalID)});
        // Byte 0: version 3, reliable head, the cipher; the session id; the allocator as is.
        const Bytes head = {static_cast<uint8_t>(3 | cipher << 5), kLocalID, 0, 0, 0};
        // All three inputs carry the same stream after the same five set-up bytes. The session
        // id's high byte is a plain 0 there, so kLocalID has to fit in the low one.
        Bytes whole = head, pieces = head, split = head;
        AppendFrame<2>(whole, Step(0, stream));
        // Reads of 7 bytes cut through heads and payloads alike; the min keeps the last one inside
        // the stream. The third read, bytes 14 to 20, is steered by 0xFE, so the reader is reset
        // just before it and the stream goes on in the middle of a packet.
        for (size_t at = 0; at < stream.size(); at += 7)
            AppendFrame<2>(pieces, Step(at == 14 ? 0xFE : 0, Bytes(stream.begin() + at,
                                                                  stream.begin() + std::min(at + 7, stream.size()))));
        AppendFrame<2>(split, Step(0, Bytes(stream.begin(), stream.begin() + 3)));
        // The rest comes from socket 257 after three bytes from 256, so the packet is cut across
        // two sockets. 0xFF is odd as well, which makes the receiver refuse what this read
        // completes.
        AppendFrame<2>(split, Step(0xFF, Bytes(stream.begin() + 3, stream.end())));
        AppendFrame<2>(split, Step(1, stream));
        for (const Bytes& input : {whole, pieces, split})
            corpus.Add("fuzz_tcp_packet_reader", input);
        // The same from pooled buffers: a read kept past the next ones, reads handed on in place
        // and packets cut between reads.
        Bytes held = head;
        held[0] |= 0x80;
        // Control 2 is even, so the packets are accepted, and has bit 1 set, so they are kept
        // while the next read fills another buffer. That read has control 0, after which the
        // target compares the kept bytes and lets them go.
        AppendFrame<2>(held, Step(2, stream));
        // Twenty bytes end inside the first packet, whose payload alone is 30, so the next read
        // has to complete it.
        AppendFrame<2>(held, Step(0, Bytes(stream.begin(), stream.begin() + 20)));
        AppendFrame<2>(held, Step(2, Bytes(stream.begin() + 20, stream.end())));
        AppendFrame<2>(held, Step(0, stream));
        corpus.Add("fuzz_tcp_packet_reader", held);
    }
}

void AddKcp(SeedCorpus& corpus)
{
    const std::vector<Bytes> segments = KcpSegments({Message(0, 20), Message(1, 3000), Message(2, 1)});
    Bytes input = {127, 0, 0, 0, 0};
    for (const Bytes& segment : segments)
    {
        // Every segment is a frame of its own, followed by a frame that holds only the kind byte
        // 3.
        AppendFrame<2>(input, Step(0, segment));
        AppendFrame<2>(input, Step(3, {}));
    }
    AppendFrame<2>(input, Step(1, {100, 0, 0}));
    AppendFrame<2>(input, Step(2, {50, 0}));
    AppendFrame<2>(input, Step(3, {}));
    corpus.Add("fuzz_kcp_input", input);
}

void AddReceive(SeedCorpus& corpus, Packets& packets)
{
    for (uint8_t cipher : kCiphers)
    {
        for (bool connecting : {false, true})
        {
            // Reliable TCP: data in order, a repeat, the peer's acks of what was sent first,
            // heartbeats, a reconnect request on another connection, a bye.
            Bytes tcp = {ReceiveSetUp(true, 0, cipher, connecting, 2)};
            // Numbering starts at 0, so data[i] is the packet with sequence number i; the reads
            // below rely on this for their order and their repeat.
            const std::vector<Bytes> data = Reliable(packets, cipher, 0, 6, 50);
            AppendFrame<2>(tcp, Step(kFromPeer, Join({data[0], data[1], data[2]})));
            // Packet 2 has already come in the read before, so a repeat and the next new packet
            // share one read.
            AppendFrame<2>(tcp, Step(kFromPeer, Join({data[2], data[3]})));
            AppendFrame<2>(tcp, Step(kFromPeer, Join({Ack(kLocalID, 4), HeadOnly(SESSION_PACKET_HEARTBEAT, kLocalID)})));
            AppendFrame<2>(tcp, Step(kAppReads, {}));
            AppendFrame<2>(tcp, Step(kAppSends, Message(7, 30)));
            AppendFrame<2>(tcp, Step(kFromPeer, Join({data[4], Ack(kLocalID, 9), data[5]})));
            // Over TCP this kind makes the target use socket kSock + 1 and address kPeerIP + 1, so
            // the request comes in on a connection the session does not hold.
            AppendFrame<2>(tcp, Step(kFromElsewhere, Rereq(kLocalID, kPeerID, 0, cipher, 3)));
            AppendFrame<2>(tcp, Step(kFromPeer, HeadOnly(SESSION_PACKET_HEARTBEAT_ACK, kLocalID)));
            AppendFrame<2>(tcp, Step(kFromPeer, HeadOnly(SESSION_PACKET_BYE, kLocalID)));
            corpus.Add("fuzz_session_receive", tcp);

            // Plain UDP: datagrams from the peer and from elsewhere.
            Bytes udp = {ReceiveSetUp(false, 1, cipher, connecting, 1)};
            AppendFrame<2>(udp, Step(kFromPeer, packets.Data(kLocalID, 0, cipher, true, Message(1, 60))));
            // Same sequence number as the datagram before, but another payload and a sender
            // address one higher, so the two differ by more than their source.
            AppendFrame<2>(udp, Step(kFromElsewhere, packets.Data(kLocalID, 0, cipher, true, Message(2, 60))));
            AppendFrame<2>(udp, Step(kFromPeer, HeadOnly(SESSION_PACKET_HEARTBEAT, kLocalID)));
            AppendFrame<2>(udp, Step(kFromElsewhere, Rereq(kLocalID, kPeerID, 1, cipher, 0)));
            AppendFrame<2>(udp, Step(kFromPeer, Rep(kLocalID, kPeerID, SESSION_REP_ACCEPTED, cipher, 0)));
            AppendFrame<2>(udp, Step(kAppReads, {}));
            AppendFrame<2>(udp, Step(kFromPeer, HeadOnly(SESSION_PACKET_BYE, kLocalID)));
            corpus.Add("fuzz_session_receive", udp);

            // Reliable UDP: the segments of a real state, each in an unreliable data packet.
            Bytes kcp = {ReceiveSetUp(false, 2, cipher, connecting, 1)};
            // The outer sequence number stays 0 for all segments, since KCP numbers its segments
            // itself.
            for (const Bytes& segment : KcpSegments({Message(0, 100), Message(1, 2500)}))
                AppendFrame<2>(kcp, Step(kFromPeer, packets.Data(kLocalID, 0, cipher, true, segment)));
            AppendFrame<2>(kcp, Step(kAppReads, {}));
            AppendFrame<2>(kcp, Step(kAppSends, Message(3, 500)));
            // The target takes the queued events first and updates the KCP state after that, so
            // this second read gives the state an update after the application's send.
            AppendFrame<2>(kcp, Step(kAppReads, {}));
            corpus.Add("fuzz_session_receive", kcp);
        }
    }
}

void AddDialReplies(SeedCorpus& corpus, Packets& packets)
{
    for (uint8_t cipher : kCiphers)
    {
        for (bool reconnect : {false, true})
        {
            // Bit 0 says reconnect and the cipher starts at bit 2; bit 1 stays clear for TCP and
            // is set further down for UDP. A reconnect with cipher value 2 gives 9, and 11 over
            // UDP. The frames here carry no kind byte, unlike those built with Step.
            const uint8_t setUp = static_cast<uint8_t>((reconnect ? 1 : 0) | cipher << 2);
            const Bytes accepted = Rep(kLocalID, kPeerID, SESSION_REP_ACCEPTED, cipher, 4);
            const Bytes data = packets.Data(kLocalID, 5, cipher, false, Message(5, 20));
            // Over TCP: the reply whole with data behind it, then cut in two after a packet
            // that is no reply, then a refusal.
            Bytes whole = {setUp};
            AppendFrame<2>(whole, Join({accepted, data}));
            Bytes cut = {setUp};
            // The first frame ends four bytes into the reply and the second starts at the fifth,
            // so the reply is whole only once both are joined.
            AppendFrame<2>(cut, Join({HeadOnly(SESSION_PACKET_HEARTBEAT, kLocalID), Bytes(accepted.begin(), accepted.begin() + 4)}));
            AppendFrame<2>(cut, Bytes(accepted.begin() + 4, accepted.end()));
            Bytes refused = {setUp};
            AppendFrame<2>(refused, Rep(kLocalID, kPeerID, SESSION_REP_REFUSED, 0, 0));
            // Over UDP: one datagram per reply.
            Bytes udp = {static_cast<uint8_t>(setUp | 2)};
            // A reply that names 0x99 as its source comes before the one from kPeerID, so the
            // expected answer is not the first to arrive.
            AppendFrame<2>(udp, Rep(kLocalID, 0x99, SESSION_REP_ACCEPTED, cipher, 0));
            AppendFrame<2>(udp, accepted);
            for (const Bytes& input : {whole, cut, refused, udp})
                corpus.Add("fuzz_dial_reply", input);
        }
    }
}

void AddTexts(SeedCorpus& corpus)
{
    // The links mix known and other prefixes, upper and lower case, a repeated address, host
    // names, a bracketed IPv6 address and port 0.
    for (const char* link : {"TCP:192.0.2.1:1089;UDP:192.0.2.1:1089;KCP:192.0.2.2:1090;",
                             "HTTP:198.51.100.7:80;TCP:host.example:443;", "tcp:10.0.0.1:1;TCP:10.0.0.1:1;",
                             "UDP:short:5;KCP:[::1]:7;TCP:0.0.0.0:0;"})
        corpus.Add("fuzz_addr_link", std::string(link));
    using namespace std::string_literals;
    // The s suffix keeps the NUL inside the string, where a plain literal would end at it. The
    // text after it is a literal of its own because an octal escape takes up to three digits:
    // "\0305" would be read as \030 and a 5. 4294967296 is one more than 32 bits hold.
    for (const std::string& settings :
         {"000102030405060708090A0B0c0d0e0f\0"s "305419896"s, "00112233445566778899aabbccddeeff"s,
          "0011223344556677\0"s "-1"s, "zz112233445566778899aabbccddeeff\0"s "4294967296"s})
        corpus.Add("fuzz_security_settings", settings);
}

} // namespace

int main(int argc, char** argv)
{
    SeedCorpus corpus(argc, argv);
    Packets packets;
    AddDatagrams(corpus, packets);
    AddStreams(corpus, packets);
    AddKcp(corpus);
    AddReceive(corpus, packets);
    AddDialReplies(corpus, packets);
    AddTexts(corpus);
    // Comes after every Add call, and its result is the exit status of the program.
    return corpus.Write();
}
