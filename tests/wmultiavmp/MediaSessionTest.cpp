// The media session against a recording session layer: events are raised by the test, the
// login timer runs on the manual clock.
#include "wmultiavmp/session/MediaSession.h"

#include "FrameworkHome.h"
#include "MediaLogCapture.h"
#include "RecordingSessionManager.h"
#include "SessionHarness.h"

#include "fakes/FrameworkShim.h"
#include "fakes/RecordingMediaSink.h"
#include "framework/IConfigCenter.h"
#include "framework/TimerAllocator.h"
#include "wmultiavmp/GlobalInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace wmultiavmp;
using avmptest::ProbeSession;
using Bytes = std::vector<uint8_t>;

// Sent frames are counted and events raised under this id, so the manager has to give it to the
// session under test. Tests that start a session again and then raise events call SetNextId(kId)
// first.
constexpr uint16_t kId = 1;
// Goes into SetLoginInfo as the session that login reports are sent to, which keeps them apart
// from the media frames counted under kId.
constexpr uint16_t kControlId = 40;

// Holds one manager, one global interface and a manual clock for the sessions a test makes. A test
// usually calls Make, then StartCreated, then Deliver for each incoming frame; nothing moves the
// login timer except m_timers.Advance.
class MediaSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.Start("mediasession"));
        m_log = std::make_unique<avmptest::MediaLogCapture>();
        // The shim hands out the test's manual timers, so login retries depend on Advance and not
        // on real time.
        m_shim = std::make_unique<fakes::FrameworkShim>(m_home.Factory(), &m_timers);
        ASSERT_EQ(m_global.Initialize(m_shim.get(), nullptr, nullptr, &m_manager), S_OK);
    }
    void TearDown() override
    {
        // Sessions go first: they were given a pointer to m_global, which in turn was initialised
        // with the shim and the manager.
        m_sessions.clear();
        m_global.Uninitialize();
        m_shim.reset();
        m_log.reset();
        m_home.Stop();
    }

    ProbeSession& Make(bool sender, bool tlv = false, uint32_t type = MEDIA_SESSION_TYPE_TCP)
    {
        auto session = std::make_unique<ProbeSession>(sender, 77, type);
        session->SetGlobalInterface(&m_global, nullptr);
        session->SetMediaType(1);
        // Chosen above 255, so that the sink test can see the id reduced to one byte.
        session->SetMediaId("258");
        // Fits in 32 unsigned bits (at most 4294967295) but not in 32 signed ones (at most
        // 2147483647), so reading it as signed would show in the sink test.
        session->SetUserId("4000000000");
        session->SetChannel(0x11223344, 0x55667788);
        if (tlv)
        {
            session->SetStreamServerMode(true);
            // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
            // returns void.
            EXPECT_TRUE(session->SetLoginInfo("stream-9", "token-9", "user-9", "srv", 1, kControlId));
        }
        // The vector holds pointers, so the returned reference stays valid when later calls to
        // Make grow it.
        m_sessions.push_back(std::move(session));
        return *m_sessions.back();
    }
    // Starts the session and brings it to the created state; the first login is then sent.
    void StartCreated(ProbeSession& session)
    {
        ASSERT_TRUE(session.Start(9, "TCP:127.0.0.1:1;", 0));
        m_manager.Raise(kId, SESSION_EVENT_CREATED);
        // Created() counts over the life of the session object, so this helper suits a first start
        // only; a test that starts again waits for 2 itself.
        ASSERT_TRUE(session.WaitFor([&] { return session.Created() == 1; }));
    }
    void Deliver(ProbeSession& session, Bytes bytes)
    {
        // Counts the marker payloads received so far. Earlier calls leave theirs in AVData, so the
        // wait below compares counts: the third call on a session starts from 2 and waits for 3.
        const auto markers = [&] {
            auto av = session.AVData();
            return std::count(av.begin(), av.end(), Bytes{0xEE, 0xEE});
        };
        const auto before = markers();
        // Relies on the manager delivering events in the order they were raised; otherwise the
        // marker would prove nothing about this frame.
        m_manager.Raise(kId, SESSION_EVENT_DATA, std::move(bytes));
        // A marker frame after it: once the marker arrives, the frame before was handled.
        m_manager.Raise(kId, SESSION_EVENT_DATA, session.IsStreamServerMode() ? Marker() : Bytes{5, 0xEE, 0xEE});
        ASSERT_TRUE(session.WaitFor([&] { return markers() > before; }));
    }
    // Each element is a type byte, a four-byte length with the high byte first, and the value:
    // type 10 with length 1 holds 20, then type 30 with length 2 holds EE EE. The classic form of
    // the same payload is 5, EE, EE.
    static Bytes Marker() { return {10, 0, 0, 0, 1, 20, 30, 0, 0, 0, 2, 0xEE, 0xEE}; }
    // Counts every frame sent under kId, not logins alone; the stop tests use it as the baseline
    // for their stop frames.
    size_t Logins() { return m_manager.SentCount(kId); }

    // Made after the framework starts: starting it installs the program's own log pair.
    std::unique_ptr<avmptest::MediaLogCapture> m_log;
    FrameworkHome m_home;
    fakes::ManualTimerAllocator m_timers;
    std::unique_ptr<fakes::FrameworkShim> m_shim;
    avmptest::RecordingSessionManager m_manager;
    CGlobalInterface m_global;
    std::vector<std::unique_ptr<ProbeSession>> m_sessions;
};

