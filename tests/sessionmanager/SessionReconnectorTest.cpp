// The session reconnector against a scripted accepting side on loopback, over the framework's
// real network: the reconnect request, acceptance with a new security type, refusal, ignored
// replies, the schedule of attempts and pauses on a stepped clock, stopping, and the peer's
// data that follows its reply in the same read.
#include "DialerEnvironment.h"
#include "LogCapture.h"
#include "ScriptedAcceptor.h"
#include "SharedUdpSocket.h"

#include "sessionmanager/sessionglobalconfig.h"
#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/dialers/sessionreconnector.h"

#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

// Time that passes only where the reconnector waits: every wait counts in full on this clock
// and lasts a fraction of it in real time, so a schedule of tens of seconds runs in about one.
// A wait of passAtOnceMs or longer, in which nothing is awaited, lasts a millisecond.
class SteppedClock final : public IDialerClock
{
public:
    explicit SteppedClock(uint32_t divisor = 50, uint32_t passAtOnceMs = UINT32_MAX)
        : m_divisor(divisor), m_passAtOnceMs(passAtOnceMs)
    {
    }
    // Only before the reconnector starts: its thread reads the divisor unguarded.
    void SetDivisor(uint32_t divisor) { m_divisor = divisor; }
    uint32_t Now() override { return m_now.load(); }
    uint32_t RealWaitMs(uint32_t dwMs) override
    {
        m_now.fetch_add(dwMs);
        if (dwMs >= m_passAtOnceMs)
            return 1;
        return std::max<uint32_t>(dwMs / m_divisor, 1);
    }

private:
    uint32_t m_divisor;
    const uint32_t m_passAtOnceMs;
    std::atomic<uint32_t> m_now{1000};
};

class RecordingNotify final : public IReconnectorNotify, public IReconnectorStreamSink
{
public:
    explicit RecordingNotify(IDialerClock* clock = nullptr) : m_clock(clock) {}

    void OnReconnected(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bSecurityType,
                       uint16_t wPeerLastRecvSeq, uint32_t dwSock, uint32_t dwLocalIP, uint16_t wLocalPort) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++reconnected;
        item = *pItem;
        security = pSecurity;
        securityType = bSecurityType;
        peerLastRecvSeq = wPeerLastRecvSeq;
        sock = dwSock;
        localIP = dwLocalIP;
        localPort = wLocalPort;
        cv.notify_all();
    }
    void OnReconnectFailed() override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++failed;
        failedAt = m_clock ? m_clock->Now() : 0;
        cv.notify_all();
    }
    void OnReconnectedWithStream(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bSecurityType,
                                 uint16_t wPeerLastRecvSeq, uint32_t dwSock, uint32_t dwLocalIP, uint16_t wLocalPort,
                                 WNET_EVENT* pRest, bool* pRelease) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            auto* data = static_cast<uint8_t*>(pRest->pData);
            rest.assign(data, data + pRest->nDataLen);
            EXPECT_EQ(pRest->nSockID, dwSock);
            *pRelease = true;
        }
        OnReconnected(pItem, pSecurity, bSecurityType, wPeerLastRecvSeq, dwSock, dwLocalIP, wLocalPort);
    }
    bool WaitForOutcome(std::chrono::milliseconds timeout = 20s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, timeout, [&] { return reconnected + failed > 0; });
    }
    int Outcomes()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return reconnected + failed;
    }

    std::mutex mutex;
    std::condition_variable cv;
    int reconnected = 0;
    int failed = 0;
    uint32_t failedAt = 0;
    ServerAddrItem item{};
    ISessionSecurity* security = nullptr;
    uint8_t securityType = 0xFF;
    uint16_t peerLastRecvSeq = 0;
    uint32_t sock = 0;
    uint32_t localIP = 0;
    uint16_t localPort = 0;
    std::vector<uint8_t> rest;

private:
    IDialerClock* m_clock;
};

