#include "FakeNetwork.h"

#include "sessionmanager/session/sessioneventqueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SessionEventQueue, ClosedUntilOpened)
{
    CSessionEventQueue q;
    SESSION_EVENT2 e{};
    uint32_t n = 99;
    EXPECT_FALSE(q.Push(&e, &n));
    q.Open(nullptr);
    EXPECT_TRUE(q.Push(&e, &n));
    EXPECT_EQ(n, 1u);
    q.Close();
    EXPECT_EQ(q.Pop(&n), nullptr) << "a closed queue gives nothing";
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(q.PopForTeardown(), &e) << "teardown still finds what was queued";
}

TEST(SessionEventQueue, CapacityAndWrap)
{
    CSessionEventQueue q;
    q.Open(nullptr);
    std::vector<SESSION_EVENT2> events(CSessionEventQueue::kCapacity + 600);
    uint32_t n = 0;
    for (uint32_t i = 0; i < CSessionEventQueue::kCapacity; ++i)
        ASSERT_TRUE(q.Push(&events[i], &n));
    EXPECT_EQ(n, 1000u);
    EXPECT_FALSE(q.Push(&events[1000], &n)) << "the 1001st is refused";
    EXPECT_EQ(q.Pop(&n), &events[0]);
    EXPECT_EQ(n, 999u);
    EXPECT_TRUE(q.Push(&events[1000], &n));
    // Drain half and refill across the end of the ring: order is kept.
    for (uint32_t i = 1; i <= 500; ++i)
        ASSERT_EQ(q.Pop(&n), &events[i]);
    for (uint32_t i = 1001; i < 1501; ++i)
        ASSERT_TRUE(q.Push(&events[i], &n));
    for (uint32_t i = 501; i < 1501; ++i)
        ASSERT_EQ(q.Pop(&n), &events[i]) << i;
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(q.Pop(&n), nullptr);
}

// Reliable data goes past the bound and waits behind the ring in order; nothing else
// overtakes it, and the teardown finds it too.
TEST(SessionEventQueue, PastCapacityKeepsOrder)
{
    CSessionEventQueue q;
    q.Open(nullptr);
    const uint32_t cap = CSessionEventQueue::kCapacity;
    std::vector<SESSION_EVENT2> events(cap + 3);
    uint32_t n = 0;
    for (uint32_t i = 0; i < cap; ++i)
        ASSERT_TRUE(q.Push(&events[i], &n));
    EXPECT_FALSE(q.Push(&events[cap], &n)) << "an ordinary push is still refused";
    EXPECT_TRUE(q.Push(&events[cap], &n, true));
    EXPECT_EQ(n, cap + 1);
    EXPECT_TRUE(q.Push(&events[cap + 1], &n, true));
    EXPECT_EQ(q.GetCount(), cap + 2);
    EXPECT_EQ(q.Pop(&n), &events[0]);
    EXPECT_EQ(n, cap + 1);
    EXPECT_FALSE(q.Push(&events[cap + 2], &n)) << "a freed slot does not let it overtake the waiting ones";
    for (uint32_t i = 1; i < cap + 2; ++i)
        ASSERT_EQ(q.Pop(&n), &events[i]) << i;
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(q.Push(&events[cap + 2], &n));
    EXPECT_EQ(n, 1u);

    CSessionEventQueue t;
    t.Open(nullptr);
    for (uint32_t i = 0; i <= cap; ++i)
        ASSERT_TRUE(t.Push(&events[i], &n, true));
    t.Close();
    EXPECT_FALSE(t.Push(&events[0], &n, true)) << "a closed queue takes nothing";
    uint32_t torn = 0;
    while (t.PopForTeardown())
        ++torn;
    EXPECT_EQ(torn, cap + 1);
}

class Owner : public ISessionEventOwner
{
public:
    bool GetSessionUserData(uint64_t*, uint64_t*) override { return false; }
    uint32_t GetSessionSock() override { return 0; }
};

TEST(SessionEventQueue, OpenAndCloseResetOwnerAndPause)
{
    CSessionEventQueue q;
    Owner owner;
    q.Open(&owner);
    EXPECT_EQ(q.GetOwner(), &owner);
    q.SetPaused(true);
    q.Close();
    EXPECT_EQ(q.GetOwner(), nullptr);
    EXPECT_FALSE(q.IsPaused());
    EXPECT_EQ(CSessionEventQueue::kPauseCount, 600u);
    EXPECT_EQ(CSessionEventQueue::kResumeCount, 200u);
}

} // namespace

// Reading follows the queue's count at the moment of the decision. A pause decided on a count
// that the application has since taken away would leave an empty queue paused, with nobody
// left to resume it (an application that waits for the next notification never pops again).
TEST(SessionEventQueueReadPause, FollowsTheCountAtTheMomentOfTheDecision)
{
    using ReadPause = CSessionEventQueue::ReadPause;
    FakeNetwork network;
    CSessionEventQueue q;
    q.Open(nullptr);
    std::vector<SESSION_EVENT2> events(CSessionEventQueue::kPauseCount);
    uint32_t n = 0;
    for (auto& e : events)
        ASSERT_TRUE(q.Push(&e, &n));

    // The application empties the queue between the receive path's push and its decision.
    while (q.Pop(&n))
    {
    }
    EXPECT_EQ(q.UpdateReadPause(&network, 7), ReadPause::kUnchanged);
    EXPECT_FALSE(q.IsPaused());
    EXPECT_TRUE(network.pauses.empty());

    for (auto& e : events)
        ASSERT_TRUE(q.Push(&e, &n));
    EXPECT_EQ(q.UpdateReadPause(nullptr, 7), ReadPause::kUnchanged) << "no network";
    EXPECT_EQ(q.UpdateReadPause(&network, 0), ReadPause::kUnchanged) << "no socket";
    EXPECT_EQ(q.UpdateReadPause(&network, 7), ReadPause::kPaused);
    EXPECT_EQ(q.UpdateReadPause(&network, 7), ReadPause::kUnchanged) << "paused once";
    while (n >= CSessionEventQueue::kResumeCount)
    {
        q.Pop(&n);
        if (n >= CSessionEventQueue::kResumeCount)
        {
            EXPECT_EQ(q.UpdateReadPause(&network, 7), ReadPause::kUnchanged) << n << " still queued";
        }
    }
    EXPECT_EQ(q.UpdateReadPause(&network, 7), ReadPause::kResumed);
    EXPECT_FALSE(q.IsPaused());
    EXPECT_EQ(network.pauses, (std::vector<std::pair<uint32_t, bool>>{{7, true}, {7, false}}));
}