TEST_F(MediaSessionTest, ClassicLoginRepeatsEvery2000MsUntilAnswered)
{
    ProbeSession& session = Make(true);
    StartCreated(session);
    ASSERT_EQ(Logins(), 1u);
    // Code 1 and a zero byte, then both channel halves with the high byte first: 0x11223344 gives
    // 11 22 33 44.
    EXPECT_EQ(m_manager.Sent(kId)[0], (Bytes{1, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(m_timers.LiveTimers(), 1u);

    // The first login leaves at creation, time 0. At 1999 ms nothing more is sent, at 2000 the
    // second goes, and 4000 ms later, at 6000, the third and fourth have followed.
    m_timers.Advance(1999);
    EXPECT_EQ(Logins(), 1u);
    m_timers.Advance(1);
    EXPECT_EQ(Logins(), 2u);
    m_timers.Advance(4000);
    EXPECT_EQ(Logins(), 4u);

    // A reply of the wrong length is not a reply.
    Deliver(session, {17, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(session.LoginResults().empty());
    // The seven-byte reply left the timer as it was: the clock goes from 6000 to 8000 and the
    // fifth login is sent on schedule.
    m_timers.Advance(2000);
    EXPECT_EQ(Logins(), 5u);

    // Six bytes are the accepted length. Code 17 answers a sender's login, and the zero after it
    // means success.
    Deliver(session, {17, 0, 0, 0, 0, 0});
    EXPECT_EQ(session.LoginResults(), std::vector<bool>{true});
    EXPECT_TRUE(session.IsLoggedIn());
    EXPECT_TRUE(session.IsSenderKind());
    EXPECT_EQ(m_timers.LiveTimers(), 0u);
    // Long enough for five more logins if the timer had survived the reply.
    m_timers.Advance(10000);
    EXPECT_EQ(Logins(), 5u);
    EXPECT_EQ(m_log->Count("OnSendLoginRep sessionid[1]"), 1u);
}

TEST_F(MediaSessionTest, RefusedLoginEndsRetriesAndStaysLoggedOut)
{
    ProbeSession& session = Make(false);
    StartCreated(session);
    // Code 18 answers a receiver's login; the non-zero second byte, 3, refuses it.
    Deliver(session, {18, 3, 0, 0, 0, 0});
    EXPECT_EQ(session.LoginResults(), std::vector<bool>{false});
    EXPECT_FALSE(session.IsLoggedIn());
    // A refusal is an answer too, so it ends the retry timer just as an acceptance does.
    EXPECT_EQ(m_timers.LiveTimers(), 0u);
    // Never logged in: stopping sends no stop frames.
    const size_t before = Logins();
    session.Stop();
    EXPECT_EQ(Logins(), before);
}

TEST_F(MediaSessionTest, StopFramesFollowTheDirectionOfTheLogin)
{
    ProbeSession& receiver = Make(false);
    StartCreated(receiver);
    Deliver(receiver, {18, 0, 0, 0, 0, 0});
    const size_t before = Logins();
    receiver.Stop();
    auto sent = m_manager.Sent(kId);
    // A receiver sends its stop frame three times, while a sender sends its own once.
    ASSERT_EQ(sent.size(), before + 3);
    for (size_t i = before; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], (Bytes{4, 0}));
    EXPECT_FALSE(receiver.IsLoggedIn());
    EXPECT_EQ(receiver.GetSessionId(), 0);
}

TEST_F(MediaSessionTest, SenderStopsWithOneSendStopFrame)
{
    m_manager.SetNextId(kId);
    ProbeSession& sender = Make(true);
    StartCreated(sender);
    // The last four bytes are not zero, yet the login counts as accepted: the stop frame expected
    // below is sent only after a login that succeeded.
    Deliver(sender, {17, 0, 9, 9, 9, 9});
    const size_t before = Logins();
    sender.Stop();
    auto sent = m_manager.Sent(kId);
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back(), (Bytes{3, 0}));
}

TEST_F(MediaSessionTest, CreatedEventOfAForeignIdIsIgnored)
{
    ProbeSession& session = Make(true);
    ASSERT_TRUE(session.Start(9, "TCP:127.0.0.1:1;", 0));
    // The event carries 5 where the session holds 1, so it must lead to neither a login nor a
    // timer.
    m_manager.Raise(kId, SESSION_EVENT_CREATED, {}, 5);
    // Raised as a fence: once its payload arrives, the created event before it has been handled,
    // and the zero counts below are not merely early. It also shows that data is taken without a
    // created event.
    m_manager.Raise(kId, SESSION_EVENT_DATA, {5, 0xEE, 0xEE});
    ASSERT_TRUE(session.WaitFor([&] { return !session.AVData().empty(); }));
    EXPECT_EQ(session.Created(), 0);
    EXPECT_EQ(Logins(), 0u);
    EXPECT_EQ(m_timers.LiveTimers(), 0u);
    EXPECT_EQ(m_log->Count("is not fit 1"), 1u);
}

TEST_F(MediaSessionTest, EventsLeftQueuedByAClosedSessionDoNotBringItBack)
{
    // A refused login closes the session while the session layer may still hold its reply's
    // followers and its close: adopting their id would hold a closed session again.
    ProbeSession& session = Make(true);
    StartCreated(session);
    session.CloseCurrentSession();
    ASSERT_EQ(session.GetSessionId(), 0);
    m_manager.Raise(kId, SESSION_EVENT_DATA, {5, 0xEE, 0xEE});
    m_manager.Raise(kId, SESSION_EVENT_CLOSED);
    // Both dropped, or (the fault) the data taken as the session's.
    session.WaitFor([&] { return m_log->Count("of the closed session 1 dropped") == 2 || !session.AVData().empty(); });
    // The result of the wait is not asserted, since it also ends when the data was wrongly taken;
    // these expectations decide. Two drops are due, one for the data and one for the close.
    EXPECT_EQ(m_log->Count("of the closed session 1 dropped"), 2u);
    EXPECT_EQ(session.GetSessionId(), 0);
    EXPECT_TRUE(session.AVData().empty());

    // A new session is adopted as before, even when the session layer gives it the same id.
    m_manager.SetNextId(kId);
    ASSERT_TRUE(session.Start(9, "TCP:127.0.0.1:1;", 0));
    // Start itself sets the id, before any created event. The id just closed must no longer be
    // treated as closed here, or the new session's events would be dropped.
    EXPECT_EQ(session.GetSessionId(), kId);
    m_manager.Raise(kId, SESSION_EVENT_CREATED);
    ASSERT_TRUE(session.WaitFor([&] { return session.Created() == 2; }));
}

TEST_F(MediaSessionTest, SecondCreatedEventNeitherRestartsTimerNorSendsAgain)
{
    ProbeSession& session = Make(true);
    StartCreated(session);
    // Puts the second created event inside the first 2000 ms period. A timer restarted at 1500
    // would next fire at 3500, while the untouched one fires at 2000.
    m_timers.Advance(1500);
    m_manager.Raise(kId, SESSION_EVENT_CREATED);
    ASSERT_TRUE(session.WaitFor([&] { return session.Created() == 2; }));
    EXPECT_EQ(Logins(), 1u);
    EXPECT_EQ(m_timers.LiveTimers(), 1u);
    m_timers.Advance(500);
    EXPECT_EQ(Logins(), 2u);
}

TEST_F(MediaSessionTest, ClassicDataAndQosFrames)
{
    ProbeSession& session = Make(false);
    StartCreated(session);
    // Code 6 carries QoS and code 5 media data; the code byte is taken off before the payload is
    // handed on.
    Deliver(session, {6, 1, 2, 3});
    Deliver(session, {5, 7, 8});
    Deliver(session, {6, 1}); // below three bytes: dropped
    // An unknown code must end up in neither list.
    Deliver(session, {99, 1, 2});
    EXPECT_EQ(session.QosData(), (std::vector<Bytes>{{1, 2, 3}}));
    auto av = session.AVData();
    // Searched for and not compared whole, because Deliver's marker payloads are in the same list.
    EXPECT_NE(std::find(av.begin(), av.end(), Bytes{7, 8}), av.end());
}

TEST_F(MediaSessionTest, TlvPublishReplyWithoutResultIsRefusedAndStillReported)
{
    ProbeSession& session = Make(true, true);
    StartCreated(session);
    // In stream-server mode the session also sets a timeout of its own with the manager.
    EXPECT_EQ(m_manager.Timeouts()[kId], kStreamServerTimeoutMs);
    auto sent = m_manager.Sent(kId);
    ASSERT_EQ(sent.size(), 1u);
    CTlvPacket login;
    ASSERT_TRUE(login.Parse(sent[0].data(), static_cast<uint32_t>(sent[0].size())));
    uint8_t command = 0;
    ASSERT_TRUE(login.GetByte(TLV_TYPE_COMMAND, &command));
    EXPECT_EQ(command, TLV_CMD_PUBLISH);

    // Holds the reply command 11 and no result element; a missing result must count as a refusal,
    // never as success.
    Deliver(session, {10, 0, 0, 0, 1, 11});
    EXPECT_EQ(session.LoginResults(), std::vector<bool>{false});
    EXPECT_FALSE(session.IsLoggedIn());
    // The outcome goes to the control session, even for a refusal: Send is 1 for the sending side
    // and Result 0 for the failed login.
    auto reports = m_manager.Sent(kControlId);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(std::string(reports[0].begin(), reports[0].end()),
              R"(<cmd id="8722"><StreamID val="stream-9"/><Send val="1"/><Result val="0"/></cmd>)");
}

TEST_F(MediaSessionTest, TlvSubscribeReplyAndData)
{
    ProbeSession& session = Make(false, true);
    StartCreated(session);
    // Command 13 answers the subscribe, and element 11 with length 1 and value 0 accepts it.
    Deliver(session, {10, 0, 0, 0, 1, 13, 11, 0, 0, 0, 1, 0});
    EXPECT_EQ(session.LoginResults(), std::vector<bool>{true});
    EXPECT_FALSE(session.IsSenderKind());
    Deliver(session, {10, 0, 0, 0, 1, 21, 31, 0, 0, 0, 2, 4, 4});
    Deliver(session, {10, 0, 0, 0, 1, 21}); // QoS command without its payload: ignored
    // The payload element claims nine bytes where one follows.
    Deliver(session, {10, 0, 0, 0, 1, 21, 31, 0, 0, 0, 9, 4}); // runs past the end: dropped
    EXPECT_EQ(session.QosData(), (std::vector<Bytes>{{4, 4}}));
    // A receiver's login is not reported to the control session, unlike a publisher's.
    EXPECT_TRUE(m_manager.Sent(kControlId).empty());

    // Stop frames are binary in stream-server mode too.
    const size_t before = Logins();
    session.Stop();
    auto sent = m_manager.Sent(kId);
    ASSERT_EQ(sent.size(), before + 3);
    EXPECT_EQ(sent.back(), (Bytes{4, 0}));
}

TEST_F(MediaSessionTest, AddressFilterPicksTheSessionType)
{
    ProbeSession& tcp = Make(true);
    // Only the TCP link is passed on, although the UDP one stands first in the list.
    ASSERT_TRUE(tcp.Start(9, "UDP:127.0.0.1:5;TCP:127.0.0.1:6", 0));
    ProbeSession& udpOnly = Make(true);
    // Made as a TCP session, but with no TCP link in the list it turns into a UDP session.
    ASSERT_TRUE(udpOnly.Start(9, "UDP:127.0.0.1:5;", 0));
    ProbeSession& invalid = Make(true);
    EXPECT_FALSE(invalid.Start(9, "HTTP:127.0.0.1:5;", 0));
    auto created = m_manager.CreatedSessions();
    // The third Start failed before it reached the manager, so two sessions are recorded.
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].addr, "TCP:127.0.0.1:6");
    EXPECT_EQ(created[0].type, 0);
    EXPECT_EQ(created[1].addr, "UDP:127.0.0.1:5;");
    EXPECT_EQ(created[1].type, 1);
    EXPECT_EQ(udpOnly.GetSessionType(), MEDIA_SESSION_TYPE_UDP);
    EXPECT_EQ(m_log->Count("srvaddr[HTTP:127.0.0.1:5;] is invalid"), 1u);
}

TEST_F(MediaSessionTest, HeaderVersionsComeFromTheConfigurationCentre)
{
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(m_global.ConfigCenter(), nullptr);
    m_global.ConfigCenter()->Set("avcore.trans.videoheader.v1", "true");
    ProbeSession& session = Make(true);
    StartCreated(session);
    EXPECT_EQ(session.GetVideoHeaderVer(), 1u);
    // The video key leaves the audio version at its default.
    EXPECT_EQ(session.GetAudioHeaderVer(), 0u);
    m_global.ConfigCenter()->Remove("avcore.trans.videoheader.v1");
}

TEST_F(MediaSessionTest, DataSinkGetsTheNumericKeys)
{
    ProbeSession& session = Make(true);
    fakes::RecordingMediaSink sink;
    session.SetDataSink(&sink, 0xABCDEF);
    const Bytes frame = {1, 2, 3};
    session.ForwardToDataSink(frame.data(), 3);
    // A null sink detaches the first one, so the second forward adds no frame.
    session.SetDataSink(nullptr, 0);
    session.ForwardToDataSink(frame.data(), 3);
    auto frames = sink.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].mediaType, 1);
    EXPECT_EQ(frames[0].mediaId, 2); // 258 modulo 256
    EXPECT_EQ(frames[0].userId, 4000000000u);
    EXPECT_EQ(frames[0].userValue, 0xABCDEFu);
    EXPECT_EQ(frames[0].bytes, frame);
}

