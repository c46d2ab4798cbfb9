/*
 * Drives the Qt main-thread dispatcher from the main thread and from worker threads, with a
 * fixture that installs a new one for each test. Posted tasks wait until the test pumps events, so
 * a test can first check what has not run yet, then pump until a condition holds. The cases cover
 * the order of posts, inline and blocking waits, nested event loops, and what a release does to
 * queued, later and waiting tasks.
 */
#include "bridge/mainthread/QtMainThreadDispatcher.h"

#include "MainThreadEvents.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

class QtHandOver : public ::testing::Test
{
protected:
    void SetUp() override { m_dispatcher = InstallQtMainThreadDispatcher(); }
    // Takes the dispatcher out of the process-wide slot before releasing it, so nothing can fetch
    // a released one from there. Some tests have already released it, so Release has to bear a
    // second call.
    void TearDown() override
    {
        SetMainThreadDispatcher(nullptr);
        m_dispatcher->Release();
        m_dispatcher.reset();
        // Lets a waker released from inside a task be deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<QtMainThreadDispatcher> m_dispatcher;
};

TEST_F(QtHandOver, IsInstalledAsTheProcessDispatcherAndServesThePostsOfTheBridge)
{
    EXPECT_EQ(GetMainThreadDispatcher(), m_dispatcher);
    EXPECT_TRUE(m_dispatcher->IsMainThread());
    // Starts as true, so the check fails unless the worker really stored false.
    bool workerIsMain = true;
    std::thread([&] { workerIsMain = m_dispatcher->IsMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);

    std::vector<int> order;
    m_dispatcher->Post([&] { order.push_back(1); });
    // Goes through the process-wide dispatcher, so 2 lands between 1 and 3 only if both ways of
    // posting share one queue.
    postToMainThread([&] { order.push_back(2); });
    m_dispatcher->Post([&] { order.push_back(3); });
    // A post returns at once, also on the main thread.
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(ProcessMainThreadEventsUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(QtHandOver, PostsOfTwoThreadsRunOnTheMainThreadEachInItsOrder)
{
    constexpr int kPerThread = 300;
    std::vector<std::pair<int, int>> ran; // main thread only
    bool offMain = false;
    auto poster = [&](int source) {
        for (int i = 0; i < kPerThread; ++i)
        {
            // Copies source and i, which are gone by the time the task runs; the test's own locals
            // outlive the pump and can be taken by reference.
            m_dispatcher->Post([&, source, i] {
                offMain |= !m_dispatcher->IsMainThread();
                ran.emplace_back(source, i);
            });
        }
    };
    std::thread first(poster, 0);
    std::thread second(poster, 1);
    first.join();
    second.join();
    // Both posters have finished but the main thread has not pumped yet, so an entry here would
    // mean a task ran on a posting thread.
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(ProcessMainThreadEventsUntil([&] { return ran.size() == 2 * kPerThread; }));
    EXPECT_FALSE(offMain);
    // Holds the next index expected from each thread. The two may interleave freely: (0,0), (1,0),
    // (0,1) passes, while (0,1) before (0,0) fails because next[0] is still 0.
    int next[2] = {0, 0};
    for (const auto& [source, i] : ran)
        EXPECT_EQ(i, next[source]++);
}

TEST_F(QtHandOver, PostAndWaitFromAWorkerReturnsAfterTheTaskRanOnTheMainThread)
{
    int value = 0; // written on the main thread, read by the worker after the wait
    bool ranOnMain = false;
    int seenByWorker = -1;
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        m_dispatcher->PostAndWait([&] {
            ranOnMain = m_dispatcher->IsMainThread();
            value = 42;
        });
        seenByWorker = value;
        workerDone = true;
    });
    // Pumps before joining: the worker is blocked until the main thread runs its task, so a join
    // placed first would never return.
    ASSERT_TRUE(ProcessMainThreadEventsUntil([&] { return workerDone.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(seenByWorker, 42);
}

TEST_F(QtHandOver, PostAndWaitOnTheMainThreadRunsInlineBeforeWhatIsQueued)
{
    std::vector<int> order;
    m_dispatcher->Post([&] { order.push_back(1); });
    // Runs at once although 1 is already queued. If the main thread waited for its own queue here,
    // nothing would be left to run that queue.
    m_dispatcher->PostAndWait([&] { order.push_back(2); });
    EXPECT_EQ(order, (std::vector<int>{2}));
    ASSERT_TRUE(ProcessMainThreadEventsUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST_F(QtHandOver, ATaskPostedByATaskRunsAfterTheOnesAlreadyQueued)
{
    std::vector<int> order;
    m_dispatcher->Post([&] {
        order.push_back(1);
        // Queued while 1 runs, when 2 is already waiting, so it goes behind 2 and does not run
        // nested inside its parent.
        m_dispatcher->Post([&] { order.push_back(3); });
    });
    m_dispatcher->Post([&] { order.push_back(2); });
    ASSERT_TRUE(ProcessMainThreadEventsUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(QtHandOver, ANestedEventLoopInATaskStillRunsTheLaterPosts)
{
    bool inner = false;
    m_dispatcher->Post([&] {
        // The join makes sure the post is queued before the nested loop starts. It arrives while
        // the outer task is still on the stack, so the dispatcher has to wake the loop again even
        // in the middle of a drain.
        std::thread([&] { m_dispatcher->Post([&] { inner = true; }); }).join();
        // A modal loop inside a task: the outer drain is suspended here.
        EXPECT_TRUE(ProcessMainThreadEventsUntil([&] { return inner; }));
    });
    ASSERT_TRUE(ProcessMainThreadEventsUntil([&] { return inner; }));
}

TEST_F(QtHandOver, NothingRunsAfterRelease)
{
    int ran = 0;
    m_dispatcher->Post([&] { ++ran; });
    std::thread([&] { m_dispatcher->Post([&] { ++ran; }); }).join();
    // Drops the two tasks queued above, and the calls that follow are refused; even PostAndWait on
    // the main thread, which otherwise runs inline, leaves the count at 0.
    m_dispatcher->Release();
    m_dispatcher->Post([&] { ++ran; });
    m_dispatcher->PostAndWait([&] { ++ran; });
    // A worker's post-and-wait after release returns without its task.
    std::thread([&] { m_dispatcher->PostAndWait([&] { ++ran; }); }).join();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, 0);
}

TEST_F(QtHandOver, AWorkerWaitingWhenTheDispatcherIsReleasedIsLetGo)
{
    std::atomic<bool> waiting{false};
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        waiting = true;
        m_dispatcher->PostAndWait([&] { ran = true; });
    });
    // Whether the task was queued before the release or refused after it, the worker returns
    // and the task never runs.
    while (!waiting)
        std::this_thread::yield();
    // The main thread has pumped no events since the worker started, so the task cannot have run
    // earlier. The release must come before the join, as it is what frees a worker that is already
    // waiting.
    m_dispatcher->Release();
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST_F(QtHandOver, ATaskMayReleaseTheDispatcher)
{
    std::vector<int> order;
    m_dispatcher->Post([&] {
        order.push_back(1);
        // Releases the dispatcher while it is running this very task. Task 2 is already queued by
        // then and must still be dropped, so order ends as {1}.
        m_dispatcher->Release();
    });
    m_dispatcher->Post([&] { order.push_back(2); });
    ASSERT_TRUE(ProcessMainThreadEventsUntil([&] { return !order.empty(); }));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(order, (std::vector<int>{1}));
}

} // namespace