// A loopback TCP port that nobody listens on: connecting to it fails at once.
uint16_t ClosedTcpPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = inet_addr("127.0.0.1");
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

class ReconnectorFixture : public ::testing::Test
{
protected:
    static constexpr uint16_t kLocalId = 0x1234;
    static constexpr uint16_t kPeerId = 0x4242; // the scripted acceptor's session id
    static constexpr uint16_t kAppId = 77;
    static constexpr uint16_t kLastRecvSeq = 777;

    void SetUp() override
    {
        ASSERT_TRUE(m_env.Start("sessionreconnector"));
        ASSERT_TRUE(m_reconnector.Init(&m_config, &m_notify));
    }
    void TearDown() override
    {
        m_reconnector.Stop();
        m_env.Stop(m_notify.sock, m_notify.item.wAddrType);
    }

    static ServerAddrItem Item(uint32_t ip, uint16_t port, uint16_t type) { return ServerAddrItem{ip, port, type}; }
    static ServerAddrItem Item(const ScriptedAcceptor& acceptor, uint16_t type)
    {
        return Item(acceptor.IP(), acceptor.Port(), type);
    }
    bool Start(const ServerAddrItem& item, uint32_t timeoutMs, uint16_t peerId = kPeerId,
               uint8_t securityType = SECURITY_TYPE_NONE)
    {
        const int sessionType = item.wAddrType == SERVER_ADDR_TCP ? 0 : 1;
        return m_reconnector.Start(&item, sessionType, kAppId, kLocalId, peerId, SESSION_PROTOCOL_VERSION,
                                   securityType, kLastRecvSeq, timeoutMs, 0);
    }

    DialerEnvironment m_env;
    CGlobalConfig& m_config = m_env.config;
    SteppedClock m_clock;
    RecordingNotify m_notify{&m_clock};
    CSessionReconnector m_reconnector;
};

TEST(SessionReconnectorWindow, OneWindowPerTenSecondsOfTimeout)
{
    EXPECT_EQ(CSessionReconnector::AttemptWindowFor(45000), 11250u);
    EXPECT_EQ(CSessionReconnector::AttemptWindowFor(10000), 10000u);
    EXPECT_EQ(CSessionReconnector::AttemptWindowFor(19999), 19999u);
    EXPECT_EQ(CSessionReconnector::AttemptWindowFor(20000), 10000u);
    EXPECT_EQ(CSessionReconnector::AttemptWindowFor(5000), 5000u);
}

TEST_F(ReconnectorFixture, StartRefusesMissingArguments)
{
    EXPECT_FALSE(m_reconnector.Start(nullptr, 0, kAppId, kLocalId, kPeerId, 3, 0, 0, 10000, 0));
    CSessionReconnector unbound;
    EXPECT_FALSE(unbound.Init(nullptr, &m_notify));
    const ServerAddrItem item = Item(inet_addr("127.0.0.1"), 1, SERVER_ADDR_TCP);
    EXPECT_FALSE(unbound.Start(&item, 0, kAppId, kLocalId, kPeerId, 3, 0, 0, 10000, 0));
}