TEST_F(MediaSessionTest, DataBeforeCreationOrTooShortIsIgnored)
{
    ProbeSession& session = Make(false);
    // These calls go straight to the handler without the manager, so the results can be checked at
    // once. The length of 10 leaves the null pointer as the only reason to ignore this one.
    session.OnSessionData(nullptr, 10, kId);
    const uint8_t two[] = {18, 0};
    // The code and result are valid, but two bytes are too short for a reply.
    session.OnSessionData(two, 2, kId);
    const uint8_t reply[] = {18, 0, 0, 0, 0, 0};
    // A complete reply that would log a started receiver in; here there is no session and the id
    // is 0.
    session.OnSessionData(reply, 6, 0);
    EXPECT_TRUE(session.LoginResults().empty());
}

TEST_F(MediaSessionTest, SessionCanBeStartedAgainAfterStop)
{
    ProbeSession& session = Make(false);
    StartCreated(session);
    Deliver(session, {18, 0, 0, 0, 0, 0});
    session.Stop();
    m_manager.SetNextId(kId);
    ASSERT_TRUE(session.Start(9, "TCP:127.0.0.1:1;", 0));
    m_manager.Raise(kId, SESSION_EVENT_CREATED);
    ASSERT_TRUE(session.WaitFor([&] { return session.Created() == 2; }));
    // The first run's login must not carry over: the new session logs in afresh, with a retry
    // timer of its own.
    EXPECT_FALSE(session.IsLoggedIn());
    EXPECT_EQ(m_timers.LiveTimers(), 1u);
}

