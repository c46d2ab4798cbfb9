// The accepting side of the component: sessions between two components over TCP and UDP, and
// a hand-driven peer (plain sockets) for what a real connector never sends.
#include "LogCapture.h"
#include "TwoComponents.h"

#include "sessionmanager/packets/sessionpacket.h"
#include "wbase/WClock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

struct Transfer
{
    const char* name;
    bool tcp;
    int sessionType;
    uint32_t messages;
    uint32_t maxLen;
};

class IncomingSession : public TwoComponents, public ::testing::WithParamInterface<Transfer>
{
};

// Data both ways at once; every message arrives whole, once and in order.
TEST_P(IncomingSession, DataBothWaysInOrderAndComplete)
{
    const Transfer& t = GetParam();
    const std::string link = Listen(t.tcp);
    ASSERT_FALSE(link.empty());
    const uint16_t client = m_connector.manager->CreateSession(link.c_str(), t.sessionType, kAppID, &m_connector.notify);
    ASSERT_NE(client, 0);
    // Over UDP the accepting side creates its session on the connector's first data, or on its
    // first heartbeat seconds later: the first message goes out before the wait for it.
    ASSERT_TRUE(WaitFor([&] { return HasEvent(m_connector, client, SESSION_EVENT_CREATED); }));
    ASSERT_EQ(SendAll(m_connector, client, NumberedMessage(0, t.maxLen)), S_OK);
    uint16_t server = 0;
    ASSERT_TRUE(WaitFor([&] { return (server = SessionWith(m_acceptor, SESSION_EVENT_ACCEPTED)) != 0; }));
    SESSION_INFO info{};
    ASSERT_EQ(m_acceptor.manager->GetSessionInfo(server, &info), S_OK);

    std::atomic<bool> serverDone{false};
    std::atomic<bool> giveUp{false};
    std::thread serverSends([&] {
        for (uint32_t i = 0; i < t.messages; ++i)
        {
            // Plain sessions drop what their user cannot take in time: pace them a little.
            if (t.sessionType == 1 && i % 16 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto message = NumberedMessage(i + 1000, t.maxLen);
            while (m_acceptor.manager->SendData(server, message.data(), static_cast<int32_t>(message.size())) ==
                       SESSION_E_PENDING &&
                   !giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        serverDone = true;
    });
    bool clientSent = true;
    for (uint32_t i = 1; i < t.messages && clientSent; ++i)
    {
        if (t.sessionType == 1 && i % 16 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const HRESULT hr = SendAll(m_connector, client, NumberedMessage(i, t.maxLen));
        EXPECT_EQ(hr, S_OK) << i;
        clientSent = hr == S_OK;
    }
    // The server's last sends wait for the client to take its events: keep taking them.
    const bool serverFinished = clientSent && WaitFor([&] { return serverDone.load(); }, 60000);
    giveUp = true;
    serverSends.join();
    ASSERT_TRUE(clientSent);
    ASSERT_TRUE(serverFinished);

    std::vector<uint8_t> toServer = NumberedStream(t.messages, t.maxLen);
    std::vector<uint8_t> toClient;
    for (uint32_t i = 0; i < t.messages; ++i)
    {
        const auto message = NumberedMessage(i + 1000, t.maxLen);
        toClient.insert(toClient.end(), message.begin(), message.end());
    }
    ASSERT_TRUE(WaitFor([&] {
        return ReceivedBytes(m_acceptor, server) >= toServer.size() &&
               ReceivedBytes(m_connector, client) >= toClient.size();
    })) << ReceivedBytes(m_acceptor, server) << " of " << toServer.size() << ", "
        << ReceivedBytes(m_connector, client) << " of " << toClient.size();
    EXPECT_TRUE(Received(m_acceptor, server) == toServer);
    EXPECT_TRUE(Received(m_connector, client) == toClient);
    {
        std::lock_guard<std::mutex> guard(m_acceptor.mutex);
        ASSERT_EQ(m_acceptor.data[server].size(), t.messages) << "message boundaries are kept";
        EXPECT_EQ(m_acceptor.events[server].front(), SESSION_EVENT_ACCEPTED);
    }

    EXPECT_EQ(m_connector.manager->CloseSession(client), S_OK);
    EXPECT_TRUE(WaitFor([&] { return HasEvent(m_acceptor, server, SESSION_EVENT_CLOSED); }));
    EXPECT_EQ(m_acceptor.manager->CloseSession(server), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Transports, IncomingSession,
                         ::testing::Values(Transfer{"TcpReliable", true, 0, 3000, 9000},
                                           Transfer{"TcpPlain", true, 1, 1000, 9000},
                                           Transfer{"UdpPlain", false, 1, 400, 1200}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A peer by hand

class RawPeer
{
public:
    // from: the loopback address the peer sends from (another address is another source).
    RawPeer(bool tcp, uint16_t port, const char* from = nullptr) : m_tcp(tcp)
    {
        m_fd = socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
        if (from)
        {
            sockaddr_in self{};
            self.sin_family = AF_INET;
            self.sin_addr.s_addr = inet_addr(from);
            EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&self), sizeof(self)), 0);
        }
        m_to.sin_family = AF_INET;
        m_to.sin_port = htons(port);
        m_to.sin_addr.s_addr = inet_addr("127.0.0.1");
        if (tcp)
            m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&m_to), sizeof(m_to)) == 0;
        else
            m_connected = true;
    }
    ~RawPeer() { close(m_fd); }
    bool Connected() const { return m_connected; }
    int Fd() const { return m_fd; }
    void Send(const std::vector<uint8_t>& bytes)
    {
        if (m_tcp)
            ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        else
            ASSERT_EQ(sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&m_to), sizeof(m_to)),
                      static_cast<ssize_t>(bytes.size()));
    }
    // Bytes read within the time; a datagram is one read. Empty on time-out; closed is set
    // when a TCP peer closed the connection.
    std::vector<uint8_t> Read(size_t want, int timeoutMs = 5000)
    {
        std::vector<uint8_t> got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < want)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            uint8_t buffer[70000];
            const ssize_t n = recv(m_fd, buffer, m_tcp ? want - got.size() : sizeof(buffer), 0);
            if (n <= 0)
            {
                closed = true;
                break;
            }
            got.insert(got.end(), buffer, buffer + n);
            if (!m_tcp)
                break;
        }
        return got;
    }
    bool closed = false;

