// The inbox every hand-over between threads is built on: its bound, its order, the merging of
// keyed messages, and the ways a wait ends.
#include "frameclient/Inbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using frameclient::Inbox;
using frameclient::KeyFree;
using frameclient::Merge;
using namespace std::chrono_literals;

// Empties the inbox without blocking: a zero time-out makes Take return false as soon as nothing
// is queued. It suits tests where no other thread is posting.
std::vector<int> TakeEach(Inbox<int>& inbox)
{
    std::vector<int> taken;
    int msg = 0;
    while (inbox.Take(0ms, &msg))
        taken.push_back(msg);
    return taken;
}

TEST(Inbox, ABoundedInboxRefusesThePostBeyondItsBoundAndKeepsTheRest)
{
    Inbox<int> inbox(3);
    EXPECT_TRUE(inbox.Post(1));
    EXPECT_TRUE(inbox.Post(2));
    EXPECT_TRUE(inbox.Post(3));
    EXPECT_FALSE(inbox.Post(4));
    // Post and PostOnce share one bound, so a new key does not get a message into a full inbox.
    EXPECT_FALSE(inbox.PostOnce(9, 4));
    EXPECT_EQ(inbox.Waiting(), 3u);
    EXPECT_EQ(TakeEach(inbox), (std::vector<int>{1, 2, 3}));
    // The refused keyed post left no mark behind.
    EXPECT_TRUE(inbox.PostOnce(9, 5));
    EXPECT_EQ(TakeEach(inbox), (std::vector<int>{5}));
}

TEST(Inbox, PostsOfSeveralThreadsKeepEachThreadsOrder)
{
    Inbox<int> inbox;
    constexpr int kPerThread = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t)
        posters.emplace_back([&inbox, t] {
            // The number carries its sender: message i of thread t is t * 2000 + i. For example
            // 4001 is message 1 of thread 2, and dividing by 2000 gives the thread back.
            for (int i = 0; i < kPerThread; ++i)
                inbox.Post(t * kPerThread + i);
        });
    // The next number due from each thread. Threads may interleave in any way, but a message that
    // overtakes another from the same thread breaks the comparison below.
    std::vector<int> next = {0, kPerThread, 2 * kPerThread};
    int taken = 0;
    while (taken < 3 * kPerThread)
    {
        int msg = 0;
        if (!inbox.Take(1s, &msg))
            continue;
        const int thread = msg / kPerThread;
        ASSERT_EQ(msg, next[thread]);
        ++next[thread];
        ++taken;
    }
    for (std::thread& poster : posters)
        poster.join();
    EXPECT_EQ(inbox.Waiting(), 0u);
}

