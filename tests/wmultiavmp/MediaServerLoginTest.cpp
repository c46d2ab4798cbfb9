// Media sessions against the testbed's media server over the real session layer: TCP, UDP and
// reliable UDP, classic frames and TLV packets. The login timer runs on the manual clock, so
// a 2000 ms retry costs no waiting.
#include "FrameworkHome.h"
#include "MediaLogCapture.h"
#include "TransportModes.h"
#include "SessionHarness.h"

#include "fakes/FrameworkShim.h"
#include "sessionmanager/isessionmanager.h"
#include "testbed/media/MediaTestServer.h"
#include "wmultiavmp/GlobalInterface.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {

using namespace wmultiavmp;
using avmptest::ProbeSession;
using testbed::media::LoginReply;
using testbed::media::MediaServerBehaviour;
using testbed::media::MediaSessionRecord;
using testbed::media::MediaTestServer;
using Records = std::map<uint16_t, MediaSessionRecord>;

constexpr uint16_t kLoginMediaApp = 31;
constexpr uint32_t kLoginChannel = 0x0A0B0C0D;
constexpr uint32_t kLoginCheck = 0x01020304;

using avmptest::Mode;
using avmptest::Name;
using avmptest::Transport;

class MediaServerTest : public ::testing::TestWithParam<Mode>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.Start("mediaserver"));
        m_log = std::make_unique<avmptest::MediaLogCapture>();
        ASSERT_TRUE(m_server.Start(m_home.Factory(), kLoginMediaApp));
        m_server.RegisterChannel(kLoginChannel, kLoginCheck);
        m_server.RegisterStream("stream-5", "token-5");
        ASSERT_EQ(m_home.Factory()->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                                    reinterpret_cast<void**>(&m_client)),
                  S_OK);
        ASSERT_EQ(m_client->Start(false), S_OK);
        m_shim = std::make_unique<fakes::FrameworkShim>(m_home.Factory(), &m_timers);
        ASSERT_EQ(m_global.Initialize(m_shim.get(), nullptr, nullptr, m_client), S_OK);
    }
    void TearDown() override
    {
        m_sessions.clear();
        m_global.Uninitialize();
        if (m_client)
        {
            m_client->Stop();
            m_client->Release();
        }
        m_server.Stop();
        m_shim.reset();
        m_log.reset();
        m_home.Stop();
    }

    uint32_t Type() const { return avmptest::SessionTypeOf(GetParam().transport); }
    std::string Link() const { return avmptest::LinkOf(m_server, GetParam().transport); }
    ProbeSession& Start(bool sender, uint32_t channel = kLoginChannel,
                        const char* token = "token-5")
    {
        auto session = std::make_unique<ProbeSession>(sender, 12, Type());
        session->SetGlobalInterface(&m_global, nullptr);
        session->SetMediaType(2);
        session->SetMediaId("1");
        session->SetUserId("1001");
        session->SetChannel(channel, kLoginCheck);
        if (GetParam().tlv)
        {
            session->SetStreamServerMode(true);
            EXPECT_TRUE(session->SetLoginInfo("stream-5", token, "user-token", "", 1, 0));
        }
        m_loginsBefore[session.get()] = Logins(m_server.Sessions());
        EXPECT_TRUE(session->Start(kLoginMediaApp, Link().c_str(), 0));
        m_sessions.push_back(std::move(session));
        return *m_sessions.back();
    }
    static uint32_t Logins(const Records& records)
    {
        uint32_t total = 0;
        for (const auto& [id, record] : records)
            total += record.logins;
        return total;
    }
    bool WaitLogins(uint32_t logins, int timeoutMs = 10000)
    {
        return m_server.WaitFor([&](const Records& records) { return Logins(records) >= logins; }, timeoutMs);
    }
    // Waits for the server to hold a login of the session, for as long as the machine needs:
    // the session is created first, then its login goes out. Over a datagram link that login
    // can be lost while the session is still being set up, and only the (manual) retry timer
    // sends it again; the timer is moved on only while the server has had no login for a good
    // while, and never once it has one, so a slow first login is not doubled. The logins then.
    uint32_t WaitFirstLogin(ProbeSession& session)
    {
        const uint32_t before = m_loginsBefore.count(&session) ? m_loginsBefore[&session] : 0;
        if (session.WaitFor([&] { return session.Created() > 0; }, kStateWaitMs))
            for (int i = 0; i < kLostLoginRetries && !WaitLogins(before + 1, kLostLoginAfterMs); ++i)
                m_timers.Advance(kLoginRetryMs);
        return Logins(m_server.Sessions());
    }
    // What the client side knows of a session whose login never came, for a failure message.
    std::string Describe(ProbeSession& session)
    {
        SESSION_INFO info{};
        const HRESULT hr = m_client->GetSessionInfo(session.GetSessionId(), &info);
        return "session " + std::to_string(session.GetSessionId()) + ", created " +
               std::to_string(session.Created()) + ", state " +
               (SUCCEEDED(hr) ? std::to_string(info.dwState) : std::string("unknown")) + ", server sessions " +
               std::to_string(m_server.Sessions().size());
    }
    // Waits for the session's first login result: the server holds a login (see
    // WaitFirstLogin), and its answer is on its way.
    bool WaitResult(ProbeSession& session)
    {
        const uint32_t before = m_loginsBefore.count(&session) ? m_loginsBefore[&session] : 0;
        return WaitFirstLogin(session) > before &&
               session.WaitFor([&] { return !session.LoginResults().empty(); }, kStateWaitMs);
    }
    // A reliable-UDP session drops what it has not flushed when it is closed, and Stop closes
    // right after the stop frames: over KCP they are a best effort, and the server may see
    // none of them.
    bool StopsArrive() const { return GetParam().transport != Transport::Kcp; }
    // The one session the server knows.
    MediaSessionRecord Only()
    {
        auto records = m_server.Sessions();
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? MediaSessionRecord{} : records.begin()->second;
    }

    // Made after the framework starts: starting it installs the program's own log pair.
    std::unique_ptr<avmptest::MediaLogCapture> m_log;
    FrameworkHome m_home;
    MediaTestServer m_server;
    ISessionManager2* m_client = nullptr;
    fakes::ManualTimerAllocator m_timers;
    std::unique_ptr<fakes::FrameworkShim> m_shim;
    CGlobalInterface m_global;
    std::vector<std::unique_ptr<ProbeSession>> m_sessions;
    // The logins the server had seen when each session started.
    std::map<const ProbeSession*, uint32_t> m_loginsBefore;
    // Waits for a state: long, as a busy machine may need, and ended by the state itself.
    static constexpr int kStateWaitMs = 30000;
    // A login the server has not had this long is taken as lost, and sent again.
    static constexpr int kLostLoginAfterMs = 3000;
    static constexpr int kLostLoginRetries = 10;
};

