// Whom an accepted UDP session talks to: anyone can send a datagram naming its session id, so
// a datagram from elsewhere than the peer moves the session only when it passes the session's
// checks (the ids of a reconnect request, the KCP window, the cipher); byes and heartbeats
// from elsewhere are ignored. The peer is played by hand on plain sockets.
#include "LossyRelay.h"
#include "TwoComponents.h"

#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/security/sessionsecurity.h"

#include <poll.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr uint16_t kCipheredApp = 91;
constexpr uint16_t kPeerSessionID = 900;
constexpr uint32_t kPeerConv = 0x11223344;

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A peer on its own loopback UDP socket that sends to the acceptor's listen.
class HandPeer
{
public:
    explicit HandPeer(uint16_t listenPort)
    {
        m_to.sin_family = AF_INET;
        m_to.sin_port = htons(listenPort);
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    uint16_t Port() const { return ntohs(m_sock.Addr().sin_port); }
    void Send(const Bytes& bytes) const { m_sock.SendTo(bytes.data(), bytes.size(), m_to); }
    // The next datagram of the given packet type within the time; empty when none came.
    Bytes ReadType(uint8_t type, int timeoutMs = 3000) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string d;
        while (std::chrono::steady_clock::now() < deadline)
        {
            pollfd p{m_sock.Fd(), POLLIN, 0};
            poll(&p, 1, 10);
            while (m_sock.Receive(d))
                if (d.size() >= SESSION_HEAD_SIZE && (static_cast<uint8_t>(d[4]) >> 4) == type)
                    return Bytes(d.begin(), d.end());
        }
        return {};
    }

private:
    kcptest::UdpSocket m_sock;
    sockaddr_in m_to{};
};

Bytes Request(uint16_t app, uint8_t sessionType, uint8_t security)
{
    Bytes out(SESSION_REQ_FIXED_SIZE + 1);
    WriteSessionReq(out.data(), app, kPeerSessionID, sessionType, &security, 1);
    return out;
}

Bytes Data(uint16_t dst, const Bytes& payload)
{
    Bytes out(SESSION_HEAD_SIZE + payload.size());
    WriteSessionHead(out.data(), static_cast<uint16_t>(out.size()), dst, SESSION_PACKET_DATA, SESSION_PROTOCOL_VERSION);
    std::copy(payload.begin(), payload.end(), out.begin() + SESSION_HEAD_SIZE);
    return out;
}

Bytes UdpHeadOnly(uint8_t type, uint16_t dst)
{
    Bytes out(SESSION_HEAD_SIZE);
    WriteSessionHeadOnly(out.data(), type, dst, SESSION_PROTOCOL_VERSION);
    return out;
}

Bytes Rereq(uint16_t dst, uint16_t src, uint8_t sessionType)
{
    Bytes out(SESSION_REREQ_SIZE);
    WriteSessionRereq(out.data(), dst, SESSION_PROTOCOL_VERSION, TwoComponents::kAppID, src, sessionType, 0, 0);
    return out;
}

Bytes Cipher(const std::string& text)
{
    Bytes out(text.size() + 64);
    uint32_t used = 0, written = 0;
    const Bytes plain = Text(text);
    EXPECT_TRUE(GetSessionSecurity(SECURITY_TYPE_AES_ECB)
                    ->Encrypt(plain.data(), static_cast<uint32_t>(plain.size()), &used, out.data(),
                              static_cast<uint32_t>(out.size()), &written));
    out.resize(written);
    return out;
}

// One KCP segment, little-endian as on the wire.
Bytes Segment(uint32_t conv, uint8_t cmd, uint32_t sn, uint32_t una, const std::string& text)
{
    Bytes out(sessionlayer::CKcp::kHeaderSize + text.size());
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, conv);
    out[4] = cmd;
    out[5] = 0;   // the last (only) fragment
    out[6] = 128; // window
    put32(8, 0);
    put32(12, sn);
    put32(16, una);
    put32(20, static_cast<uint32_t>(text.size()));
    std::memcpy(out.data() + sessionlayer::CKcp::kHeaderSize, text.data(), text.size());
    return out;
}

Bytes Push(uint32_t sn, const std::string& text)
{
    return Segment(kPeerConv, sessionlayer::CKcp::kCmdPush, sn, 0, text);
}

class UdpPeerAddress : public TwoComponents
{
protected:
    void SetUp() override
    {
        TwoComponents::SetUp();
        ASSERT_EQ(m_acceptor.manager->RegisterApplication(kCipheredApp, &m_acceptor.notify, SECURITY_TYPE_AES_ECB),
                  S_OK);
        const std::string link = Listen(false);
        ASSERT_FALSE(link.empty());
        m_listenPort = static_cast<uint16_t>(std::stoi(link.substr(link.rfind(':') + 1)));
        m_peer = std::make_unique<HandPeer>(m_listenPort);
        m_spoofer = std::make_unique<HandPeer>(m_listenPort);
    }