// The request names both sessions and the last sequence number received; the accepting
// reply keeps the session's security type and its sequence number is handed on.
TEST_F(ReconnectorFixture, AcceptedOverTcpWithTheSessionsSecurityType)
{
    ScriptedAcceptor::Options options = ScriptedAcceptor::With(Mode::kAccept, SECURITY_TYPE_AES_ECB);
    options.lastRecvSeq = 0x2345;
    ScriptedAcceptor acceptor(true, options);
    LogCapture log;
    ASSERT_TRUE(Start(Item(acceptor, SERVER_ADDR_TCP), 45000, kPeerId, SECURITY_TYPE_AES_ECB));
    ASSERT_TRUE(m_notify.WaitForOutcome());
    EXPECT_EQ(m_notify.reconnected, 1);
    EXPECT_EQ(m_notify.failed, 0);
    EXPECT_EQ(m_notify.item.wPort, acceptor.Port());
    EXPECT_EQ(m_notify.item.wAddrType, SERVER_ADDR_TCP);
    EXPECT_EQ(m_notify.securityType, SECURITY_TYPE_AES_ECB);
    EXPECT_EQ(m_notify.security, GetSessionSecurity(SECURITY_TYPE_AES_ECB));
    EXPECT_EQ(m_notify.peerLastRecvSeq, 0x2345);
    EXPECT_NE(m_notify.sock, 0u);
    EXPECT_EQ(m_notify.localIP, inet_addr("127.0.0.1"));
    EXPECT_TRUE(m_notify.rest.empty());

    const auto requests = acceptor.Rerequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].dstSessionId, kPeerId);
    EXPECT_EQ(requests[0].srcSessionId, kLocalId);
    EXPECT_EQ(requests[0].applicationId, kAppId);
    EXPECT_EQ(requests[0].sessionType, 0);
    EXPECT_EQ(requests[0].securityType, SECURITY_TYPE_AES_ECB);
    EXPECT_EQ(requests[0].lastRecvSeq, kLastRecvSeq);
    EXPECT_EQ(log.Count("Start Session Reconnector,sessionid = 4660,dst sessionid = 16962,dst appid = 77"), 1u);
    EXPECT_EQ(log.Count("Reconnect succeed,sessionid = 4660,last recv seqnum = 777,peer sessionid = 16962,"
                        "last recv seqnum = 9029"),
              1u);
}

TEST_F(ReconnectorFixture, AcceptedOverUdpOnItsOwnSocket)
{
    ScriptedAcceptor acceptor(false, ScriptedAcceptor::With(Mode::kAccept));
    ASSERT_TRUE(Start(Item(acceptor, SERVER_ADDR_UDP), 45000));
    ASSERT_TRUE(m_notify.WaitForOutcome());
    EXPECT_EQ(m_notify.reconnected, 1);
    EXPECT_EQ(m_notify.item.wAddrType, SERVER_ADDR_UDP);
    EXPECT_GE(m_notify.localPort, CSessionReconnector::kUdpPortFirst);
    ASSERT_GE(acceptor.Rerequests().size(), 1u);
    EXPECT_EQ(acceptor.Rerequests()[0].sessionType, 1);
}

// Anyone can send the reconnecting socket a datagram: an accepting reply from another address
// than the one dialled is not taken, the dialled address's own is.
TEST_F(ReconnectorFixture, UdpReplyIsTakenOnlyFromTheAddressDialled)
{
    auto bound = [](const char* ip) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = inet_addr(ip);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof(self)), 0);
        socklen_t len = sizeof(self);
        getsockname(fd, reinterpret_cast<sockaddr*>(&self), &len);
        return std::make_pair(fd, self);
    };
    const auto [server, serverAddr] = bound("127.0.0.1");
    const auto [forger, forgerAddr] = bound("127.0.0.2");
    ASSERT_TRUE(Start(Item(serverAddr.sin_addr.s_addr, ntohs(serverAddr.sin_port), SERVER_ADDR_UDP), 45000));
    uint8_t request[64];
    sockaddr_in from{};
    socklen_t fromLen = sizeof(from);
    pollfd p{server, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    ASSERT_GE(recvfrom(server, request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&from), &fromLen), 1);
    uint8_t reply[SESSION_REP_SIZE];
    WriteSessionRep(reply, kLocalId, kPeerId, SESSION_REP_ACCEPTED, SECURITY_TYPE_NONE, 5);
    ASSERT_EQ(sendto(forger, reply, sizeof(reply), 0, reinterpret_cast<sockaddr*>(&from), sizeof(from)),
              static_cast<ssize_t>(sizeof(reply)));
    // The forged reply went first; the server's own comes behind it.
    WriteSessionRep(reply, kLocalId, kPeerId, SESSION_REP_ACCEPTED, SECURITY_TYPE_NONE, 9);
    ASSERT_EQ(sendto(server, reply, sizeof(reply), 0, reinterpret_cast<sockaddr*>(&from), sizeof(from)),
              static_cast<ssize_t>(sizeof(reply)));
    ASSERT_TRUE(m_notify.WaitForOutcome());
    EXPECT_EQ(m_notify.reconnected, 1);
    EXPECT_EQ(m_notify.peerLastRecvSeq, 9) << "the forged reply was taken";
    m_reconnector.Stop();
    close(server);
    close(forger);
}