TEST_P(MediaServerTest, LoginRetriedOnTheTimerUntilAnsweredThenDataAndThreeStops)
{
    m_server.SetBehaviour({LoginReply::Answer, 5, 1});
    ProbeSession& session = Start(false);
    const uint32_t first = WaitFirstLogin(session);
    ASSERT_GE(first, 1u);
    EXPECT_TRUE(session.LoginResults().empty());
    m_timers.Advance(1999);
    m_timers.Advance(1);
    ASSERT_TRUE(WaitLogins(first + 1));
    ASSERT_TRUE(session.WaitFor([&] { return !session.LoginResults().empty(); }));
    EXPECT_EQ(session.LoginResults(), std::vector<bool>{true});
    EXPECT_EQ(m_timers.LiveTimers(), 0u);

    const std::vector<uint8_t> unit(700, 0x3C);
    if (GetParam().tlv)
        session.Writer().WriteQosDataTlv(unit.data(), 700, session.GetSessionId());
    else
        session.Writer().WriteQosData(unit.data(), 700, session.GetSessionId());
    ASSERT_TRUE(m_server.WaitFor([](const Records& r) { return !r.empty() && !r.begin()->second.qos.empty(); }));

    // Media from the server reaches the session's data callback.
    const uint16_t serverSession = m_server.Sessions().begin()->first;
    ASSERT_TRUE(m_server.SendMedia(serverSession, {1, 2, 3, 4}));
    ASSERT_TRUE(session.WaitFor([&] { return !session.AVData().empty(); }));
    EXPECT_EQ(session.AVData()[0], (std::vector<uint8_t>{1, 2, 3, 4}));

    session.Stop();
    if (StopsArrive())
    {
        ASSERT_TRUE(m_server.WaitFor([](const Records& r) { return !r.empty() && r.begin()->second.recvStops == 3; }));
    }
    const MediaSessionRecord record = Only();
    EXPECT_EQ(record.stopsBeforeLogin, 0u);
    EXPECT_EQ(record.sendStops, 0u);
    EXPECT_EQ(record.qos.size(), 1u);
    EXPECT_EQ(record.qos[0], unit);
    EXPECT_EQ(record.malformed, 0u);
}

