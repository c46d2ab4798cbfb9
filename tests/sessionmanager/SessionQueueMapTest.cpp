/*
 * Drives the map from session ids to event queues on a fake framework, with no real session behind
 * it. Tests push events straight into a queue and pop them through the map by session id; the
 * popped event carries the owner's user data, and a pop may also resume reading on the owner's
 * socket. One owner serves the queues a fixture opens, so changing its fields changes what later
 * events see. After each test the map is cleared and the framework's live memory count must be
 * back at zero.
 */
#include "FakeFramework.h"
#include "LogCapture.h"

#include "sessionmanager/sessionglobalconfig.h"
#include "sessionmanager/session/sessionqueuemap.h"

#include <gtest/gtest.h>

namespace {

class FakeOwner : public ISessionEventOwner
{
public:
    bool GetSessionUserData(uint64_t* p1, uint64_t* p2) override
    {
        // Both outputs stay untouched here, so the event keeps whatever user data it already had.
        if (closedByApp)
            return false;
        *p1 = user1;
        *p2 = user2;
        return true;
    }
    uint32_t GetSessionSock() override { return sock; }

    uint64_t user1 = 0x11, user2 = 0x22;
    uint32_t sock = 300;
    bool closedByApp = false;
};

class SessionQueueMapTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(m_config.Init(&m_fw, false), S_OK); }
    void TearDown() override
    {
        // Must come before the count: a queue still in the map may hold events with buffers.
        m_queues.Clear();
        EXPECT_EQ(m_fw.memory.live.load(), 0);
    }

    CSessionEventQueue* Open(uint16_t id)
    {
        CSessionEventQueue* q = m_queues.AllocQueue(&m_owner);
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_NE(q, nullptr);
        EXPECT_TRUE(m_queues.Insert(id, q));
        return q;
    }
    void PushEvents(CSessionEventQueue* q, uint32_t n, uint16_t id)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            SESSION_EVENT2* e = m_config.AllocSessionEvent();
            e->dwEvent = SESSION_EVENT_DATA;
            e->wSessionID = id;
            // The length doubles as a serial number from 0 in each call, so a test can check
            // order; no buffer is attached.
            e->dwDataLen = i;
            uint32_t count = 0;
            ASSERT_TRUE(q->Push(e, &count));
        }
    }

    // Declaration order matters: the map refers to the config, so it is built after it and
    // destroyed before it.
    FakeFramework m_fw;
    CGlobalConfig m_config;
    CSessionQueueMap m_queues{m_config};
    FakeOwner m_owner;
};

TEST_F(SessionQueueMapTest, UnknownSessionGivesNothingAndLogs)
{
    LogCapture log;
    EXPECT_EQ(m_queues.GetSessionEvent(42), nullptr);
    EXPECT_EQ(log.Count("Failed get session event,session queue is not existed,sessionid = 42"), 1u);
}

TEST_F(SessionQueueMapTest, EventsInOrderWithOwnersUserData)
{
    CSessionEventQueue* q = Open(7);
    PushEvents(q, 3, 7);
    for (uint32_t i = 0; i < 3; ++i)
    {
        SESSION_EVENT2* e = m_queues.GetSessionEvent(7);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->dwDataLen, i);
        // PushEvents sets no user data, so these values can only come from the owner.
        EXPECT_EQ(e->pUserData1, 0x11u);
        EXPECT_EQ(e->pUserData2, 0x22u);
        m_config.FreeSessionEvent(e);
    }
    EXPECT_EQ(m_queues.GetSessionEvent(7), nullptr);

    // A session closed by the application keeps the values written when the event was posted.
    m_owner.closedByApp = true;
    PushEvents(q, 1, 7);
    SESSION_EVENT2* e = m_queues.GetSessionEvent(7);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pUserData1, 0u);
    m_config.FreeSessionEvent(e);
}

// Reading resumes when the pop leaves 199 events, not at 200.
TEST_F(SessionQueueMapTest, PausedReadingResumesBelowTheLowMark)
{
    LogCapture log;
    CSessionEventQueue* q = Open(9);
    PushEvents(q, CSessionEventQueue::kPauseCount, 9);
    q->SetPaused(true); // as the session's receive path does at 600
    uint32_t left = CSessionEventQueue::kPauseCount;
    // Pops 400 of the 600 events and ends with 200 left; the next pop leaves 199.
    while (left > CSessionEventQueue::kResumeCount)
    {
        m_config.FreeSessionEvent(m_queues.GetSessionEvent(9));
        --left;
    }
    EXPECT_TRUE(m_fw.network.pauses.empty()) << "still 200 queued after this pop";
    EXPECT_TRUE(q->IsPaused());
    m_config.FreeSessionEvent(m_queues.GetSessionEvent(9));
    ASSERT_EQ(m_fw.network.pauses.size(), 1u);
    EXPECT_EQ(m_fw.network.pauses[0], std::make_pair(300u, false));
    EXPECT_FALSE(q->IsPaused());
    EXPECT_EQ(log.Count("Restore sock read,sock = 300,sessionid = 9"), 1u);
    m_config.FreeSessionEvent(m_queues.GetSessionEvent(9));
    EXPECT_EQ(m_fw.network.pauses.size(), 1u) << "resumed once";
}

TEST_F(SessionQueueMapTest, NoResumeWithoutSocket)
{
    m_owner.sock = 0;
    CSessionEventQueue* q = Open(9);
    PushEvents(q, 2, 9);
    q->SetPaused(true);
    // One event is left, far below the low mark, so only the zero socket holds the resume back,
    // and the queue stays paused.
    m_config.FreeSessionEvent(m_queues.GetSessionEvent(9));
    EXPECT_TRUE(m_fw.network.pauses.empty());
    EXPECT_TRUE(q->IsPaused());
}

TEST_F(SessionQueueMapTest, RemoveFreesQueuedEventsAndTheirBuffers)
{
    CSessionEventQueue* q = Open(3);
    WNET_EVENT netEvent{};
    for (int i = 0; i < 5; ++i)
    {
        SESSION_EVENT2* e = m_config.AllocSessionEvent();
        m_fw.memory.Alloc(8, &e->pBuffer);
        // Only the first of the five events carries a network event, hence the single TCP release
        // expected below.
        if (i == 0)
        {
            e->pNetEvent = &netEvent;
            e->bTcp = 1;
        }
        uint32_t n = 0;
        ASSERT_TRUE(q->Push(e, &n));
    }
    // Five events with one buffer each count as 5: the events themselves are not in this figure.
    EXPECT_EQ(m_fw.memory.live.load(), 5);
    m_queues.Remove(3);
    EXPECT_EQ(m_fw.memory.live.load(), 0);
    EXPECT_EQ(m_fw.network.freedTcp.size(), 1u);
    EXPECT_EQ(m_queues.GetSessionEvent(3), nullptr);
    m_queues.Remove(3); // nothing left to remove

    // The queue goes back to the pool closed, and comes out open and empty for the next session.
    CSessionEventQueue* again = Open(4);
    EXPECT_EQ(again->GetCount(), 0u);
    EXPECT_EQ(again->GetOwner(), &m_owner);
}

TEST_F(SessionQueueMapTest, OneQueuePerSession)
{
    Open(5);
    CSessionEventQueue* second = m_queues.AllocQueue(&m_owner);
    EXPECT_FALSE(m_queues.Insert(5, second));
    // A refused insert leaves the queue with the caller, who has to give it back.
    m_queues.FreeQueue(second);
    EXPECT_FALSE(m_queues.Insert(6, nullptr));
}

} // namespace