// A session on a listen's UDP socket reconnects from it: the replies reach the reconnector
// through the session, and the socket stays open whatever the outcome.
TEST_F(ReconnectorFixture, SharedUdpSocketIsUsedButNotClosed)
{
    for (Mode mode : {Mode::kAccept, Mode::kRefuse})
    {
        SCOPED_TRACE(mode == Mode::kAccept ? "accepted" : "refused");
        RecordingNotify notify;
        CSessionReconnector reconnector;
        ASSERT_TRUE(reconnector.Init(&m_config, &notify));
        SharedUdpSocket socket(m_config.GetNetwork(), &reconnector);
        ASSERT_NE(socket.Sock(), 0u);
        ScriptedAcceptor acceptor(false, ScriptedAcceptor::With(mode));
        const ServerAddrItem item = Item(acceptor, SERVER_ADDR_UDP);
        ASSERT_TRUE(reconnector.Start(&item, 1, kAppId, kLocalId, kPeerId, 3, 0, kLastRecvSeq, 45000, socket.Sock()));
        ASSERT_TRUE(notify.WaitForOutcome());
        reconnector.Stop();
        EXPECT_EQ(notify.reconnected, mode == Mode::kAccept ? 1 : 0);
        if (mode == Mode::kAccept)
        {
            EXPECT_EQ(notify.sock, socket.Sock());
        }
        // Still open: it can send.
        const uint8_t probe[5] = {0, 5, 0, 0, 0x63};
        EXPECT_EQ(m_config.GetNetwork()->UdpSendTo(socket.Sock(), probe, sizeof(probe), acceptor.IP(), acceptor.Port()),
                  0u);
        EXPECT_TRUE(acceptor.WaitForPacketType(6, 2000));
    }
}

// The peer may resend at once behind its reply: those bytes, a reply to another session
// before it and a reply cut in pieces must not cost the session a byte.
TEST_F(ReconnectorFixture, DataBehindTheReplyInTheSameReadIsHandedOn)
{
    uint8_t data[SESSION_DATA_HEAD_RELIABLE + 6];
    WriteSessionHead(data, sizeof(data), kLocalId, SESSION_PACKET_DATA, SESSION_PROTOCOL_VERSION);
    data[5] = 0x03;
    data[6] = 0x0A; // the sequence number after 777
    std::copy_n("resent", 6, data + 7);
    for (bool pieces : {false, true})
    {
        SCOPED_TRACE(pieces ? "reply in pieces" : "one write");
        ScriptedAcceptor::Options options = ScriptedAcceptor::With(Mode::kAccept);
        options.wrongIdFirst = true;
        options.replyInPieces = pieces;
        options.reconnectTrailing.assign(data, data + sizeof(data));
        ScriptedAcceptor acceptor(true, options);
        RecordingNotify notify;
        CSessionReconnector reconnector;
        ASSERT_TRUE(reconnector.Init(&m_config, &notify));
        const ServerAddrItem item = Item(acceptor, SERVER_ADDR_TCP);
        ASSERT_TRUE(reconnector.Start(&item, 0, kAppId, kLocalId, kPeerId, 3, 0, kLastRecvSeq, 45000, 0));
        ASSERT_TRUE(notify.WaitForOutcome());
        reconnector.Stop();
        EXPECT_EQ(notify.reconnected, 1);
        EXPECT_EQ(notify.rest, options.reconnectTrailing);
        m_config.GetNetwork()->CloseTcpSock(notify.sock);
    }
}