TEST_P(MediaServerTest, SenderLoginAndOneSendStop)
{
    ProbeSession& session = Start(true);
    ASSERT_TRUE(WaitResult(session));
    EXPECT_EQ(session.LoginResults(), std::vector<bool>{true});
    // The direction is noted right after the login result is handed on.
    EXPECT_TRUE(session.WaitFor([&] { return session.IsSenderKind(); }));
    // The QoS layer's units are at most 1200 bytes; a TLV packet of a 1429-byte unit is more
    // than a plain UDP session carries in one datagram.
    const std::vector<uint8_t> unit(1200, 0x77);
    if (GetParam().tlv)
        session.Writer().WriteAVDataTlv(unit.data(), 1200, session.GetSessionId());
    else
        session.Writer().WriteAVData(unit.data(), 1200, session.GetSessionId());
    ASSERT_TRUE(m_server.WaitFor([](const Records& r) { return !r.empty() && !r.begin()->second.media.empty(); }));
    session.Stop();
    if (StopsArrive())
    {
        ASSERT_TRUE(m_server.WaitFor([](const Records& r) { return !r.empty() && r.begin()->second.sendStops == 1; }));
    }
    EXPECT_EQ(Only().media[0], unit);
    EXPECT_EQ(Only().recvStops, 0u);
}

TEST_P(MediaServerTest, UnregisteredCredentialsAndRefusalsEndTheRetries)
{
    ProbeSession& wrong = GetParam().tlv ? Start(false, kLoginChannel, "other-token")
                                         : Start(false, kLoginChannel + 1);
    ASSERT_TRUE(WaitResult(wrong));
    EXPECT_EQ(wrong.LoginResults(), std::vector<bool>{false});
    const uint32_t logins = m_server.TotalLogins();
    m_timers.Advance(6000);
    EXPECT_EQ(m_server.TotalLogins(), logins);
    // Never logged in: no stop frames.
    wrong.Stop();

    m_server.SetBehaviour({LoginReply::Refuse, 9, 0});
    ProbeSession& refused = Start(true);
    ASSERT_TRUE(WaitResult(refused));
    EXPECT_EQ(refused.LoginResults(), std::vector<bool>{false});
    EXPECT_FALSE(refused.IsLoggedIn());
    refused.Stop();
    // Stop frames would have arrived before the closing; none came for either session.
    for (const auto& [id, record] : m_server.Sessions())
        EXPECT_EQ(record.sendStops + record.recvStops, 0u);
}

