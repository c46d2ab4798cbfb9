// The session connector against a scripted accepting side on loopback, over the framework's
// real network: request contents, acceptance, refusal and fail-over, replies cut from the TCP
// stream, stopping.
#include "DialerEnvironment.h"
#include "LogCapture.h"
#include "ScriptedAcceptor.h"
#include "SharedUdpSocket.h"

#include "sessionmanager/sessionglobalconfig.h"
#include "sessionmanager/dialers/sessionconnector.h"
#include "sessionmanager/packets/sessionpacket.h"

#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"
#include "wbase/WClock.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Mode = ScriptedAcceptor::Mode;

// Records the connector's report; keeps the bytes handed over behind the reply.
class RecordingNotify final : public IConnectorNotify, public IConnectorStreamSink
{
public:
    // Runs on the connector's thread while the test waits on its own, so the fields are written
    // under the mutex. The item is copied by value, which lets a test read it after this call has
    // returned. The count and the fields change in one locked step, so a waiter that sees the
    // count also sees the details.
    void OnConnected(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bVersion,
                     uint8_t bSecurityType, uint16_t wPeerSessionID, uint32_t dwSock, uint32_t dwLocalIP,
                     uint16_t wLocalPort) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++connected;
        item = *pItem;
        security = pSecurity;
        version = bVersion;
        securityType = bSecurityType;
        peerSessionId = wPeerSessionID;
        sock = dwSock;
        localIP = dwLocalIP;
        localPort = wLocalPort;
        cv.notify_all();
    }
    void OnConnectFailed() override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++failed;
        cv.notify_all();
    }
    void OnConnectedWithStream(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bVersion,
                               uint8_t bSecurityType, uint16_t wPeerSessionID, uint32_t dwSock, uint32_t dwLocalIP,
                               uint16_t wLocalPort, WNET_EVENT* pRest, bool* pRelease) override
    {
        {
            // This inner block releases the mutex before OnConnected below takes it again;
            // std::mutex is not recursive, so holding it across that call would hang. The bytes
            // are stored before the count goes up, so a test woken by the outcome finds them in
            // place.
            std::lock_guard<std::mutex> guard(mutex);
            auto* data = static_cast<uint8_t*>(pRest->pData);
            rest.assign(data, data + pRest->nDataLen);
            EXPECT_EQ(pRest->nSockID, dwSock);
            *pRelease = true;
        }
        OnConnected(pItem, pSecurity, bVersion, bSecurityType, wPeerSessionID, dwSock, dwLocalIP, wLocalPort);
    }
    bool WaitForOutcome(std::chrono::milliseconds timeout = 20s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Either kind of report ends the wait, so a test must still check which one came. The
        // counts are never reset: after a first outcome later calls return at once, and a time-out
        // of 0ms merely asks whether a report has come.
        return cv.wait_for(lock, timeout, [&] { return connected + failed > 0; });
    }

    std::mutex mutex;
    std::condition_variable cv;
    int connected = 0;
    int failed = 0;
    ServerAddrItem item{};
    ISessionSecurity* security = nullptr;
    uint8_t version = 0;
    // Starts outside the offered types 0, 1 and 2, so a report that left it unset could not pass
    // for one of them.
    uint8_t securityType = 0xFF;
    uint16_t peerSessionId = 0;
    uint32_t sock = 0;
    uint32_t localIP = 0;
    uint16_t localPort = 0;
    std::vector<uint8_t> rest;
};