private:
    bool m_tcp;
    int m_fd = -1;
    bool m_connected = false;
    sockaddr_in m_to{};
};

std::vector<uint8_t> Request(uint16_t app, uint16_t src, uint8_t type, std::vector<uint8_t> offers)
{
    std::vector<uint8_t> out(SESSION_REQ_FIXED_SIZE + offers.size());
    WriteSessionReq(out.data(), app, src, type, offers.data(), static_cast<uint32_t>(offers.size()));
    return out;
}

std::vector<uint8_t> UnreliableData(uint16_t dst, const std::string& payload)
{
    std::vector<uint8_t> out(SESSION_HEAD_SIZE + payload.size());
    WriteSessionHead(out.data(), static_cast<uint16_t>(out.size()), dst, SESSION_PACKET_DATA, SESSION_PROTOCOL_VERSION);
    std::copy(payload.begin(), payload.end(), out.begin() + SESSION_HEAD_SIZE);
    return out;
}

SessionRepInfo ReadReply(RawPeer& peer)
{
    SessionRepInfo rep{};
    const auto bytes = peer.Read(SESSION_REP_SIZE);
    EXPECT_TRUE(ReadSessionRep(bytes.data(), static_cast<uint32_t>(bytes.size()), &rep)) << bytes.size();
    return rep;
}

using ByHand = TwoComponents;

// A request and the peer's next packet in one read: the new session takes that packet.
TEST_F(ByHand, TcpRequestWithDataBehindItInOneRead)
{
    const std::string link = Listen(true);
    // Ids are drawn at random: the test names the one the session will get.
    const uint16_t next = 4242;
    m_acceptor.Impl().GetIdAllocator().SetNextForTesting(next);

    RawPeer peer(true, PortOf(link));
    ASSERT_TRUE(peer.Connected());
    std::vector<uint8_t> bytes = Request(kAppID, 4321, 1, {2, 0});
    const auto data = UnreliableData(next, "first words");
    bytes.insert(bytes.end(), data.begin(), data.end());
    peer.Send(bytes);
    const SessionRepInfo rep = ReadReply(peer);
    EXPECT_EQ(rep.bResult, SESSION_REP_ACCEPTED);
    EXPECT_EQ(rep.head.wDstSessionID, 4321);
    ASSERT_EQ(rep.wSrcSessionID, next);
    ASSERT_TRUE(WaitFor([&] { return ReceivedBytes(m_acceptor, next) >= 11; }, 5000));
    const auto got = Received(m_acceptor, next);
    EXPECT_EQ(std::string(got.begin(), got.end()), "first words");
    EXPECT_TRUE(HasEvent(m_acceptor, next, SESSION_EVENT_ACCEPTED));
}

struct Refusal
{
    const char* name;
    bool tcp;
    uint16_t app;
    std::vector<uint8_t> offers;
    uint8_t expectedSecurity;
};

class Refused : public TwoComponents, public ::testing::WithParamInterface<Refusal>
{
};

