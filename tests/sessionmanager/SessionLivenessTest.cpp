// Liveness on the clock seam: timers per state, heartbeats and the heartbeat-ack watchdog, the
// receive and first-data time-outs, the wait for a returning peer, and the stalled ack buffer.
#include "LoopbackFixture.h"

#include <thread>

namespace {

class SessionLivenessTest : public LoopbackFixture
{
protected:
    static bool TimerSet(int32_t id) { return TimerManager::GetInstance()->IsTimerSet(id); }
    // Runs a timer expiry the way the manager thread does.
    static bool Fire(SessionLoopback& pair, CWSession& s, int32_t id)
    {
        bool alive = true;
        pair.Exclusive([&] { alive = s.OnTimer(static_cast<uint32_t>(id)); });
        return alive;
    }
};

TEST_F(SessionLivenessTest, TimersFollowTheState)
{
    SessionLoopback& pair = Connected();
    CWSession& client = pair.Client().session;
    EXPECT_TRUE(TimerSet(client.GetCheckTimerID()));
    EXPECT_TRUE(TimerSet(client.GetHeartbeatTimerID()));
    EXPECT_FALSE(TimerSet(client.GetHeartbeatAckTimerID()));
    pair.Exclusive([&] { client.PreClose(); });
    EXPECT_FALSE(TimerSet(client.GetCheckTimerID()));
    EXPECT_FALSE(TimerSet(client.GetHeartbeatTimerID()));
}

// A heartbeat arms the ack watchdog; the peer's answer disarms it.
TEST_F(SessionLivenessTest, HeartbeatIsAnsweredAndTheWatchdogStandsDown)
{
    SessionLoopback& pair = Connected();
    LogCapture log;
    CWSession& client = pair.Client().session;
    EXPECT_TRUE(Fire(pair, client, client.GetHeartbeatTimerID()));
    ASSERT_TRUE(pair.WaitFor([&] { return !TimerSet(client.GetHeartbeatAckTimerID()); }));
    EXPECT_EQ(log.Count("WriteSessionHeartbeat failed"), 0u);
    EXPECT_FALSE(client.IsFastHeartbeat());
}

// An overdue ack switches to one heartbeat a second; past 15 s without one the connection is
// given up and the connecting side reconnects.
TEST_F(SessionLivenessTest, OverdueHeartbeatAckSpeedsUpThenDisconnects)
{
    SessionLoopback& pair = Connected();
    CWSession& client = pair.Client().session;
    EXPECT_TRUE(Fire(pair, client, client.GetHeartbeatAckTimerID()));
    EXPECT_TRUE(client.IsFastHeartbeat());
    // The next answered heartbeat slows it down again.
    EXPECT_TRUE(Fire(pair, client, client.GetHeartbeatTimerID()));
    ASSERT_TRUE(pair.WaitFor([&] { return !client.IsFastHeartbeat(); }));

    Advance(15001);
    EXPECT_TRUE(Fire(pair, client, client.GetHeartbeatAckTimerID()));
    ASSERT_TRUE(pair.WaitEvent(pair.Client(), SESSION_EVENT_RECONNECTED));
    EXPECT_EQ(pair.Client().Lifecycle(),
              (std::vector<uint32_t>{SESSION_EVENT_CREATED, SESSION_EVENT_RECONNECTING, SESSION_EVENT_RECONNECTED}));
}

// No packet for the time-out: both sides drop the connection; the accepting side gives the
// peer the reconnect period to come back, then reports the session closed.
TEST_F(SessionLivenessTest, ReceiveTimeoutThenTheWaitForThePeerRunsOut)
{
    SessionLoopback& pair = Connected();
    CWSession& server = pair.Server().session;
    pair.RefuseReconnects(true);
    EXPECT_TRUE(Fire(pair, server, server.GetCheckTimerID())) << "nothing is overdue yet";
    EXPECT_EQ(server.GetState(), SESSION_STATE_CONNECTED);
    Advance(60000);
    EXPECT_TRUE(Fire(pair, server, server.GetCheckTimerID()));
    EXPECT_EQ(server.GetState(), SESSION_STATE_WAIT_RECONNECT);
    ASSERT_TRUE(pair.WaitEvent(pair.Server(), SESSION_EVENT_RECONNECTING));
    Advance(server.GetReconnectPeriod() - 1000);
    EXPECT_TRUE(Fire(pair, server, server.GetCheckTimerID()));
    Advance(1000);
    EXPECT_FALSE(Fire(pair, server, server.GetCheckTimerID()));
    EXPECT_EQ(server.GetState(), SESSION_STATE_CLOSED);
    ASSERT_TRUE(pair.WaitEvent(pair.Server(), SESSION_EVENT_CLOSED));
    EXPECT_FALSE(TimerSet(server.GetCheckTimerID()));
    EXPECT_EQ(pair.Server().Count(SESSION_EVENT_CLOSED), 1u);
}

// Heartbeats keep the connection, but an accepted session that never gets data is closed.
TEST_F(SessionLivenessTest, AcceptedSessionWithoutDataIsClosedAfterTheTimeout)
{
    SessionLoopback& pair = Connected();
    CWSession& client = pair.Client().session;
    CWSession& server = pair.Server().session;
    Advance(60000);
    // A heartbeat now is fresh traffic for the server.
    EXPECT_TRUE(Fire(pair, client, client.GetHeartbeatTimerID()));
    ASSERT_TRUE(pair.WaitFor([&] { return !TimerSet(client.GetHeartbeatAckTimerID()); }));
    EXPECT_TRUE(Fire(pair, client, client.GetCheckTimerID())) << "the connecting side has no first-data rule";
    EXPECT_EQ(client.GetState(), SESSION_STATE_CONNECTED);
    EXPECT_FALSE(Fire(pair, server, server.GetCheckTimerID()));
    EXPECT_EQ(server.GetState(), SESSION_STATE_CLOSED);
    ASSERT_TRUE(pair.WaitEvent(pair.Server(), SESSION_EVENT_CLOSED));
}

// A reliable session whose gate stays closed with nothing sent for the time-out + 30 s
// reconnects, and its buffered packets go out after the resumption.
TEST_F(SessionLivenessTest, StalledAckBufferReconnectsAndKeepsItsPackets)
{
    SessionLoopback& pair = Connected();
    CWSession& client = pair.Client().session;
    CWSession& server = pair.Server().session;
    uint32_t limit = 100;
    ASSERT_EQ(client.SetSessionOption(SESSION_OPT_ACK_LIMIT, &limit, 4), S_OK);
    pair.Transport().RefuseDataSends(1000000);
    for (uint32_t i = 0; i < 7; ++i)
        ASSERT_EQ(pair.Send(pair.Client(), Message(i, 50).data(), 50), S_OK);
    ASSERT_EQ(pair.Send(pair.Client(), Message(7, 50).data(), 50), SESSION_E_PENDING);
    Advance(90000);
    // Keep the receive time-out quiet: the server's heartbeat is fresh traffic.
    EXPECT_TRUE(Fire(pair, server, server.GetHeartbeatTimerID()));
    ASSERT_TRUE(pair.WaitFor([&] { return !TimerSet(server.GetHeartbeatAckTimerID()); }));
    pair.Transport().RefuseDataSends(0);
    EXPECT_TRUE(Fire(pair, client, client.GetCheckTimerID()));
    ASSERT_TRUE(pair.WaitFor([&] { return pair.Server().stream.size() == Stream(0, 7, 50).size(); }));
    EXPECT_EQ(pair.Server().stream, Stream(0, 7, 50));
    EXPECT_EQ(pair.Client().Count(SESSION_EVENT_RECONNECTING), 1u);
}

// A version-2 peer never answers heartbeats, so no watchdog is armed for it.
TEST_F(SessionLivenessTest, OldPeerGetsHeartbeatsWithoutWatchdog)
{
    SessionLoopback& pair = Unconnected();
    CWSession session;
    CSessionEventQueue queue;
    queue.Open(&session);
    ASSERT_TRUE(session.Init(&pair.Config(), &queue, nullptr, nullptr, nullptr));
    WBASE_NOTIFY notify{};
    ASSERT_TRUE(session.Accept(5, 2, 1, 0, &notify, true, 0, 0, 0, 0, 0, 7));
    EXPECT_TRUE(TimerSet(session.GetHeartbeatTimerID()));
    EXPECT_TRUE(session.OnTimer(static_cast<uint32_t>(session.GetHeartbeatTimerID())));
    EXPECT_FALSE(TimerSet(session.GetHeartbeatAckTimerID()));
    session.Reset();
    while (SESSION_EVENT2* e = queue.PopForTeardown())
        pair.Config().FreeSessionEvent(e);
}

} // namespace