// The process clock, which the test moves on, with every wait a twentieth as long in real time:
// an attempt steps round quickly, yet gives up only when the clock is moved past its time-out.
// Counts the waits, so a test can see an attempt step on.
class QuickStepClock final : public IDialerClock
{
public:
    uint32_t Now() override { return WBASELIB::GetMilliseconds(); }
    // Records the wait as asked for, before it is shortened, so LastWaitMs gives 1000 where the
    // thread really sleeps 1000 / 20 = 50 ms. Anything below 20 would divide to 0 and is raised to
    // 1 ms, so that a short wait does not turn into none.
    uint32_t RealWaitMs(uint32_t dwMs) override
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            ++m_waits;
            m_lastWaitMs = dwMs;
        }
        m_cv.notify_all();
        return std::max<uint32_t>(dwMs / 20, 1);
    }
    int Waits()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_waits;
    }
    uint32_t LastWaitMs()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lastWaitMs;
    }
    // The count is a total since the clock was made, not a number of further waits; to see three
    // more, pass Waits() + 3. Gives false after 20 s of real time.
    bool WaitForWaits(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, 20s, [&] { return m_waits >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_waits = 0;
    uint32_t m_lastWaitMs = 0;
};

// The order of the members matters: m_config refers into m_env, and the connector, declared last,
// is destroyed first, before the config, notify target, candidates and clock it was given pointers
// to.
class ConnectorFixture : public ::testing::Test
{
protected:
    // In decimal this is 4660, the form in which the log lines checked below show it; in
    // hand-written packets it appears as the bytes 0x12, 0x34.
    static constexpr uint16_t kLocalId = 0x1234;
    static constexpr uint16_t kAppId = 77;

    void SetUp() override
    {
        ASSERT_TRUE(m_env.Start("sessionconnector"));
        ASSERT_TRUE(m_connector.Init(&m_config, &m_notify));
    }
    void TearDown() override
    {
        // The connector goes first, because its thread works on the environment's network and
        // reports into m_notify, whose socket is read on the next line. That socket is still 0
        // when no connection was reported.
        m_connector.Stop();
        m_env.Stop(m_notify.sock, m_notify.item.wAddrType);
    }

    // A udpListenSock of 0 leaves the connector to open its own socket; another value is a shared
    // socket to send from.
    bool Start(const std::string& text, int sessionType, uint32_t udpListenSock = 0)
    {
        return m_connector.Start(text.c_str(), &m_candidates, sessionType, kAppId, kLocalId, udpListenSock);
    }
    // Adds to the offset already set, so steps accumulate: two calls with half a time-out move the
    // clock on by a whole one.
    void Advance(int64_t ms) { WBASELIB::SetClockOffsetForTesting(WBASELIB::GetClockOffsetForTesting() + ms); }

    DialerEnvironment m_env;
    CGlobalConfig& m_config = m_env.config;
    RecordingNotify m_notify;
    std::vector<ServerAddrItem> m_candidates;
    QuickStepClock m_quickClock; // outlives the connector's thread, stopped in TearDown
    CSessionConnector m_connector;
};

// The masks are sums of address type bits: 11 is 1 + 2 + 8 and 9 is 1 + 8. TCP is bit 1, so
// session types 0 to 2 admit it, while the unknown type 3 admits nothing.
TEST(SessionConnectorMask, AdmittedTypesBySessionType)
{
    EXPECT_EQ(CSessionConnector::MaskForSessionType(0), 1u);
    EXPECT_EQ(CSessionConnector::MaskForSessionType(1), 11u);
    EXPECT_EQ(CSessionConnector::MaskForSessionType(2), 9u);
    EXPECT_EQ(CSessionConnector::MaskForSessionType(3), 0u);
}

TEST_F(ConnectorFixture, StartRefusesMissingArguments)
{
    EXPECT_FALSE(m_connector.Start(nullptr, &m_candidates, 0, 1, 1, 0));
    EXPECT_FALSE(m_connector.Start("TCP:127.0.0.1:1;", nullptr, 0, 1, 1, 0));
    // A fresh connector is needed here, since SetUp has already initialised the fixture's own.
    CSessionConnector unbound;
    EXPECT_FALSE(unbound.Init(nullptr, &m_notify));
}

TEST_F(ConnectorFixture, TcpRequestAndAcceptingReply)
{
    ScriptedAcceptor acceptor(true, ScriptedAcceptor::With(Mode::kAccept, SECURITY_TYPE_AES_ECB));
    ASSERT_TRUE(Start(acceptor.Item(), 0));
    ASSERT_TRUE(m_notify.WaitForOutcome());
    EXPECT_EQ(m_notify.connected, 1);
    EXPECT_EQ(m_notify.item.dwIP, acceptor.IP());
    EXPECT_EQ(m_notify.item.wPort, acceptor.Port());
    EXPECT_EQ(m_notify.item.wAddrType, SERVER_ADDR_TCP);
    EXPECT_EQ(m_notify.securityType, SECURITY_TYPE_AES_ECB);
    // Compares pointers: the report must carry the very object that GetSessionSecurity returns for
    // the type the acceptor chose.
    EXPECT_EQ(m_notify.security, GetSessionSecurity(SECURITY_TYPE_AES_ECB));
    EXPECT_EQ(m_notify.version, SESSION_PROTOCOL_VERSION);
    EXPECT_EQ(m_notify.peerSessionId, 0x4242);
    EXPECT_NE(m_notify.sock, 0u);
    EXPECT_EQ(m_notify.localIP, inet_addr("127.0.0.1"));
    EXPECT_NE(m_notify.localPort, 0);

    const auto requests = acceptor.Requests();
    ASSERT_EQ(requests.size(), 1u) << "one request per TCP connection";
    EXPECT_EQ(requests[0].sessionType, 0);
    EXPECT_EQ(requests[0].applicationId, kAppId);
    EXPECT_EQ(requests[0].srcSessionId, kLocalId);
    EXPECT_EQ(requests[0].offers, (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_TRUE(m_notify.rest.empty());
}

// The reply arrives in pieces, after a reply to another session, and with the acceptor's
// first data packet behind it in the same write: the reply is cut out of the stream and the
// data packet stays whole for the session.
TEST_F(ConnectorFixture, TcpReplyIsCutFromTheStream)
{
    uint8_t data[SESSION_DATA_HEAD_RELIABLE + 4];
    // The head carries kLocalId, so the packet is addressed to this session and not to the foreign
    // one whose reply comes first.
    WriteSessionHead(data, sizeof(data), kLocalId, SESSION_PACKET_DATA, SESSION_PROTOCOL_VERSION);
    data[5] = 0;
    data[6] = 1;
    std::copy_n("abcd", 4, data + 7);
    ScriptedAcceptor::Options options = ScriptedAcceptor::With(Mode::kAccept, SECURITY_TYPE_XOR);
    options.wrongIdFirst = true;
    options.replyInPieces = true;
    options.trailing.assign(data, data + sizeof(data));
    ScriptedAcceptor acceptor(true, options);
    ASSERT_TRUE(Start(acceptor.Item(), 0));
    ASSERT_TRUE(m_notify.WaitForOutcome());
    EXPECT_EQ(m_notify.connected, 1);
    EXPECT_EQ(m_notify.securityType, SECURITY_TYPE_XOR);
    // Equality of the whole vector shows both that no byte of the reply was left in front and that
    // none of the data packet was lost.
    EXPECT_EQ(m_notify.rest, options.trailing);
}

// A session that cannot take the rest still gets its socket; the rest is reported dropped.
TEST_F(ConnectorFixture, RestBehindTheReplyWithoutASink)
{
    // Implements IConnectorNotify without IConnectorStreamSink, so there is nowhere to hand the
    // rest. The members are atomic because the test polls them without a lock.
    struct PlainNotify final : IConnectorNotify
    {
        void OnConnected(const ServerAddrItem*, ISessionSecurity*, uint8_t, uint8_t, uint16_t, uint32_t dwSock,
                         uint32_t, uint16_t) override
        {
            // Stored before done, so that a loop which sees done set also reads the final socket.
            sock = dwSock;
            done = true;
        }
        void OnConnectFailed() override { done = true; }
        std::atomic<uint32_t> sock{0};
        std::atomic<bool> done{false};
    } plain;
    CSessionConnector connector;
    ASSERT_TRUE(connector.Init(&m_config, &plain));
    ScriptedAcceptor::Options options = ScriptedAcceptor::With(Mode::kAccept);
    options.trailing = {0, 5, 0x12, 0x34, 0x63};
    ScriptedAcceptor acceptor(true, options);
    // Capturing begins before Start, so a line logged early by the connector's thread is not
    // missed.
    LogCapture log;
    ASSERT_TRUE(connector.Start(acceptor.Item().c_str(), &m_candidates, 0, kAppId, kLocalId, 0));
    for (int i = 0; i < 1000 && !plain.done; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_NE(plain.sock.load(), 0u);
    // The line follows the notification, on the connector's thread.
    const char* dropped = "Session data behind the reply dropped,local sessionid = 4660,bytes = 5.";
    for (int i = 0; i < 500 && log.Count(dropped) == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(log.Count(dropped), 1u);
    connector.Stop();
    // TearDown knows just m_notify's socket, and this connector reported to plain instead, so the
    // test has to close the socket itself. The connector is stopped first, while plain still
    // exists.
    m_config.GetNetwork()->CloseTcpSock(plain.sock);
}

TEST_F(ConnectorFixture, UdpRequestOnOwnSocketAndAcceptingReply)
{
    ScriptedAcceptor acceptor(false, ScriptedAcceptor::With(Mode::kAccept, SECURITY_TYPE_XOR));
    ASSERT_TRUE(Start(acceptor.Item(), 1));
    ASSERT_TRUE(m_notify.WaitForOutcome());
    EXPECT_EQ(m_notify.connected, 1);
    EXPECT_EQ(m_notify.item.wAddrType, SERVER_ADDR_UDP);
    EXPECT_EQ(m_notify.securityType, SECURITY_TYPE_XOR);
    EXPECT_GE(m_notify.localPort, CSessionConnector::kUdpPortFirst);
    EXPECT_LT(m_notify.localPort, CSessionConnector::kUdpPortFirst + CSessionConnector::kUdpPortSpan +
                                      CSessionConnector::kUdpPortTries);
    // At least one, not exactly one: over UDP the request is repeated while no reply has come.
    ASSERT_GE(acceptor.Requests().size(), 1u);
    EXPECT_EQ(acceptor.Requests()[0].sessionType, 1);
}

TEST_F(ConnectorFixture, NoAdmissibleAddressFailsWithoutAnySocket)
{
    ScriptedAcceptor udp(false, ScriptedAcceptor::With(Mode::kAccept));
    // Session type 0 has mask 1 and so admits none of these three. The KCP entry names the UDP
    // acceptor's port too, so a datagram wrongly sent for either entry would reach it.
    ASSERT_TRUE(Start("HTTP:127.0.0.1:80;" + udp.Item() + "KCP:127.0.0.1:" + std::to_string(udp.Port()) + ";", 0));
    ASSERT_TRUE(m_notify.WaitForOutcome(2s));
    EXPECT_EQ(m_notify.failed, 1);
    // Gives a stray datagram time to arrive; without the pause the empty list would prove little.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(udp.Requests().empty());
}

TEST_F(ConnectorFixture, RefusalFailsAtOnceAndTheNextCandidateIsTried)
{
    ScriptedAcceptor refusing(true, ScriptedAcceptor::With(Mode::kRefuse, 0, "127.0.0.2"));
    ScriptedAcceptor accepting(true, ScriptedAcceptor::With(Mode::kAccept));
    m_config.GetServerSelector().SetPreferAddr(refusing.IP());
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Start(refusing.Item() + accepting.Item(), 0));
    ASSERT_TRUE(m_notify.WaitForOutcome());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s) << "a refusal does not wait out the 15 s";
    EXPECT_EQ(m_notify.connected, 1);
    EXPECT_EQ(m_notify.item.wPort, accepting.Port());
    EXPECT_EQ(refusing.Requests().size(), 1u);
    EXPECT_EQ(log.Count("Failed to connect server item,local sessionid = 4660,sessiontype = 0,addrtype = 1"), 1u);
    EXPECT_TRUE(refusing.WaitForClose()) << "the failed attempt closes its socket";
}

TEST_F(ConnectorFixture, ForeignSecurityTypeFailsTheCandidate)
{
    ScriptedAcceptor foreign(true, ScriptedAcceptor::With(Mode::kForeignSecurity));
    ASSERT_TRUE(Start(foreign.Item(), 0));
    // The limit lies well under the 15 s reply time-out and the clock is not moved, so the failure
    // must come from the reply itself.
    ASSERT_TRUE(m_notify.WaitForOutcome(8s));
    EXPECT_EQ(m_notify.failed, 1);
    EXPECT_EQ(m_notify.connected, 0);
}

TEST_F(ConnectorFixture, SilentTcpCandidateIsGivenUpAfterFifteenSeconds)
{
    ScriptedAcceptor silent(true, ScriptedAcceptor::With(Mode::kSilent, 0, "127.0.0.2"));
    ScriptedAcceptor accepting(true, ScriptedAcceptor::With(Mode::kAccept));
    m_config.GetServerSelector().SetPreferAddr(silent.IP());
    // Set before Start, so that the attempt runs on this clock from its beginning.
    m_connector.SetClock(&m_quickClock);
    ASSERT_TRUE(Start(silent.Item() + accepting.Item(), 0));
    // The clock may move only once the attempt is under way; an advance made before its start
    // would not count towards its time-out.
    ASSERT_TRUE(silent.WaitForRequests(1));
    // Half the time-out on and some steps of the attempt later, it still waits for its reply.
    Advance(CSessionConnector::kReplyTimeoutMs / 2);
    // Three further waits show that the attempt has gone round since the clock moved. Without them
    // the check below could pass merely because the thread had not yet looked at the new time.
    ASSERT_TRUE(m_quickClock.WaitForWaits(m_quickClock.Waits() + 3));
    EXPECT_FALSE(m_notify.WaitForOutcome(0ms)) << "the attempt waits for its reply";
    Advance(CSessionConnector::kReplyTimeoutMs / 2);
    ASSERT_TRUE(m_notify.WaitForOutcome(10s));
    EXPECT_EQ(m_notify.item.wPort, accepting.Port());
    EXPECT_EQ(silent.Requests().size(), 1u) << "a TCP request goes out once";
}

TEST_F(ConnectorFixture, SilentUdpCandidateIsAskedAgainEverySecond)
{
    ScriptedAcceptor silent(false, ScriptedAcceptor::With(Mode::kSilent));
    m_connector.SetClock(&m_quickClock);
    ASSERT_TRUE(Start(silent.Item(), 1));
    // The first request and two repeats. Each one-second wait lasts about 50 ms here, so 5000 ms
    // is ample.
    ASSERT_TRUE(silent.WaitForRequests(3, 5000));
    EXPECT_EQ(m_quickClock.LastWaitMs(), 1000u) << "a request per second";
    EXPECT_FALSE(m_notify.WaitForOutcome(0ms));
    Advance(CSessionConnector::kReplyTimeoutMs);
    ASSERT_TRUE(m_notify.WaitForOutcome(10s));
    EXPECT_EQ(m_notify.failed, 1);
}

TEST_F(ConnectorFixture, StopDuringAnAttemptReportsNothingAndClosesTheSocket)
{
    ScriptedAcceptor silent(true, ScriptedAcceptor::With(Mode::kSilent));
    ASSERT_TRUE(Start(silent.Item(), 0));
    // Makes sure a connection is open and waiting for its reply; stopping earlier might find
    // nothing to close.
    ASSERT_TRUE(silent.WaitForRequests(1));
    m_connector.Stop();
    EXPECT_TRUE(silent.WaitForClose());
    EXPECT_EQ(m_notify.connected + m_notify.failed, 0);
}

TEST_F(ConnectorFixture, NewStartStopsTheRunningOne)
{
    ScriptedAcceptor silent(true, ScriptedAcceptor::With(Mode::kSilent));
    ScriptedAcceptor accepting(true, ScriptedAcceptor::With(Mode::kAccept));
    ASSERT_TRUE(Start(silent.Item(), 0));
    ASSERT_TRUE(silent.WaitForRequests(1));
    ASSERT_TRUE(Start(accepting.Item(), 0));
    EXPECT_TRUE(silent.WaitForClose());
    ASSERT_TRUE(m_notify.WaitForOutcome());
    EXPECT_EQ(m_notify.connected, 1);
    // WaitForOutcome would also accept a failure, so this check is what shows that the abandoned
    // attempt reported nothing.
    EXPECT_EQ(m_notify.failed, 0);
    EXPECT_EQ(m_notify.item.wPort, accepting.Port());
}

// A UDP session that shares a listen's socket sends from it and never closes it; replies
// reach the connector through the session, forwarded as events.
TEST_F(ConnectorFixture, SharedUdpSocketIsUsedButNotClosed)
{
    SharedUdpSocket socket(m_config.GetNetwork(), &m_connector);
    const uint32_t shared = socket.Sock();
    ASSERT_NE(shared, 0u);

    ScriptedAcceptor refusing(false, ScriptedAcceptor::With(Mode::kRefuse));
    ASSERT_TRUE(Start(refusing.Item(), 1, shared));
    ASSERT_TRUE(m_notify.WaitForOutcome(8s));
    EXPECT_EQ(m_notify.failed, 1);
    // Still open: it can send.
    const uint8_t probe[5] = {0, 5, 0, 0, 0x63};
    // The last probe byte, 0x63, has 6 in its high half, the packet type awaited on the next line.
    // Its arrival shows that the failed attempt left the shared socket usable.
    EXPECT_EQ(m_config.GetNetwork()->UdpSendTo(shared, probe, sizeof(probe), refusing.IP(), refusing.Port()), 0u);
    EXPECT_TRUE(refusing.WaitForPacketType(6, 2000));
    // Stopped here and not left to TearDown, which runs after the local socket object, tied to
    // this connector, has been destroyed.
    m_connector.Stop();
}

} // namespace