// Refused requests are answered with 0xF and no session id; a TCP socket is then closed.
TEST_P(Refused, RequestIsAnsweredWithRefusal)
{
    const Refusal& r = GetParam();
    ASSERT_EQ(m_acceptor.manager->RegisterApplication(90, &m_acceptor.notify, 2), S_OK);
    const std::string link = Listen(r.tcp);
    RawPeer peer(r.tcp, PortOf(link));
    ASSERT_TRUE(peer.Connected());
    peer.Send(Request(r.app, 555, 1, r.offers));
    const SessionRepInfo rep = ReadReply(peer);
    EXPECT_EQ(rep.bResult, SESSION_REP_REFUSED);
    EXPECT_EQ(rep.wSrcSessionID, 0);
    EXPECT_EQ(rep.head.wDstSessionID, 555);
    EXPECT_EQ(rep.bSecurityType, r.expectedSecurity);
    if (r.tcp)
    {
        peer.Read(1, 5000);
        EXPECT_TRUE(peer.closed);
    }
    EXPECT_EQ(m_acceptor.Impl().GetSessionCount(), 0u);
    EXPECT_EQ(m_acceptor.Impl().GetUdpAcceptCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Refused,
    ::testing::Values(Refusal{"UnknownAppTcp", true, 12, {0}, 0}, Refusal{"UnknownAppUdp", false, 12, {0}, 0},
                      Refusal{"NoOfferTcp", true, 90, {}, 2}, Refusal{"WrongOfferUdp", false, 90, {0, 1}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ByHand, FifteenOffersAreAcceptedWhenOneMatches)
{
    const std::string link = Listen(true);
    RawPeer peer(true, PortOf(link));
    peer.Send(Request(kAppID, 9, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(ReadReply(peer).bResult, SESSION_REP_ACCEPTED);
}

// Requests past the session limit are refused, over both transports, so forged requests
// cannot use up the session ids.
TEST_F(ByHand, SessionLimitRefusesFurtherRequests)
{
    m_acceptor.Impl().SetMaxSessions(2);
    const std::string tcp = Listen(true);
    const std::string udp = Listen(false);
    RawPeer first(true, PortOf(tcp));
    first.Send(Request(kAppID, 1, 1, {0}));
    EXPECT_EQ(ReadReply(first).bResult, SESSION_REP_ACCEPTED);
    RawPeer second(false, PortOf(udp));
    second.Send(Request(kAppID, 2, 1, {0}));
    EXPECT_EQ(ReadReply(second).bResult, SESSION_REP_ACCEPTED);
    EXPECT_EQ(m_acceptor.Impl().GetUdpAcceptCount(), 1u);
    // A repetition of a pending request is no new one: it keeps its id.
    second.Send(Request(kAppID, 2, 1, {0}));
    EXPECT_EQ(ReadReply(second).bResult, SESSION_REP_ACCEPTED);

    for (bool overTcp : {true, false})
    {
        RawPeer third(overTcp, PortOf(overTcp ? tcp : udp));
        third.Send(Request(kAppID, 3, 1, {0}));
        const SessionRepInfo rep = ReadReply(third);
        EXPECT_EQ(rep.bResult, SESSION_REP_REFUSED) << overTcp;
        EXPECT_EQ(rep.wSrcSessionID, 0) << overTcp;
    }
    EXPECT_EQ(m_acceptor.Impl().GetSessionCount(), 1u);
    EXPECT_EQ(m_acceptor.Impl().GetUdpAcceptCount(), 1u);
}

// A UDP request repeated keeps one pending entry and one id; the entry completes with the
// first data for its id, or expires unused and gives its id back.
TEST_F(ByHand, UdpPendingAcceptRepeatsCompletesAndExpires)
{
    const std::string link = Listen(false);
    RawPeer peer(false, PortOf(link));
    uint16_t id = 0;
    for (int i = 0; i < 3; ++i)
    {
        peer.Send(Request(kAppID, 700, 1, {0}));
        const SessionRepInfo rep = ReadReply(peer);
        ASSERT_EQ(rep.bResult, SESSION_REP_ACCEPTED);
        if (i == 0)
            id = rep.wSrcSessionID;
        EXPECT_EQ(rep.wSrcSessionID, id);
    }
    EXPECT_EQ(m_acceptor.Impl().GetUdpAcceptCount(), 1u);
    EXPECT_EQ(m_acceptor.Impl().GetSessionCount(), 0u);

    // Data for another id is dropped; data for the pending id makes the session.
    peer.Send(UnreliableData(static_cast<uint16_t>(id + 1), "stray"));
    peer.Send(UnreliableData(id, "hello"));
    ASSERT_TRUE(WaitFor([&] { return ReceivedBytes(m_acceptor, id) >= 5; }));
    EXPECT_EQ(m_acceptor.Impl().GetUdpAcceptCount(), 0u);
    EXPECT_TRUE(HasEvent(m_acceptor, id, SESSION_EVENT_ACCEPTED));
    EXPECT_EQ(ReceivedBytes(m_acceptor, id), 5u);

    // A second peer's request that sees no data expires with the sweep.
    RawPeer idle(false, PortOf(link));
    idle.Send(Request(kAppID, 701, 1, {0}));
    ASSERT_EQ(ReadReply(idle).bResult, SESSION_REP_ACCEPTED);
    EXPECT_EQ(m_acceptor.Impl().GetUdpAcceptCount(), 1u);
    WBASELIB::SetClockOffsetForTesting(WBASELIB::GetClockOffsetForTesting() + 31000);
    EXPECT_TRUE(WaitFor([&] { return m_acceptor.Impl().GetUdpAcceptCount() == 0; }, 5000));
}

// Stop closes every accepted connection, whatever step it reached: held back before any data,
// the socket of an answered session, or one whose request is still on its way through the
// listen queue and the component's threads when Stop comes.
TEST_F(ByHand, StopClosesAcceptedConnectionsAtEveryStep)
{
    const std::string link = Listen(true);
    std::vector<std::unique_ptr<RawPeer>> silent, answered, racing;
    for (int i = 0; i < 3; ++i)
    {
        silent.push_back(std::make_unique<RawPeer>(true, PortOf(link)));
        answered.push_back(std::make_unique<RawPeer>(true, PortOf(link)));
        answered.back()->Send(Request(kAppID, static_cast<uint16_t>(800 + i), 1, {0}));
        ASSERT_EQ(ReadReply(*answered.back()).bResult, SESSION_REP_ACCEPTED);
    }
    ASSERT_TRUE(WaitFor([&] { return m_acceptor.Impl().GetSessionCount() == 3; }));
    for (int i = 0; i < 8; ++i)
    {
        racing.push_back(std::make_unique<RawPeer>(true, PortOf(link)));
        racing.back()->Send(Request(kAppID, static_cast<uint16_t>(900 + i), 1, {0}));
    }
    EXPECT_EQ(m_acceptor.manager->Stop(), S_OK);
    for (auto* peers : {&silent, &answered, &racing})
        for (auto& peer : *peers)
        {
            peer->Read(1 << 16, 5000);
            EXPECT_TRUE(peer->closed);
        }
}

TEST_F(ByHand, PingIsAnsweredWithItsValues)
{
    const std::string link = Listen(false);
    RawPeer peer(false, PortOf(link));
    std::vector<uint8_t> ping(SESSION_PING_SIZE);
    WriteSessionPing(ping.data(), SESSION_PACKET_PING, 0x01020304, 0xA0B0C0D0);
    peer.Send(ping);
    const auto bytes = peer.Read(SESSION_PING_SIZE);
    SessionPingInfo rep{};
    ASSERT_TRUE(ReadSessionPing(bytes.data(), static_cast<uint32_t>(bytes.size()), &rep));
    EXPECT_EQ(rep.head.bPacketType, SESSION_PACKET_PING_REP);
    EXPECT_EQ(rep.dwPingIP, 0x01020304u);
    EXPECT_EQ(rep.dwPingTime, 0xA0B0C0D0u);
    // A ping of another length and a ping reply get nothing.
    ping.push_back(0);
    ping[1] = static_cast<uint8_t>(ping.size());
    peer.Send(ping);
    std::vector<uint8_t> reply(SESSION_PING_SIZE);
    WriteSessionPing(reply.data(), SESSION_PACKET_PING_REP, 1, 2);
    peer.Send(reply);
    EXPECT_TRUE(peer.Read(1, 300).empty());
}

// A reconnect request for a session that does not exist is refused with the id it named.
TEST_F(ByHand, ReconnectForUnknownSessionIsRefused)
{
    for (bool tcp : {true, false})
    {
        const std::string link = Listen(tcp);
        RawPeer peer(tcp, PortOf(link));
        std::vector<uint8_t> rereq(SESSION_REREQ_SIZE);
        WriteSessionRereq(rereq.data(), 4444, SESSION_PROTOCOL_VERSION, kAppID, 33, 0, 0, 0);
        peer.Send(rereq);
        const SessionRepInfo rep = ReadReply(peer);
        EXPECT_EQ(rep.bResult, SESSION_REP_REFUSED) << tcp;
        EXPECT_EQ(rep.head.wDstSessionID, 33) << tcp;
        EXPECT_EQ(rep.wSrcSessionID, 4444) << tcp;
        if (tcp)
        {
            peer.Read(1, 5000);
            EXPECT_TRUE(peer.closed);
        }
    }
}

// Reconnect requests cannot tell a live session id from a free one: a request for a free id,
// for a live session with another peer id or session type, or for a session that has closed
// gets the same refusal, and over TCP its connection is closed at once in every case.
TEST_F(ByHand, ReconnectRefusalsAreAlikeForFreeLiveAndClosedIds)
{
    const std::string link = Listen(true);
    RawPeer live(true, PortOf(link));
    live.Send(Request(kAppID, 4321, 1, {0}));
    const uint16_t liveID = ReadReply(live).wSrcSessionID;
    RawPeer closing(true, PortOf(link));
    closing.Send(Request(kAppID, 4322, 1, {0}));
    const uint16_t closedID = ReadReply(closing).wSrcSessionID;
    ASSERT_NE(liveID, 0);
    ASSERT_NE(closedID, 0);
    uint16_t freeID = 1;
    while (freeID == liveID || freeID == closedID)
        ++freeID;
    std::vector<uint8_t> bye(SESSION_HEAD_SIZE);
    WriteSessionHeadOnly(bye.data(), SESSION_PACKET_BYE, closedID, SESSION_PROTOCOL_VERSION);
    closing.Send(bye);
    ASSERT_TRUE(WaitFor([&] { return HasEvent(m_acceptor, closedID, SESSION_EVENT_CLOSED); }, 5000));
    ASSERT_EQ(m_acceptor.Impl().GetSessionCount(), 2u) << "the closed session waits for its user";

    struct Probe
    {
        const char* what;
        uint16_t id;
        uint16_t src;
        uint8_t sessionType;
    };
    const Probe probes[] = {
        {"free id", freeID, 33, 1},
        {"live id, another peer", liveID, 33, 1},
        {"live id and peer, another session type", liveID, 4321, 0},
        {"closed id and its peer", closedID, 4322, 1},
    };
    for (const Probe& probe : probes)
    {
        SCOPED_TRACE(probe.what);
        RawPeer peer(true, PortOf(link));
        ASSERT_TRUE(peer.Connected());
        std::vector<uint8_t> rereq(SESSION_REREQ_SIZE);
        WriteSessionRereq(rereq.data(), probe.id, SESSION_PROTOCOL_VERSION, kAppID, probe.src, probe.sessionType, 0, 0);
        peer.Send(rereq);
        const std::vector<uint8_t> reply = peer.Read(SESSION_REP_SIZE);
        std::vector<uint8_t> expected(SESSION_REP_SIZE);
        WriteSessionRep(expected.data(), probe.src, probe.id, SESSION_REP_REFUSED, 0, 0);
        EXPECT_EQ(reply, expected);
        // Nothing follows but the end of the connection.
        EXPECT_TRUE(peer.Read(1, 5000).empty());
        EXPECT_TRUE(peer.closed);
    }
    EXPECT_FALSE(HasEvent(m_acceptor, liveID, SESSION_EVENT_RECONNECTING)) << "the live session was not disturbed";
}

// One address that varies the session id of its requests must not fill every pending slot:
// past its own share it is refused, while other addresses (and TCP) are still served, until
// the pending slots of all addresses together are used up.
// An accepted reconnect request's connection belongs to nobody until the peer comes back on it:
// the session closes it when the peer asks again on another one, and when it is freed, so that
// no connection outlives its manager (its close would be reported to a freed component).
TEST_F(ByHand, UnusedReconnectConnectionsAreClosedByAnotherRequestAndByStop)
{
    const std::string link = Listen(true);
    RawPeer live(true, PortOf(link));
    live.Send(Request(kAppID, 4321, 1, {0}));
    const uint16_t liveID = ReadReply(live).wSrcSessionID;
    ASSERT_NE(liveID, 0);
    std::vector<uint8_t> rereq(SESSION_REREQ_SIZE);
    WriteSessionRereq(rereq.data(), liveID, SESSION_PROTOCOL_VERSION, kAppID, 4321, 1, 0, 0);

    RawPeer first(true, PortOf(link));
    first.Send(rereq);
    ASSERT_EQ(ReadReply(first).bResult, SESSION_REP_ACCEPTED);
    RawPeer second(true, PortOf(link));
    second.Send(rereq);
    ASSERT_EQ(ReadReply(second).bResult, SESSION_REP_ACCEPTED);
    first.Read(1, 5000);
    EXPECT_TRUE(first.closed) << "the first request's connection was left open";

    EXPECT_EQ(m_acceptor.manager->Stop(), S_OK);
    second.Read(1, 5000);
    EXPECT_TRUE(second.closed) << "the pending reconnection outlived the manager";
}

TEST_F(ByHand, PendingUdpAcceptsAreCappedPerSourceAndOverall)
{
    const SessionSourceLimits defaults;
    const std::string udp = Listen(false);
    const std::string tcp = Listen(true);
    RawPeer flood(false, PortOf(udp));
    uint32_t accepted = 0;
    for (uint16_t src = 1; src <= defaults.dwUdpPendingPerSource + 8; ++src)
    {
        flood.Send(Request(kAppID, src, 1, {0}));
        accepted += ReadReply(flood).bResult == SESSION_REP_ACCEPTED ? 1 : 0;
    }
    EXPECT_EQ(accepted, defaults.dwUdpPendingPerSource);
    RawPeer other(false, PortOf(udp), "127.0.0.2");
    other.Send(Request(kAppID, 1, 1, {0}));
    EXPECT_EQ(ReadReply(other).bResult, SESSION_REP_ACCEPTED) << "another address is served";
    RawPeer overTcp(true, PortOf(tcp));
    overTcp.Send(Request(kAppID, 1, 1, {0}));
    EXPECT_EQ(ReadReply(overTcp).bResult, SESSION_REP_ACCEPTED) << "TCP is served";

    SessionSourceLimits tight = defaults;
    tight.dwUdpPending = defaults.dwUdpPendingPerSource + 2;
    m_acceptor.Impl().SetSourceLimits(tight);
    RawPeer third(false, PortOf(udp), "127.0.0.3");
    third.Send(Request(kAppID, 1, 1, {0}));
    EXPECT_EQ(ReadReply(third).bResult, SESSION_REP_ACCEPTED);
    third.Send(Request(kAppID, 2, 1, {0}));
    EXPECT_EQ(ReadReply(third).bResult, SESSION_REP_REFUSED) << "the overall cap holds";
    EXPECT_EQ(m_acceptor.Impl().GetUdpAcceptCount(), tight.dwUdpPending);
}

// Reconnect requests are limited per address: past the limit they are dropped unanswered,
// whatever session they name, while another address is still answered.
TEST_F(ByHand, ReconnectRequestsAreLimitedPerSource)
{
    const SessionSourceLimits defaults;
    const std::string udp = Listen(false);
    RawPeer flood(false, PortOf(udp));
    std::vector<uint8_t> rereq(SESSION_REREQ_SIZE);
    for (uint32_t i = 0; i < defaults.dwReconnectPerSource + 10; ++i)
    {
        WriteSessionRereq(rereq.data(), static_cast<uint16_t>(4000 + i), SESSION_PROTOCOL_VERSION, kAppID, 33, 0, 0, 0);
        flood.Send(rereq);
    }
    // A ping behind them marks the end of what was answered.
    std::vector<uint8_t> ping(SESSION_PING_SIZE);
    WriteSessionPing(ping.data(), SESSION_PACKET_PING, 1, 2);
    flood.Send(ping);
    uint32_t refusals = 0;
    for (;;)
    {
        const auto bytes = flood.Read(1);
        ASSERT_GE(bytes.size(), SESSION_HEAD_SIZE);
        if ((bytes[4] >> 4) == SESSION_PACKET_PING_REP)
            break;
        ++refusals;
    }
    EXPECT_EQ(refusals, defaults.dwReconnectPerSource);
    RawPeer other(false, PortOf(udp), "127.0.0.2");
    other.Send(rereq);
    EXPECT_EQ(ReadReply(other).bResult, SESSION_REP_REFUSED) << "another address is answered";
    // The window passes: the address is answered again.
    WBASELIB::SetClockOffsetForTesting(WBASELIB::GetClockOffsetForTesting() + SessionSourceLimits::kReconnectWindowMs);
    flood.Send(rereq);
    EXPECT_EQ(ReadReply(flood).bResult, SESSION_REP_REFUSED);
}

// TCP is a stream: a proxy or a slow link hands a request over in parts. Each part here is read
// and decided on before the next is sent; the session is accepted once the request is whole,
// and what came behind it is the session's first data.
struct Split
{
    const char* name;
    std::vector<size_t> cuts; // where the request (and the data behind it) is cut
    bool dataBehind;
};

class SplitRequest : public TwoComponents, public ::testing::WithParamInterface<Split>
{
};

TEST_P(SplitRequest, IsGatheredUntilWholeAndAccepted)
{
    LogCapture log;
    const std::string link = Listen(true);
    const uint16_t next = 4243;
    m_acceptor.Impl().GetIdAllocator().SetNextForTesting(next);
    RawPeer peer(true, PortOf(link));
    ASSERT_TRUE(peer.Connected());
    std::vector<uint8_t> bytes = Request(kAppID, 77, 1, {2, 0});
    if (GetParam().dataBehind)
    {
        const auto data = UnreliableData(next, "behind");
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    // Kept, refused and closed, or accepted: each says the layer has read the part alone.
    auto decisions = [&] {
        return log.Count("Session request incomplete") + log.Count("CloseSessionOtherSocket") +
               log.Count("Current Session Count");
    };
    size_t from = 0;
    for (size_t cut : GetParam().cuts)
    {
        const size_t decided = decisions();
        peer.Send(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        ASSERT_TRUE(WaitFor([&] { return decisions() > decided; }));
        from = cut;
    }
    peer.Send(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end()));
    const SessionRepInfo rep = ReadReply(peer);
    EXPECT_EQ(rep.bResult, SESSION_REP_ACCEPTED);
    EXPECT_EQ(rep.head.wDstSessionID, 77);
    ASSERT_EQ(rep.wSrcSessionID, next);
    EXPECT_TRUE(WaitFor([&] { return HasEvent(m_acceptor, next, SESSION_EVENT_ACCEPTED); }));
    if (GetParam().dataBehind)
    {
        ASSERT_TRUE(WaitFor([&] { return ReceivedBytes(m_acceptor, next) >= 6; }, 5000));
        const auto got = Received(m_acceptor, next);
        EXPECT_EQ(std::string(got.begin(), got.end()), "behind");
    }
    EXPECT_EQ(m_acceptor.Impl().GetSessionCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cuts, SplitRequest,
                         ::testing::Values(Split{"InTheSize", {1}, false}, Split{"InTheHead", {3}, false},
                                           Split{"InTheBody", {7}, false}, Split{"ThreeParts", {1, 6}, false},
                                           Split{"LastByteWithDataBehind", {11, 14}, true},
                                           Split{"DataBehindTheSecondPart", {7}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A request left incomplete is answered by nothing; the connection is closed once it has
// stayed so for the accept time-out, as a connection that sends nothing is.
TEST_F(ByHand, TcpRequestLeftIncompleteIsClosedAfterTheAcceptTimeOut)
{
    LogCapture log;
    const std::string link = Listen(true);
    RawPeer peer(true, PortOf(link));
    auto bytes = Request(kAppID, 8, 1, {0});
    bytes.resize(8);
    peer.Send(bytes);
    ASSERT_TRUE(WaitFor([&] { return log.Count("Session request incomplete") == 1; }));
    EXPECT_TRUE(peer.Read(1, 100).empty());
    EXPECT_FALSE(peer.closed) << "kept while the rest may come";
    // The manager thread's housekeeping comes round on the moved clock.
    WBASELIB::SetClockOffsetForTesting(WBASELIB::GetClockOffsetForTesting() + 31000);
    EXPECT_TRUE(peer.Read(1, 10000).empty());
    EXPECT_TRUE(peer.closed);
    EXPECT_EQ(m_acceptor.Impl().GetSessionCount(), 0u);
}

// Bytes that cannot start a request are decided on as they come: here closed at once (no raw
// application), also when bytes kept as a possible request turn out to be none.
TEST_F(ByHand, FirstDataThatIsNoRequestIsNotKept)
{
    LogCapture log;
    const std::string link = Listen(true);
    for (const std::vector<std::vector<uint8_t>>& parts :
         {std::vector<std::vector<uint8_t>>{{0x00, 0x40, 0x00}},                   // longer than any request
          std::vector<std::vector<uint8_t>>{{0x01}},                               // no request starts so
          std::vector<std::vector<uint8_t>>{{0x00, 0x0C, 0x00}, {0x00, 0x03, 0x00}}}) // a data packet's head
    {
        RawPeer peer(true, PortOf(link));
        for (const auto& part : parts)
            peer.Send(part);
        EXPECT_TRUE(peer.Read(1, 10000).empty());
        EXPECT_TRUE(peer.closed) << parts.size() << " part(s), first byte " << int{parts[0][0]};
    }
    EXPECT_EQ(m_acceptor.Impl().GetSessionCount(), 0u);
}

} // namespace

namespace {

// Traffic that is no session reaches the raw application whose pattern it starts with, over
// both transports; a claimed connection keeps going to it; unclaimed traffic is closed.
TEST_F(ByHand, RawApplicationsClaimTrafficByPattern)
{
    RAW_APP_INFO info{};
    std::memcpy(info.pattern, "rtsp", 4);
    info.dwPatternLen = 4;
    info.bTcp = 1;
    info.bUdp = 1;
    std::atomic<int> announced{0};
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = [](uint32_t, void*, uint64_t, uint32_t, void* user) {
        ++*static_cast<std::atomic<int>*>(user);
        return true;
    };
    notify.pUserData = &announced;
    const uint32_t app = m_acceptor.manager->RegisterRawApplication(&info, &notify);
    ASSERT_EQ(app, 0x10000u);

    // Everything the application has read so far, one string per event.
    std::vector<std::string> got;
    auto readAll = [&] {
        while (WNET_EVENT* event = m_acceptor.manager->GetRawEvent(app))
        {
            if (event->pData)
                got.emplace_back(static_cast<char*>(event->pData), event->nDataLen);
            m_acceptor.manager->FreeRawEvent(app, event);
        }
    };
    auto waitFor = [&](size_t n) {
        return WaitFor([&] {
            readAll();
            return got.size() >= n;
        }, 5000);
    };

    RawPeer udp(false, PortOf(Listen(false)));
    udp.Send({'R', 'T', 'S', 'P', '/', '1'});
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(got[0], "RTSP/1");

    const std::string tcpLink = Listen(true);
    RawPeer tcp(true, PortOf(tcpLink));
    const std::string first = "RTSP OPTIONS";
    tcp.Send(std::vector<uint8_t>(first.begin(), first.end()));
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(got[1], first);
    // Later data of the claimed connection needs no pattern.
    tcp.Send({'x', 'y'});
    ASSERT_TRUE(waitFor(3));
    EXPECT_EQ(got[2], "xy");
    // Each event is announced after it is queued, so the last announcement may trail its event.
    EXPECT_TRUE(WaitFor([&] { return announced.load() >= 3; }, 5000));

    RawPeer other(true, PortOf(tcpLink));
    other.Send({'H', 'T', 'T', 'P', '/'});
    other.Read(1, 5000);
    EXPECT_TRUE(other.closed);

    // Unregistered, the application no longer holds the connection it claimed.
    EXPECT_EQ(m_acceptor.manager->UnregisterRawApplication(app), S_OK);
    tcp.Read(1, 5000);
    EXPECT_TRUE(tcp.closed);
}

} // namespace

namespace {

// The connections waiting in the accept queue of the IPv4 listen on the port, from the kernel's
// table, where a listening socket's receive-queue field counts them; -1 when there is none.
int AcceptQueueLength(uint16_t port)
{
    FILE* table = std::fopen("/proc/self/net/tcp", "r");
    if (!table)
        return -1;
    int length = -1;
    char line[512];
    while (length < 0 && std::fgets(line, sizeof(line), table))
    {
        unsigned slot = 0, localIP = 0, localPort = 0, remoteIP = 0, remotePort = 0, state = 0, tx = 0, rx = 0;
        constexpr unsigned kListen = 0x0A;
        if (std::sscanf(line, " %u: %X:%X %X:%X %X %X:%X", &slot, &localIP, &localPort, &remoteIP, &remotePort,
                        &state, &tx, &rx) == 8 &&
            state == kListen && localPort == port)
            length = static_cast<int>(rx);
    }
    std::fclose(table);
    return length;
}

} // namespace

// Requests keep arriving while the component stops: the workers accept until they stop, and
// whatever they accepted after the table was first emptied must be gone before the session
// pool is cleared, or the second Stop (the destructor's) frees those sessions again.
TEST_F(ByHand, StopWhileRequestsArriveLeavesNoSessionForASecondStop)
{
    const uint16_t port = PortOf(Listen(true));
    // Connections made first, so that their requests reach sockets the component already
    // holds while it stops.
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 400; ++i)
    {
        // A connection that finds the listen's backlog (128) full is dialled again by the
        // kernel only a second later: a batch starts once the accept queue has room for it.
        if (i % 32 == 0)
        {
            ASSERT_TRUE(WaitFor([&] {
                const int waiting = AcceptQueueLength(port);
                return waiting >= 0 && waiting <= 64;
            })) << AcceptQueueLength(port);
        }
        peers.push_back(std::make_unique<RawPeer>(true, port));
        ASSERT_TRUE(peers.back()->Connected());
    }
    std::atomic<size_t> sent{0};
    std::thread sender([&] {
        for (size_t i = 0; i < peers.size(); ++i)
        {
            const auto request = Request(kAppID, static_cast<uint16_t>(1000 + i), 1, {2, 0});
            send(peers[i]->Fd(), request.data(), request.size(), MSG_NOSIGNAL);
            sent.store(i + 1);
        }
    });
    while (sent.load() < 20)
        std::this_thread::yield();
    EXPECT_EQ(m_acceptor.Impl().Stop(), S_OK);
    EXPECT_EQ(m_acceptor.Impl().Stop(), S_OK);
    sender.join();
}