    // The peer asks for a session and gets an id; nothing exists yet but a pending accept.
    uint16_t Ask(uint16_t app, uint8_t sessionType, uint8_t security)
    {
        m_peer->Send(Request(app, sessionType, security));
        const Bytes reply = m_peer->ReadType(SESSION_PACKET_REP);
        SessionRepInfo rep{};
        EXPECT_TRUE(ReadSessionRep(reply.data(), static_cast<uint32_t>(reply.size()), &rep));
        EXPECT_EQ(rep.bResult, SESSION_REP_ACCEPTED);
        return rep.wSrcSessionID;
    }

    // Asks, then the peer's first datagram makes the session; waits for its first message.
    uint16_t Open(uint16_t app, uint8_t sessionType, uint8_t security, const Bytes& firstPayload, size_t firstLen)
    {
        const uint16_t id = Ask(app, sessionType, security);
        m_peer->Send(Data(id, firstPayload));
        EXPECT_TRUE(WaitFor([&] { return ReceivedBytes(m_acceptor, id) >= firstLen; }, 5000));
        return id;
    }

    SESSION_INFO Info(uint16_t id)
    {
        SESSION_INFO info{};
        EXPECT_EQ(m_acceptor.manager->GetSessionInfo(id, &info), S_OK);
        return info;
    }
    uint16_t RemotePort(uint16_t id) { return Info(id).wRemotePort; }

    // Lets whatever was sent reach the component and be handled.
    void Settle() { WaitFor([] { return false; }, 150); }

    std::string Joined(uint16_t id)
    {
        const Bytes got = Received(m_acceptor, id);
        return std::string(got.begin(), got.end());
    }

    uint16_t m_listenPort = 0;
    std::unique_ptr<HandPeer> m_peer;
    std::unique_ptr<HandPeer> m_spoofer;
};

// A plain session has nothing to check but its id: a bye, a heartbeat or a reconnect request
// with wrong ids from elsewhere changes nothing, while data from elsewhere is the peer that
// moved, and from then on only the new address counts.
TEST_F(UdpPeerAddress, PlainSessionIgnoresByeAndBadReconnectFromElsewhere)
{
    const uint16_t id = Open(kAppID, 1, SECURITY_TYPE_NONE, Text("hello"), 5);
    ASSERT_NE(id, 0);
    ASSERT_EQ(RemotePort(id), m_peer->Port());

    m_spoofer->Send(UdpHeadOnly(SESSION_PACKET_BYE, id));
    m_spoofer->Send(UdpHeadOnly(SESSION_PACKET_HEARTBEAT, id));
    m_spoofer->Send(Rereq(id, static_cast<uint16_t>(kPeerSessionID + 1), 1)); // not the peer's id
    SessionRepInfo refusal{};
    const Bytes reply = m_spoofer->ReadType(SESSION_PACKET_REP);
    ASSERT_TRUE(ReadSessionRep(reply.data(), static_cast<uint32_t>(reply.size()), &refusal));
    EXPECT_EQ(refusal.bResult, SESSION_REP_REFUSED);
    EXPECT_TRUE(m_spoofer->ReadType(SESSION_PACKET_HEARTBEAT_ACK, 100).empty()) << "a heartbeat from elsewhere";
    Settle();
    EXPECT_FALSE(HasEvent(m_acceptor, id, SESSION_EVENT_CLOSED));
    EXPECT_EQ(Info(id).dwState, SESSION_STATE_CONNECTED);
    EXPECT_EQ(RemotePort(id), m_peer->Port());
    ASSERT_EQ(m_acceptor.manager->SendData(id, Text("still yours").data(), 11), S_OK);
    EXPECT_FALSE(m_peer->ReadType(SESSION_PACKET_DATA).empty());

    // The peer behind a new translation: its data moves the session.
    m_spoofer->Send(Data(id, Text(" moved")));
    ASSERT_TRUE(WaitFor([&] { return ReceivedBytes(m_acceptor, id) >= 11; }, 5000));
    EXPECT_EQ(Joined(id), "hello moved");
    EXPECT_EQ(RemotePort(id), m_spoofer->Port());
    // Now the old address is the stranger: its bye is ignored, the new one's is taken.
    m_peer->Send(UdpHeadOnly(SESSION_PACKET_BYE, id));
    Settle();
    EXPECT_FALSE(HasEvent(m_acceptor, id, SESSION_EVENT_CLOSED));
    m_spoofer->Send(UdpHeadOnly(SESSION_PACKET_BYE, id));
    EXPECT_TRUE(WaitFor([&] { return HasEvent(m_acceptor, id, SESSION_EVENT_CLOSED); }, 5000));
}