// The framework's timer service fires the login timer while the session is being destroyed:
// the timer must be gone before the session's members are. The service runs on a clock of the
// test's, moved on and pumped by a thread of the test as the service's own thread would run it
// (that thread sleeps in real time to its next examination, whatever a test clock says).
TEST_F(MediaSessionTest, DestroyingASessionWhileItsLoginTimerFires)
{
    WBASELIB::WManualClock clock;
    CTimerAllocator wheel(nullptr, clock, 100, 10000);
    wheel.AddRef(); // the test's own reference: the interfaces handed out never free it
    ASSERT_TRUE(wheel.Start());
    // A second shim and global interface over the same framework factory, because the fixture's
    // pair is bound to the manual timers.
    fakes::FrameworkShim shim(m_home.Factory(), &wheel);
    CGlobalInterface realTimers;
    ASSERT_EQ(realTimers.Initialize(&shim, nullptr, nullptr, &m_manager), S_OK);
    // Whether a firing overlaps the destruction depends on thread timing, so one round could miss
    // it.
    for (int round = 0; round < 10; ++round)
    {
        m_manager.SetNextId(kId);
        // Kept out of m_sessions, since the test itself has to choose the moment of destruction.
        auto session = std::make_unique<ProbeSession>(false, 5, MEDIA_SESSION_TYPE_TCP);
        session->SetGlobalInterface(&realTimers, nullptr);
        ASSERT_TRUE(session->Start(9, "TCP:127.0.0.1:1;", 0));
        m_manager.Raise(kId, SESSION_EVENT_CREATED);
        ASSERT_TRUE(session->WaitFor([&] { return session->Created() == 1; }));
        std::atomic<bool> done{false};
        std::thread timerThread([&] {
            while (!done.load())
            {
                // Each pass moves the clock by a whole retry interval, so a login falls due again
                // and again.
                clock.Advance(kLoginRetryMs);
                wheel.Pump();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        // Let a few retries fire, then destroy the session while more are due.
        const size_t sent = m_manager.SentCount(kId);
        // Two more logins prove that the timer thread is really firing before the session goes.
        ASSERT_TRUE(session->WaitFor([&] { return m_manager.SentCount(kId) >= sent + 2; }));
        // Destroyed without a call to Stop and with the thread still pumping; ending the thread
        // first would remove the overlap under test.
        session.reset();
        done.store(true);
        timerThread.join();
    }
    realTimers.Uninitialize();
    wheel.Stop();
}

TEST(PlayClockRegistry, SameKeySameClockUntilCleared)
{
    CGlobalInterface global;
    IPlaySyncTime* first = global.GetPlaySyncTime("1001");
    EXPECT_EQ(global.GetPlaySyncTime("1001"), first);
    EXPECT_NE(global.GetPlaySyncTime("1002"), first);
    // Gives the clock a state that a new one lacks. The test compares state after the clear
    // because a new clock could lie at the old one's address.
    first->SetPlayTime(50000);
    global.ClearPlaySyncTimes();
    IPlaySyncTime* fresh = global.GetPlaySyncTime("1001");
    EXPECT_EQ(fresh->GetBaseTick(), 0u);
    EXPECT_EQ(fresh->GetRate(), 1.0);
}

TEST(GlobalInterfaceInit, MissingSessionManagerStopsInitialisation)
{
    avmptest::MediaLogCapture log;
    CGlobalInterface global;
    // Every argument is null, so the logged line is what tells which check stopped the
    // initialisation.
    EXPECT_NE(global.Initialize(nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(log.Count("Create Session Manager Component failed"), 1u);
}

} // namespace