TEST_P(MediaServerTest, SilentAndWrongLengthRepliesKeepTheLoginRepeating)
{
    for (LoginReply reply : {LoginReply::Silent, LoginReply::WrongLength})
    {
        m_server.SetBehaviour({reply, 5, 0});
        const uint32_t before = m_server.TotalLogins();
        ProbeSession& session = Start(false);
        const uint32_t first = WaitFirstLogin(session);
        ASSERT_GT(first, before) << Describe(session);
        m_timers.Advance(2000);
        ASSERT_TRUE(WaitLogins(first + 1));
        m_timers.Advance(2000);
        ASSERT_TRUE(WaitLogins(first + 2));
        EXPECT_TRUE(session.LoginResults().empty());
        EXPECT_FALSE(session.IsLoggedIn());
        session.Stop();
        m_timers.Advance(2000);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, MediaServerTest,
                         ::testing::Values(Mode{Transport::Tcp, false}, Mode{Transport::Tcp, true},
                                           Mode{Transport::Udp, false}, Mode{Transport::Udp, true},
                                           Mode{Transport::Kcp, false}, Mode{Transport::Kcp, true}),
                         Name);

class MediaServerTcpTest : public MediaServerTest
{
};

// A reliable session given only a UDP link becomes a plain UDP session and still logs in.
TEST_P(MediaServerTcpTest, TypeZeroWithOnlyUdpLinkBecomesTypeOne)
{
    auto session = std::make_unique<ProbeSession>(false, 12, MEDIA_SESSION_TYPE_TCP);
    session->SetGlobalInterface(&m_global, nullptr);
    session->SetChannel(kLoginChannel, kLoginCheck);
    ASSERT_TRUE(session->Start(kLoginMediaApp, m_server.UdpLink().c_str(), 0));
    EXPECT_EQ(session->GetSessionType(), MEDIA_SESSION_TYPE_UDP);
    ASSERT_TRUE(WaitResult(*session));
    EXPECT_EQ(session->LoginResults(), std::vector<bool>{true});
    session->Stop();
}

// Two threads writing TLV data on one writer (an encoder and a retransmission): every packet
// the server receives parses and carries one caller's bytes whole.
TEST_P(MediaServerTcpTest, TwoThreadsWritingTlvDataOnOneWriter)
{
    ProbeSession& session = Start(true);
    ASSERT_TRUE(WaitResult(session));
    constexpr int kPerThread = 300;
    auto writer = [&](uint8_t fill, uint32_t length, bool qos) {
        const std::vector<uint8_t> unit(length, fill);
        for (int i = 0; i < kPerThread; ++i)
        {
            if (qos)
                session.Writer().WriteQosDataTlv(unit.data(), length, session.GetSessionId());
            else
                session.Writer().WriteAVDataTlv(unit.data(), length, session.GetSessionId());
            if (i % 50 == 49)
                std::this_thread::sleep_for(std::chrono::milliseconds(1)); // let the socket drain
        }
    };
    std::thread a(writer, 0xA1, 1000, false);
    std::thread b(writer, 0xB2, 200, false);
    std::thread c(writer, 0xC3, 64, true);
    a.join();
    b.join();
    c.join();
    ASSERT_TRUE(m_server.WaitFor([](const Records& r) {
        return !r.empty() && r.begin()->second.media.size() + r.begin()->second.qos.size() >= 3 * kPerThread;
    }, 20000));
    const MediaSessionRecord record = Only();
    EXPECT_EQ(record.malformed, 0u);
    for (const auto& unit : record.media)
    {
        ASSERT_TRUE(unit.size() == 1000 || unit.size() == 200);
        const uint8_t fill = unit.size() == 1000 ? 0xA1 : 0xB2;
        ASSERT_EQ(std::count(unit.begin(), unit.end(), fill), static_cast<long>(unit.size()));
    }
    for (const auto& unit : record.qos)
        ASSERT_EQ(unit, std::vector<uint8_t>(64, 0xC3));
}

INSTANTIATE_TEST_SUITE_P(Tcp, MediaServerTcpTest, ::testing::Values(Mode{Transport::Tcp, true}), Name);

} // namespace
