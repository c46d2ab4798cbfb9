// The session object: its states and events in order on both sides, the notify-once signal,
// the time-out rule, options, closing with bye and draining, and reset for reuse.
#include "LoopbackFixture.h"

#include <thread>

namespace {

using Codes = std::vector<uint32_t>;

// Thousands of sessions may exist (many of them a peer's): the 64 KiB reassembly buffer of
// reliable UDP belongs only to the sessions that run over it.
TEST(SessionObject, CarriesNoReliableUdpBufferOfItsOwn)
{
    // 16384 bytes is a quarter of the 64 KiB buffer, so making that buffer a direct member again
    // would fail this check at once, while ordinary new fields leave it passing.
    EXPECT_LT(sizeof(CWSession), size_t{16384});
}

TEST(SessionObject, NewObjectIsClosedWithDefaultTimeoutAndPeriod)
{
    {
        // The inner scope ends the session before ReleaseInstance below. The session holds two
        // timer ids, so it has to be destroyed while the timer manager still exists.
        CWSession session;
        EXPECT_EQ(session.GetState(), SESSION_STATE_CLOSED);
        EXPECT_EQ(session.GetSessionTimeout(), 60000u);
        EXPECT_EQ(session.GetReconnectPeriod(), 180000u);
        EXPECT_EQ(session.GetAckLimit(), 0x80000u);
        // 0xFFFF is the 16-bit number just before 0, so the first packet, numbered 0, is the next
        // one in order.
        EXPECT_EQ(session.GetLastRecvSeq(), 0xFFFF);
        EXPECT_NE(session.GetCheckTimerID(), -1);
        EXPECT_NE(session.GetHeartbeatTimerID(), session.GetCheckTimerID());
        WBASE_NOTIFY notify{};
        EXPECT_FALSE(session.Connect(nullptr, 0, 1, &notify, 0, false));
        EXPECT_FALSE(session.Connect("tcp:1.2.3.4", 0, 1, nullptr, 0, false));
        // Init without a context is refused, as are the two Connect calls above, one for the
        // missing address and one for the missing notify.
        EXPECT_FALSE(session.Init(nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    TimerManager::ReleaseInstance();
}

class SessionObjectTest : public LoopbackFixture
{
};

// Comparing the whole list of codes, and not just looking for one, also proves that neither side
// reported anything extra during the handshake.
TEST_F(SessionObjectTest, ConnectAndAcceptReportInOrderAndAgreeOnAddresses)
{
    SessionLoopback& pair = Connected();
    EXPECT_EQ(pair.Client().Codes(), Codes{SESSION_EVENT_CREATED});
    EXPECT_EQ(pair.Server().Codes(), Codes{SESSION_EVENT_ACCEPTED});
    SESSION_INFO client{}, server{};
    ASSERT_EQ(pair.Client().session.GetSessionInfo(&client), S_OK);
    ASSERT_EQ(pair.Server().session.GetSessionInfo(&server), S_OK);
    EXPECT_EQ(client.dwState, SESSION_STATE_CONNECTED);
    EXPECT_EQ(server.dwState, SESSION_STATE_CONNECTED);
    EXPECT_EQ(client.dwTcp, 1u);
    // The ports must agree crosswise: the client's remote port is the server's local one, and the
    // client's local port is the server's remote one. The peer ids below are crossed in the same
    // way.
    EXPECT_EQ(client.wRemotePort, pair.ListenPort());
    EXPECT_EQ(server.wLocalPort, pair.ListenPort());
    EXPECT_EQ(server.wRemotePort, client.wLocalPort);
    EXPECT_EQ(pair.Client().session.GetPeerSessionID(), SessionLoopback::kServerID);
    EXPECT_EQ(pair.Server().session.GetPeerSessionID(), SessionLoopback::kClientID);
    EXPECT_TRUE(pair.Server().session.IsAccepted());
    EXPECT_FALSE(pair.Client().session.IsAccepted());
    EXPECT_EQ(pair.Client().session.GetVersion(), 3);
    EXPECT_EQ(pair.Client().session.GetSessionInfo(nullptr), E_POINTER);
    // A session in use refuses to be set up again.
    EXPECT_FALSE(pair.Client().session.Connect("tcp:127.0.0.1", 0, 7, &pair.Client().notify, 0, false));
}

TEST_F(SessionObjectTest, ConnectFailureIsReportedWhenNothingAnswers)
{
    SessionLoopback& pair = Unconnected();
    pair.StopListening();
    CWSession& client = pair.Client().session;
    // Connect returns true although the listener is gone, because it only begins the attempt. The
    // failure arrives later as an event, so callers must wait for one of the two outcomes.
    ASSERT_TRUE(client.Connect("tcp:127.0.0.1", 1, 7, &pair.Client().notify, 0, false));
    ASSERT_TRUE(pair.WaitEvent(pair.Client(), SESSION_EVENT_CREATE_FAILED));
    EXPECT_EQ(pair.Client().Codes(), Codes{SESSION_EVENT_CREATE_FAILED});
    EXPECT_EQ(client.GetState(), SESSION_STATE_CLOSED);
    // A check timer left set would go off for a session that is already closed.
    EXPECT_FALSE(TimerManager::GetInstance()->IsTimerSet(client.GetCheckTimerID()));
}

// With notify-once the application hears once per empty-to-non-empty change of its queue.
TEST_F(SessionObjectTest, NotifyOnceAnnouncesOnlyWhenTheQueueWasEmpty)
{
    for (const bool once : {true, false})
    {
        LoopbackOptions options;
        options.notifyOnce = once;
        SessionLoopback& pair = Connected(options);
        auto& server = pair.Server();
        // Connecting has already announced events, so the checks below count from this baseline
        // and not from zero.
        const int before = server.announcements.load();
        // The queue is not drained between the two posts. With notify-once only the first finds it
        // empty, so the count rises by 1; without it each post announces and the count rises by 2.
        pair.Exclusive([&] {
            EXPECT_TRUE(server.session.PostSessionEvent(SESSION_EVENT_SEND_READY));
            EXPECT_TRUE(server.session.PostSessionEvent(SESSION_EVENT_SEND_READY));
        });
        EXPECT_EQ(server.announcements.load() - before, once ? 1 : 2) << "notify once = " << once;
        pair.Drain(server);
        // Drain has emptied the queue, so this post announces in both modes and the totals become
        // 2 and 3.
        pair.Exclusive([&] { server.session.PostSessionEvent(SESSION_EVENT_SEND_READY); });
        EXPECT_EQ(server.announcements.load() - before, once ? 2 : 3) << "notify once = " << once;
        // The pair is dropped so that the next round connects a new one with the other notifyOnce
        // value.
        m_pair.reset();
    }
}

TEST_F(SessionObjectTest, FailedAnnouncementIsLoggedAndTheEventStaysQueued)
{
    SessionLoopback& pair = Connected();
    LogCapture log;
    // This notify asks for delivery to a thread's queue but names thread -1, so the announcement
    // has nowhere to go and must fail.
    WBASE_NOTIFY queueless{};
    queueless.nNotifyMode = WBASE_NOTIFYMODE_SYSVQUEUE;
    queueless.nThreadID = -1;
    auto& server = pair.Server();
    ASSERT_EQ(server.session.SetSessionNotify(&queueless), S_OK);
    // False means that the announcement failed, not that the event was lost: the Drain below still
    // finds it. A caller must not post the event again or free it on this result.
    pair.Exclusive([&] { EXPECT_FALSE(server.session.PostSessionEvent(SESSION_EVENT_SEND_READY)); });
    // 22 is the server side's session id, and 4103 is SESSION_EVENT_SEND_READY in decimal.
    EXPECT_EQ(log.Count("Failed to notify session event,sessionid = 22,event = 4103"), 1u);
    pair.Drain(server);
    EXPECT_EQ(server.Count(SESSION_EVENT_SEND_READY), 1u);
}

TEST_F(SessionObjectTest, UserValuesTravelInEveryEvent)
{
    SessionLoopback& pair = Connected();
    // The two halves of this 64-bit value differ, so a cut to 32 bits on the way through the
    // session or the event would show.
    ASSERT_EQ(pair.Server().session.SetSessionUserData(0x1122334455667788ull, 42), S_OK);
    uint64_t a = 0, b = 0;
    EXPECT_TRUE(pair.Server().session.GetSessionUserData(&a, &b));
    EXPECT_EQ(a, 0x1122334455667788ull);
    EXPECT_EQ(b, 42u);
    const uint8_t data[3] = {1, 2, 3};
    ASSERT_EQ(pair.Send(pair.Client(), data, 3), S_OK);
    // Taken by hand from the queue to look at the record itself.
    SESSION_EVENT2* event = nullptr;
    // The data crosses a real connection, so its arrival time is open. The loop tries up to 2500
    // times with a 2 ms pause, about five seconds, before the test gives up.
    for (int i = 0; i < 2500 && !event; ++i)
    {
        uint32_t left = 0;
        event = pair.Server().queue->Pop(&left);
        if (!event)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->dwEvent, SESSION_EVENT_DATA);
    EXPECT_EQ(event->wSessionID, SessionLoopback::kServerID);
    EXPECT_EQ(event->pUserData1, 0x1122334455667788ull);
    EXPECT_EQ(event->pUserData2, 42u);
    EXPECT_EQ(event->bTcp, 1);
    EXPECT_EQ(event->dwDataLen, 3u);
    EXPECT_NE(event->pBuffer, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(event->pData, event->pData + 3), std::vector<uint8_t>(data, data + 3));
    // An event popped by hand belongs to the test until it is returned here. Its pData is read
    // before this call, since the event may not be used afterwards.
    pair.Config().FreeSessionEvent(event);
}

// One row gives the session type and peer version passed to Accept, the time-out asked for, and
// the two values in milliseconds that must result once the minimums have been applied.
struct TimeoutCase
{
    uint8_t sessionType;
    uint8_t peerVersion;
    uint32_t timeout;
    uint32_t wantTimeout;
    uint32_t wantPeriod;
};

// Unreliable version-3 sessions wait a third of the time-out for a reconnect; the others
// three times it; never less than 10 s.
TEST_F(SessionObjectTest, TimeoutAndReconnectPeriodFollowTypeAndVersion)
{
    SessionLoopback& pair = Unconnected();
    // Traced rows: a time-out of 0 is raised to 15000, and three times that is 45000. Type 1 with
    // version 3 and 15000 gives 5000, raised to 10000; with 90000 it gives 30000. Type 1 with
    // version 2 falls under the other rule, so 90000 becomes 270000.
    const TimeoutCase cases[] = {
        {0, 3, 0, 15000, 45000},     {1, 3, 15000, 15000, 10000}, {2, 3, 0, 15000, 10000},
        {0, 3, 90000, 90000, 270000}, {1, 3, 90000, 90000, 30000}, {1, 2, 90000, 90000, 270000},
    };
    for (const auto& c : cases)
    {
        CWSession session;
        CSessionEventQueue queue;
        queue.Open(&session);
        ASSERT_TRUE(session.Init(&pair.Config(), &queue, nullptr, nullptr, nullptr));
        WBASE_NOTIFY notify{};
        ASSERT_TRUE(session.Accept(5, c.peerVersion, c.sessionType, 0, &notify, true, 0, 0, 0, 0, 0, 7));
        // The time-out is set after Accept because the reconnect period depends on the type and
        // version that Accept stores.
        session.SetSessionTimeout(c.timeout);
        EXPECT_EQ(session.GetSessionTimeout(), c.wantTimeout) << int(c.sessionType) << " v" << int(c.peerVersion);
        EXPECT_EQ(session.GetReconnectPeriod(), c.wantPeriod) << int(c.sessionType) << " v" << int(c.peerVersion);
        session.Reset();
        // No application reads this local queue, so the events left in it are popped here and
        // given back to Config before the queue goes out of scope.
        while (SESSION_EVENT2* e = queue.PopForTeardown())
            pair.Config().FreeSessionEvent(e);
    }
}

TEST_F(SessionObjectTest, AcceptRefusesAnUnknownCipherAndASessionInUse)
{
    SessionLoopback& pair = Unconnected();
    CWSession session;
    CSessionEventQueue queue;
    queue.Open(&session);
    WBASE_NOTIFY notify{};
    // Accept needs the context that Init supplies, so the same arguments fail here and can succeed
    // only later.
    EXPECT_FALSE(session.Accept(5, 3, 0, 0, &notify, true, 0, 0, 0, 0, 0, 7)) << "no context yet";
    ASSERT_TRUE(session.Init(&pair.Config(), &queue, nullptr, nullptr, nullptr));
    EXPECT_FALSE(session.Accept(5, 3, 0, 9, &notify, true, 0, 0, 0, 0, 0, 7));
    EXPECT_FALSE(session.Accept(5, 3, 0, 0, nullptr, true, 0, 0, 0, 0, 0, 7));
    // The refused calls must leave the object closed, or the valid Accept that follows would be
    // turned away as a session in use.
    EXPECT_EQ(session.GetState(), SESSION_STATE_CLOSED);
    ASSERT_TRUE(session.Accept(5, 7, 0, 0, &notify, true, 0, 0, 0, 0, 0, 7));
    EXPECT_EQ(session.GetVersion(), 3) << "the peer's version is capped";
    EXPECT_FALSE(session.Accept(5, 3, 0, 0, &notify, true, 0, 0, 0, 0, 0, 7));
    session.Reset();
}

TEST_F(SessionObjectTest, OptionsOfTheSessionAndItsSocket)
{
    SessionLoopback& pair = Connected();
    CWSession& s = pair.Client().session;
    uint32_t value = 4096;
    EXPECT_EQ(s.SetSessionOption(SESSION_OPT_ACK_LIMIT, &value, 4), S_OK);
    EXPECT_EQ(s.GetAckLimit(), 4096u);
    value = 1;
    // A wrong length is ignored but still answered with S_OK, so the caller cannot tell from the
    // result; only reading the option back shows that 4096 is unchanged.
    EXPECT_EQ(s.SetSessionOption(SESSION_OPT_ACK_LIMIT, &value, 2), S_OK);
    EXPECT_EQ(s.GetAckLimit(), 4096u) << "only a 4-byte value is taken";
    EXPECT_EQ(s.SetSessionOption(SESSION_OPT_ACK_LIMIT, nullptr, 4), E_INVALIDARG);
    // 1000 ms lies below the minimum, so the session takes 15000 and the reading below returns
    // that, not the value given.
    value = 1000;
    EXPECT_EQ(s.SetSessionOption(SESSION_OPT_TIMEOUT, &value, 4), S_OK);
    EXPECT_EQ(s.GetSessionTimeout(), 15000u);
    EXPECT_EQ(s.SetSessionOption(0x7777, &value, 4), S_OK) << "other codes are accepted and ignored";

    uint32_t out = 0, size = 4;
    EXPECT_EQ(s.GetSessionOption(SESSION_OPT_ACK_LIMIT, &out, &size), S_OK);
    EXPECT_EQ(out, 4096u);
    EXPECT_EQ(s.GetSessionOption(SESSION_OPT_TIMEOUT, &out, &size), S_OK);
    EXPECT_EQ(out, 15000u);
    // The size argument works both ways: even when the call fails for want of a buffer, it is set
    // to the 4 bytes the option needs.
    size = 0;
    EXPECT_EQ(s.GetSessionOption(SESSION_OPT_ACK_LIMIT, nullptr, &size), E_INVALIDARG);
    EXPECT_EQ(size, 4u);
    value = 1 << 16;
    EXPECT_EQ(s.SetSessionOption(SESSION_OPT_SNDBUF, &value, 4), S_OK);
    size = 4;
    out = 0;
    EXPECT_EQ(s.GetSessionOption(SESSION_OPT_SNDBUF, &out, &size), S_OK);
    // The kernel may report more than was asked, as Linux does by doubling the value, so the check
    // allows a larger number than 65536.
    EXPECT_GE(out, value) << "the kernel's send buffer was set through the socket";
}

TEST_F(SessionObjectTest, ByeFromThePeerClosesOnceAndTheSocketCloseAddsNothing)
{
    LoopbackOptions options;
    // Type 1 is unreliable, so PreClose has nothing to drain and closes at once, which its true
    // result and the CLOSED state show.
    options.sessionType = 1;
    SessionLoopback& pair = Connected(options);
    LogCapture log;
    bool closedNow = false;
    pair.Exclusive([&] { closedNow = pair.Client().session.PreClose(); });
    EXPECT_TRUE(closedNow);
    EXPECT_EQ(pair.Client().session.GetState(), SESSION_STATE_CLOSED);
    ASSERT_TRUE(pair.WaitEvent(pair.Server(), SESSION_EVENT_CLOSED));
    // The pause gives a second CLOSED, caused by the socket's own close, time to arrive. Without
    // it the check of the codes could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pair.Drain(pair.Server());
    EXPECT_EQ(pair.Server().Codes(), (Codes{SESSION_EVENT_ACCEPTED, SESSION_EVENT_CLOSED}));
    EXPECT_EQ(pair.Client().Codes(), Codes{SESSION_EVENT_CREATED}) << "no CLOSED after one's own bye";
    EXPECT_EQ(log.Count("Send Session Bye,sessionid = 11"), 1u) << "one bye over TCP";
    EXPECT_EQ(log.Count("Receive Session Bye,sessionid = 22"), 1u);
    EXPECT_EQ(pair.Client().session.SendData(reinterpret_cast<const uint8_t*>("x"), 1), E_FAIL);
}

// A reliable session whose packets have not all gone out drains before it says bye.
TEST_F(SessionObjectTest, ReliableCloseDrainsUnsentDataThenSaysBye)
{
    SessionLoopback& pair = Connected();
    auto& client = pair.Client();
    // One refusal is enough to hold back everything: the later packets stay behind the first, so
    // all five count as failed. SendData still returns S_OK because the session keeps them for
    // later.
    pair.Transport().RefuseDataSends(1);
    for (uint32_t i = 0; i < 5; ++i)
    {
        const auto m = Message(i, 100);
        ASSERT_EQ(pair.Send(client, m.data(), static_cast<uint32_t>(m.size())), S_OK);
    }
    EXPECT_EQ(client.session.GetSendFailedCount(), 5);
    bool closedNow = true;
    pair.Exclusive([&] { closedNow = client.session.PreClose(); });
    // False means that the session is still at work. For the application it is closed all the
    // same, so sending, reading the info and setting user data are refused while the five packets
    // wait.
    EXPECT_FALSE(closedNow);
    EXPECT_TRUE(client.session.IsAppClosed());
    EXPECT_EQ(client.session.SendData(Message(9, 4).data(), 4), E_FAIL);
    SESSION_INFO info{};
    EXPECT_EQ(client.session.GetSessionInfo(&info), E_FAIL);
    EXPECT_EQ(client.session.SetSessionUserData(1, 2), E_FAIL);
    const int announced = client.announcements.load();

    // The network says the socket takes data again: everything goes, the peer acks, bye.
    pair.Exclusive([&] { client.session.OnTcpSendComplete(); });
    ASSERT_TRUE(pair.WaitFor([&] { return pair.Server().stream.size() == Stream(0, 5, 100).size(); }));
    EXPECT_EQ(pair.Server().stream, Stream(0, 5, 100));
    // The receiver acks each read's packets at the read's end when three or more wait, so the
    // bye follows at once when the five came in one read; packets left over from a split read
    // are acked by the receiver's periodic check once two seconds have passed.
    Advance(2100);
    pair.Exclusive([&] { pair.Server().session.CheckSessionTimeout(); });
    // Both ends are checked because the order matters: the client may close only after the acks
    // are in, and the server must see exactly one CLOSED, after the full stream compared above.
    ASSERT_TRUE(pair.WaitFor([&] {
        return pair.Server().Count(SESSION_EVENT_CLOSED) == 1 && client.session.GetState() == SESSION_STATE_CLOSED;
    }));
    EXPECT_EQ(client.announcements.load(), announced) << "an app-closed session announces nothing";
}

TEST_F(SessionObjectTest, DrainingCloseGivesUpAfterHalfTheTimeout)
{
    SessionLoopback& pair = Connected();
    auto& client = pair.Client();
    // A large number of refusals keeps the packet from ever leaving, so the drain cannot finish
    // and only the time limit can end it.
    pair.Transport().RefuseDataSends(1000);
    const auto m = Message(1, 64);
    ASSERT_EQ(pair.Send(client, m.data(), 64), S_OK);
    pair.Exclusive([&] { EXPECT_FALSE(client.session.PreClose()); });
    bool alive = false;
    pair.Exclusive([&] { alive = client.session.CheckSessionTimeout(); });
    EXPECT_TRUE(alive) << "still draining";
    // 30000 ms is half of the 60000 ms that a new session has as its time-out. The check before
    // this step returns true and the one after it returns false.
    Advance(30000);
    pair.Exclusive([&] { alive = client.session.CheckSessionTimeout(); });
    EXPECT_FALSE(alive);
    EXPECT_EQ(client.session.GetState(), SESSION_STATE_CLOSED);
    // Giving up on the data still ends the session for the peer, which must not be left with a
    // connection it believes open.
    EXPECT_TRUE(pair.WaitEvent(pair.Server(), SESSION_EVENT_CLOSED));
}

TEST_F(SessionObjectTest, ResetReturnsTheObjectToNew)
{
    SessionLoopback& pair = Connected();
    auto& client = pair.Client();
    // The refused send leaves a packet in the ack buffer, so the zero count and zero bytes checked
    // after Reset are a real change.
    pair.Transport().RefuseDataSends(1000);
    const auto m = Message(1, 64);
    ASSERT_EQ(pair.Send(client, m.data(), 64), S_OK);
    ASSERT_EQ(client.session.SetSessionUserData(5, 6), S_OK);
    uint32_t limit = 777;
    client.session.SetSessionOption(SESSION_OPT_ACK_LIMIT, &limit, 4);
    pair.Exclusive([&] { client.session.Reset(); });
    EXPECT_EQ(client.session.GetState(), SESSION_STATE_CLOSED);
    EXPECT_EQ(client.session.GetAckBufferCount(), 0u);
    EXPECT_EQ(client.session.GetAckBufferBytes(), 0);
    EXPECT_EQ(client.session.GetSendSeq(), 0);
    EXPECT_EQ(client.session.GetLastRecvSeq(), 0xFFFF);
    EXPECT_EQ(client.session.GetAckLimit(), 0x80000u);
    EXPECT_EQ(client.session.GetSessionSock(), 0u);
    EXPECT_EQ(client.session.GetLocalSessionID(), SessionLoopback::kClientID) << "the manager clears the id";
    SESSION_INFO info{};
    ASSERT_EQ(client.session.GetSessionInfo(&info), S_OK);
    EXPECT_EQ(info.wRemotePort, 0);
    // Both values start at 1, so a sum of 0 shows that the call wrote them and that Reset had
    // cleared the 5 and 6 stored earlier.
    uint64_t a = 1, b = 1;
    EXPECT_TRUE(client.session.GetSessionUserData(&a, &b));
    EXPECT_EQ(a + b, 0u);
    // The object is meant for reuse, and a timer still set would go off during its next session.
    EXPECT_FALSE(TimerManager::GetInstance()->IsTimerSet(client.session.GetCheckTimerID()));
    EXPECT_FALSE(TimerManager::GetInstance()->IsTimerSet(client.session.GetHeartbeatTimerID()));
    EXPECT_TRUE(pair.WaitEvent(pair.Server(), SESSION_EVENT_CLOSED)) << "reset says bye";
}

// Options are 32-bit values: one given with a shorter length is not read past its end (the
// sanitizer reports the over-read) and changes nothing.
TEST_F(SessionObjectTest, OptionOfTheWrongLengthIsNotRead)
{
    SessionLoopback& pair = Connected();
    for (uint32_t option : {SESSION_OPT_SNDBUF, SESSION_OPT_SEND_QUEUE, SESSION_OPT_RCVBUF, SESSION_OPT_RECV_QUEUE,
                            SESSION_OPT_ACK_LIMIT, SESSION_OPT_TIMEOUT})
    {
        // The heap block is exactly one byte long, so a 4-byte read would run three bytes past its
        // end, where the address sanitizer can see it.
        auto one = std::make_unique<uint8_t[]>(1);
        one[0] = 1;
        EXPECT_EQ(pair.Client().session.SetSessionOption(option, reinterpret_cast<const uint32_t*>(one.get()), 1),
                  S_OK)
            << option;
    }
}

} // namespace