// A refusal ends reconnecting at the first reply, whatever time is left.
TEST_F(ReconnectorFixture, RefusalEndsAtTheFirstReply)
{
    for (bool tcp : {true, false})
    {
        SCOPED_TRACE(tcp ? "TCP" : "UDP");
        ScriptedAcceptor acceptor(tcp, ScriptedAcceptor::With(Mode::kRefuse));
        RecordingNotify notify;
        CSessionReconnector reconnector;
        ASSERT_TRUE(reconnector.Init(&m_config, &notify));
        LogCapture log;
        const ServerAddrItem item = Item(acceptor, tcp ? SERVER_ADDR_TCP : SERVER_ADDR_UDP);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(reconnector.Start(&item, tcp ? 0 : 1, kAppId, kLocalId, kPeerId, 3, 0, kLastRecvSeq, 45000, 0));
        ASSERT_TRUE(notify.WaitForOutcome());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << "no pause, no second attempt";
        reconnector.Stop();
        EXPECT_EQ(notify.failed, 1);
        EXPECT_EQ(notify.reconnected, 0);
        EXPECT_EQ(log.Count("Start to reconnect server item"), 1u);
        EXPECT_EQ(log.Count("Reconnect server failed,sessionid = 4660,dst sessionid = 16962,result = -1."), 1u);
        if (tcp)
        {
            EXPECT_TRUE(acceptor.WaitForClose()) << "the refused attempt closes its socket";
        }
    }
}

// Replies that do not answer this session's request, name a security type without a
// security object, or would switch the resumed session to another security type, are ignored:
// the attempt runs to the end of its window and the time-out decides.
TEST_F(ReconnectorFixture, IgnoredRepliesLeaveTheAttemptWaiting)
{
    struct Case
    {
        const char* name;
        Mode mode;
        uint16_t peerId;
        uint8_t replySecurity;
    };
    const Case cases[] = {
        {"security type 5", Mode::kForeignSecurity, kPeerId, 0},
        {"another peer session", Mode::kAccept, static_cast<uint16_t>(kPeerId + 1), 0},
        {"another security type", Mode::kAccept, kPeerId, SECURITY_TYPE_XOR},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedAcceptor acceptor(false, ScriptedAcceptor::With(c.mode, c.replySecurity));
        SteppedClock clock;
        RecordingNotify notify(&clock);
        CSessionReconnector reconnector;
        ASSERT_TRUE(reconnector.Init(&m_config, &notify));
        reconnector.SetClock(&clock);
        LogCapture log;
        const uint32_t start = clock.Now();
        const ServerAddrItem item = Item(acceptor, SERVER_ADDR_UDP);
        ASSERT_TRUE(reconnector.Start(&item, 1, kAppId, kLocalId, c.peerId, 3, 0, kLastRecvSeq, 10000, 0));
        ASSERT_TRUE(notify.WaitForOutcome());
        reconnector.Stop();
        EXPECT_EQ(notify.reconnected, 0);
        EXPECT_EQ(notify.failed, 1);
        // One window of 10 s in steps of 1 s: the request at once and after nine steps.
        EXPECT_TRUE(acceptor.WaitForRerequests(10, 2000));
        EXPECT_EQ(acceptor.Rerequests().size(), 10u);
        EXPECT_EQ(log.Count("Start to reconnect server item"), 1u);
        EXPECT_EQ(log.Count("result = -2."), 1u);
        EXPECT_EQ(notify.failedAt - start, 10000u) << "one window uses up the time-out; no pause follows";
    }
}