TEST(Inbox, AKeyWaitsOnceUntilTakenOrReleased)
{
    // One row for each way a key can behave. freeAfterTake tells whether taking the message is
    // enough to let its key be posted again.
    struct Case
    {
        const char* name;
        KeyFree keyFree;
        Merge merge;
        std::vector<int> firstTake; // after posting 1 (key 7), 2, 3 (key 7)
        bool freeAfterTake;
    };
    const Case cases[] = {
        {"free on take, first kept", KeyFree::OnTake, Merge::KeepFirst, {1, 2}, true},
        {"free on take, last kept", KeyFree::OnTake, Merge::KeepLast, {3, 2}, true},
        {"free on release", KeyFree::OnRelease, Merge::KeepFirst, {1, 2}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Inbox<int> inbox(Inbox<int>::kUnbounded, c.keyFree);
        EXPECT_TRUE(inbox.PostOnce(7, 1, c.merge));
        EXPECT_TRUE(inbox.Post(2));
        // A merged post still returns true, since the message was not refused. With KeepLast the 3
        // takes over the place of the 1, which is why it comes out ahead of the 2.
        EXPECT_TRUE(inbox.PostOnce(7, 3, c.merge)); // merged
        EXPECT_EQ(TakeEach(inbox), c.firstTake);
        // With OnTake the key is free again and 4 is queued. With OnRelease the key is still held
        // after the take, so 4 is dropped and the next take finds nothing.
        inbox.PostOnce(7, 4, c.merge);
        EXPECT_EQ(TakeEach(inbox), c.freeAfterTake ? std::vector<int>{4} : std::vector<int>{});
        inbox.Release(7);
        // After the release 5 must get through in every row, including those where the key was
        // already free and the release had nothing to do.
        inbox.PostOnce(7, 5, c.merge);
        EXPECT_EQ(TakeEach(inbox).back(), 5);
    }
}

TEST(Inbox, AWaitEndsAtTheFirstPostOnWakeOrOnClose)
{
    Inbox<std::string> inbox;
    std::string msg;
    EXPECT_FALSE(inbox.Take(0ms, &msg));

    std::thread poster([&inbox] { inbox.Post("late"); });
    // The hour stands for a wait that must be ended by the post. Whether the post lands before or
    // during the wait, the message has to be returned.
    EXPECT_TRUE(inbox.Take(1h, &msg));
    EXPECT_EQ(msg, "late");
    poster.join();

    std::thread waker([&inbox] { inbox.Wake(); });
    EXPECT_FALSE(inbox.Take(1h, &msg));
    waker.join();
    // A wake is used up by the wait it ended, or by a message taken meanwhile.
    inbox.Wake();
    inbox.Post("queued");
    // The queued message wins over the pending wake, so Take returns true here although Wake was
    // called first.
    EXPECT_TRUE(inbox.Take(0ms, &msg));
    EXPECT_FALSE(inbox.Take(1ms, &msg));

    inbox.Post("left");
    // Close hands what was still queued to its caller. It is joined before the next Take, which
    // therefore meets a closed and empty inbox and returns false without waiting out its hour.
    std::thread closer([&inbox] { EXPECT_EQ(inbox.Close(), (std::deque<std::string>{"left"})); });
    closer.join();
    EXPECT_FALSE(inbox.Take(1h, &msg));
    EXPECT_FALSE(inbox.Post("refused"));
    EXPECT_EQ(inbox.Waiting(), 0u);
}

// The owner's wait as the inbox sees it, once the owner has gone to sleep in it.
Inbox<std::string>::OwnerWait SleepOf(Inbox<std::string>& inbox)
{
    // Spins until the owner is seen asleep, so callers must be sure that some thread is about to
    // wait.
    while (inbox.OwnerWaiting() == Inbox<std::string>::OwnerWait::None)
        std::this_thread::yield();
    return inbox.OwnerWaiting();
}

TEST(Inbox, AnUntimedTakeSleepsUntilAPostAWakeOrTheClose)
{
    using OwnerWait = Inbox<std::string>::OwnerWait;
    Inbox<std::string> inbox;
    EXPECT_EQ(inbox.OwnerWaiting(), OwnerWait::None);
    struct Turn
    {
        bool taken;
        std::string msg;
    };
    // The owner takes three times; each wait is seen asleep without a time-out before the test
    // gives it its reason to end.
    std::vector<Turn> turns; // read after the join
    std::atomic<int> done{0};
    std::thread owner([&] {
        for (int i = 0; i < 3; ++i)
        {
            std::string msg;
            const bool taken = inbox.Take(&msg);
            turns.push_back({taken, msg});
            // Counted after the turn is stored, so a count above i means that turn i is complete.
            done.fetch_add(1);
        }
    });
    const std::function<void()> reasons[] = {
        [&] { inbox.Post("work"); },
        [&] { inbox.Wake(); },
        [&] { inbox.Close(); },
    };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(SleepOf(inbox), OwnerWait::Untimed);
        reasons[i]();
        // Without this wait the next round could still see the sleep that has just been ended and
        // give its reason too early.
        while (done.load() <= i)
            std::this_thread::yield();
    }
    owner.join();
    // The join above makes it safe to read turns here without a lock.
    ASSERT_EQ(turns.size(), 3u);
    EXPECT_TRUE(turns[0].taken);
    EXPECT_EQ(turns[0].msg, "work");
    EXPECT_FALSE(turns[1].taken);
    EXPECT_FALSE(turns[2].taken);
    EXPECT_EQ(inbox.OwnerWaiting(), OwnerWait::None);

    // A timed take says so while it waits.
    Inbox<std::string> timed;
    std::thread waiter([&] {
        std::string msg;
        timed.Take(1h, &msg);
    });
    EXPECT_EQ(SleepOf(timed), OwnerWait::Timed);
    timed.Wake();
    waiter.join();
}

TEST(Inbox, TakeAllHandsBackEverythingAndFreesTheKeys)
{
    Inbox<int> inbox;
    inbox.PostOnce(1, 10);
    inbox.Post(20);
    // Both messages come back in posting order, keyed or not. Key 1 can then be posted again
    // without a Release, as after an ordinary take.
    EXPECT_EQ(inbox.TakeAll(), (std::deque<int>{10, 20}));
    EXPECT_TRUE(inbox.PostOnce(1, 11));
    EXPECT_EQ(TakeEach(inbox), (std::vector<int>{11}));
}

} // namespace