struct Spoof
{
    const char* name;
    Bytes payload; // the KCP datagram a stranger sends with the session's id
};

void PrintTo(const Spoof& spoof, std::ostream* os) { *os << spoof.name; }

class KcpSpoof : public UdpPeerAddress, public ::testing::WithParamInterface<Spoof>
{
};

// A reliable-UDP session: a datagram from elsewhere must lie in the KCP window; the peer's
// next segment from a new address does and moves the session.
TEST_P(KcpSpoof, OutOfWindowDatagramFromElsewhereChangesNothing)
{
    const uint16_t id = Open(kAppID, 2, SECURITY_TYPE_NONE, Push(0, "first"), 5);
    ASSERT_NE(id, 0);
    ASSERT_EQ(RemotePort(id), m_peer->Port());

    m_spoofer->Send(Data(id, GetParam().payload));
    Settle();
    EXPECT_EQ(RemotePort(id), m_peer->Port());
    EXPECT_EQ(Joined(id), "first");

    m_spoofer->Send(Data(id, Push(1, "second")));
    ASSERT_TRUE(WaitFor([&] { return ReceivedBytes(m_acceptor, id) >= 11; }, 5000));
    EXPECT_EQ(Joined(id), "firstsecond");
    EXPECT_EQ(RemotePort(id), m_spoofer->Port());
}

INSTANTIATE_TEST_SUITE_P(
    Datagrams, KcpSpoof,
    ::testing::Values(
        Spoof{"FarSequence", Push(5000000, "forged")},
        Spoof{"BelowTheWindow", Push(0xFFFFFF00u, "forged")},
        Spoof{"ForeignConversation", Segment(0x55667788, sessionlayer::CKcp::kCmdPush, 1, 0, "x")},
        Spoof{"UnaPastWhatWasSent", Segment(kPeerConv, sessionlayer::CKcp::kCmdPush, 1, 999, "x")},
        Spoof{"AckOfNothingSent", Segment(kPeerConv, sessionlayer::CKcp::kCmdAck, 70000, 0, "")},
        Spoof{"GoodSegmentThenGarbage",
              []
              {
                  Bytes b = Push(1, "forged");
                  b.push_back(0x42);
                  return b;
              }()},
        Spoof{"NotKcpAtAll", Text("not a segment")}),
    [](const auto& info) { return std::string(info.param.name); });

// A ciphered session: what does not decipher is dropped wherever it comes from and moves
// nothing; a datagram that deciphers is the peer.
TEST_F(UdpPeerAddress, CipheredSessionMovesOnlyForWhatDeciphers)
{
    const uint16_t id = Open(kCipheredApp, 1, SECURITY_TYPE_AES_ECB, Cipher("hello"), 5);
    ASSERT_NE(id, 0);
    ASSERT_EQ(RemotePort(id), m_peer->Port());

    m_spoofer->Send(Data(id, Bytes{0, 1, 2, 3, 4, 5}));  // not whole blocks
    m_spoofer->Send(Data(id, Bytes(1 + 16, 0xEE)));      // a lead byte that claims 238 spare bytes
    Settle();
    EXPECT_EQ(RemotePort(id), m_peer->Port());
    EXPECT_EQ(Joined(id), "hello");

    m_spoofer->Send(Data(id, Cipher(" moved")));
    ASSERT_TRUE(WaitFor([&] { return ReceivedBytes(m_acceptor, id) >= 11; }, 5000));
    EXPECT_EQ(Joined(id), "hello moved");
    EXPECT_EQ(RemotePort(id), m_spoofer->Port());
}

// The first datagram for a pending accept makes the session, but a stranger who sends it
// does not become the peer: the session starts with the address the request came from.
TEST_F(UdpPeerAddress, StrangersFirstDatagramDoesNotTakeThePendingSession)
{
    const uint16_t id = Ask(kCipheredApp, 1, SECURITY_TYPE_AES_ECB);
    ASSERT_NE(id, 0);
    m_spoofer->Send(Data(id, Bytes{9, 9, 9}));
    ASSERT_TRUE(WaitFor([&] { return HasEvent(m_acceptor, id, SESSION_EVENT_ACCEPTED); }, 5000));
    Settle();
    EXPECT_EQ(RemotePort(id), m_peer->Port());
    EXPECT_EQ(ReceivedBytes(m_acceptor, id), 0u);

    m_peer->Send(Data(id, Cipher("mine")));
    ASSERT_TRUE(WaitFor([&] { return ReceivedBytes(m_acceptor, id) >= 4; }, 5000));
    EXPECT_EQ(Joined(id), "mine");
    EXPECT_EQ(RemotePort(id), m_peer->Port());
}