// 45 s against a server that never answers: windows of 11250 ms end at the next 1 s step
// (12 s), three attempts with two 5 s pauses, given up about 46 s after the start.
TEST_F(ReconnectorFixture, ScheduleOfFortyFiveSecondsAgainstASilentServer)
{
    ScriptedAcceptor silent(false, ScriptedAcceptor::With(Mode::kSilent));
    // Nothing answers: a step needs no real time beyond the thread's turn.
    m_clock.SetDivisor(1000);
    m_reconnector.SetClock(&m_clock);
    LogCapture log;
    const uint32_t start = m_clock.Now();
    ASSERT_TRUE(Start(Item(silent, SERVER_ADDR_UDP), 45000));
    ASSERT_TRUE(m_notify.WaitForOutcome());
    EXPECT_EQ(m_notify.failed, 1);
    EXPECT_EQ(m_notify.failedAt - start, 46000u);
    EXPECT_EQ(log.Count("Start to reconnect server item"), 3u);
    EXPECT_EQ(log.Count("Failed to reconnect server item"), 3u);
    EXPECT_TRUE(silent.WaitForRerequests(36, 2000));
    EXPECT_EQ(silent.Rerequests().size(), 36u) << "twelve requests per attempt";
    EXPECT_EQ(log.Count("Reconnect server failed,sessionid = 4660,dst sessionid = 16962,result = -2."), 1u);
}

// 10 s against a refused TCP port: each attempt fails at once, the next follows the pause,
// until 10 s have passed.
TEST_F(ReconnectorFixture, ScheduleOfTenSecondsAgainstARefusedPort)
{
    // The refusal arrives in real time: a step lasts 100 ms here, so that it comes within
    // the first steps of an attempt even on a loaded machine. The pauses await nothing.
    SteppedClock clock(10, CSessionReconnector::kPauseMs);
    RecordingNotify notify(&clock);
    CSessionReconnector reconnector;
    ASSERT_TRUE(reconnector.Init(&m_config, &notify));
    reconnector.SetClock(&clock);
    LogCapture log;
    const uint32_t start = clock.Now();
    const ServerAddrItem item = Item(inet_addr("127.0.0.1"), ClosedTcpPort(), SERVER_ADDR_TCP);
    ASSERT_TRUE(reconnector.Start(&item, 0, kAppId, kLocalId, kPeerId, 3, 0, kLastRecvSeq, 10000, 0));
    ASSERT_TRUE(notify.WaitForOutcome());
    EXPECT_EQ(notify.failed, 1);
    EXPECT_EQ(log.Count("Start to reconnect server item"), 2u);
    // Each attempt costs the steps until the refusal arrives, then 5 s of pause.
    EXPECT_GE(notify.failedAt - start, 10000u);
    EXPECT_LT(notify.failedAt - start, 16000u);
}

TEST_F(ReconnectorFixture, StopDuringAnAttemptReportsNothingAndClosesTheSocket)
{
    ScriptedAcceptor silent(true, ScriptedAcceptor::With(Mode::kSilent));
    ASSERT_TRUE(Start(Item(silent, SERVER_ADDR_TCP), 45000));
    ASSERT_TRUE(silent.WaitForRerequests(1));
    LogCapture log;
    m_reconnector.Stop();
    EXPECT_TRUE(silent.WaitForClose());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(m_notify.Outcomes(), 0);
    EXPECT_EQ(log.Count("Start stoping session reconnector,sessionid = 4660."), 1u);
    EXPECT_EQ(log.Count("Session reconnector stoped,sessionid = 4660."), 1u);
}

TEST_F(ReconnectorFixture, StopDuringAPauseEndsItAtOnceAndReportsNothing)
{
    LogCapture log;
    ASSERT_TRUE(Start(Item(inet_addr("127.0.0.1"), ClosedTcpPort(), SERVER_ADDR_TCP), 45000));
    for (int i = 0; i < 500 && log.Count("Failed to reconnect server item") == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(log.Count("Failed to reconnect server item"), 1u);
    const auto start = std::chrono::steady_clock::now();
    m_reconnector.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the 5 s pause is cut short";
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(m_notify.Outcomes(), 0);
    EXPECT_EQ(log.Count("Start to reconnect server item"), 1u);
}

} // namespace