// A reconnect request with the right ids makes the session wait for its peer; only the
// peer's old address or the address the request came from may then resume it.
TEST_F(UdpPeerAddress, OnlyTheReconnectingAddressResumesTheSession)
{
    const uint16_t id = Open(kAppID, 1, SECURITY_TYPE_NONE, Text("hello"), 5);
    ASSERT_NE(id, 0);
    HandPeer reconnecting(m_listenPort);
    reconnecting.Send(Rereq(id, kPeerSessionID, 1));
    SessionRepInfo rep{};
    const Bytes reply = reconnecting.ReadType(SESSION_PACKET_REP);
    ASSERT_TRUE(ReadSessionRep(reply.data(), static_cast<uint32_t>(reply.size()), &rep));
    EXPECT_EQ(rep.bResult, SESSION_REP_ACCEPTED);
    ASSERT_TRUE(WaitFor([&] { return Info(id).dwState == SESSION_STATE_WAIT_RECONNECT; }, 5000));
    EXPECT_EQ(RemotePort(id), m_peer->Port());

    m_spoofer->Send(UdpHeadOnly(SESSION_PACKET_HEARTBEAT, id));
    m_spoofer->Send(Data(id, Text("forged")));
    Settle();
    EXPECT_EQ(Info(id).dwState, SESSION_STATE_WAIT_RECONNECT);
    EXPECT_EQ(RemotePort(id), m_peer->Port());

    reconnecting.Send(Data(id, Text(" back")));
    ASSERT_TRUE(WaitFor([&] { return ReceivedBytes(m_acceptor, id) >= 10; }, 5000));
    EXPECT_EQ(Joined(id), "hello back");
    EXPECT_EQ(Info(id).dwState, SESSION_STATE_CONNECTED);
    EXPECT_EQ(RemotePort(id), reconnecting.Port());
    EXPECT_TRUE(HasEvent(m_acceptor, id, SESSION_EVENT_RECONNECTED));
}

// The connecting side never moves to another address; a bye from elsewhere than the server it
// connected to does not close it, the server's own bye does.
TEST_F(UdpPeerAddress, ConnectingSessionTakesByeOnlyFromItsServer)
{
    kcptest::UdpSocket server;
    const std::string link = "UDP:127.0.0.1:" + std::to_string(ntohs(server.Addr().sin_port)) + ";";
    const uint16_t client = m_connector.manager->CreateSession(link.c_str(), 1, kAppID, &m_connector.notify);
    ASSERT_NE(client, 0);

    // Play the server: answer the first request, from the address the client asked.
    std::string d;
    sockaddr_in from{};
    SessionReqInfo req{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        pollfd p{server.Fd(), POLLIN, 0};
        poll(&p, 1, 10);
        if (server.Receive(d, &from) &&
            ReadSessionReq(reinterpret_cast<const uint8_t*>(d.data()), static_cast<uint32_t>(d.size()), &req))
            break;
    }
    ASSERT_EQ(req.wSrcSessionID, client);
    Bytes rep(SESSION_REP_SIZE);
    WriteSessionRep(rep.data(), client, 500, SESSION_REP_ACCEPTED, SECURITY_TYPE_NONE, 0);
    server.SendTo(rep.data(), rep.size(), from);
    ASSERT_TRUE(WaitFor([&] { return HasEvent(m_connector, client, SESSION_EVENT_CREATED); }, 5000));

    kcptest::UdpSocket stranger;
    const Bytes bye = UdpHeadOnly(SESSION_PACKET_BYE, client);
    stranger.SendTo(bye.data(), bye.size(), from);
    Settle();
    EXPECT_FALSE(HasEvent(m_connector, client, SESSION_EVENT_CLOSED));
    SESSION_INFO info{};
    ASSERT_EQ(m_connector.manager->GetSessionInfo(client, &info), S_OK);
    EXPECT_EQ(info.dwState, SESSION_STATE_CONNECTED);
    EXPECT_EQ(info.wRemotePort, ntohs(server.Addr().sin_port));

    server.SendTo(bye.data(), bye.size(), from);
    EXPECT_TRUE(WaitFor([&] { return HasEvent(m_connector, client, SESSION_EVENT_CLOSED); }, 5000));
}

} // namespace
