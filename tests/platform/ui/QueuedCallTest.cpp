// Calls queued to the main thread: from other threads in order, dropped with their receiver,
// and still delivered to a nested event loop that a running call opens.
#include "platform/ui/QueuedCall.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using platform::ui::QueueCall;

// Queues lambdas for a receiver from worker threads and lets the main thread's event loop run
// them. The workers are joined first, and the calls then run when the test spins the loop, through
// the QTRY macros or a nested QEventLoop. As the lambdas run on the receiver's thread, the vectors
// and flags they share need no lock.
TEST(QueueCall, CallsFromOtherThreadsRunOnTheMainThreadInTheOrderOfEachThread)
{
    QObject receiver;
    constexpr int kThreads = 4;
    constexpr int kCalls = 500;
    std::vector<std::vector<int>> seen(kThreads);
    bool offMainThread = false;
    {
        // The jthreads join at the end of this block, so all 4 × 500 calls are queued before the
        // loop is spun.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kCalls; ++i)
                    QueueCall(&receiver, [&, t, i] {
                        offMainThread |= QThread::currentThread() != receiver.thread();
                        seen[t].push_back(i);
                    });
            });
    }
    QTRY_COMPARE_WITH_TIMEOUT(seen[kThreads - 1].size(), size_t{kCalls}, 10000);
    for (int t = 0; t < kThreads; ++t)
    {
        // Each thread is waited for separately, since calls of different threads may interleave in
        // any order.
        QTRY_COMPARE_WITH_TIMEOUT(seen[t].size(), size_t{kCalls}, 10000);
        for (int i = 0; i < kCalls; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
    EXPECT_FALSE(offMainThread);
}

TEST(QueueCall, ACallWhoseReceiverIsGoneIsDropped)
{
    auto gone = std::make_unique<QObject>();
    QObject kept;
    std::vector<int> ran;
    std::thread([&] {
        QueueCall(gone.get(), [&] { ran.push_back(1); });
        // Queued after the dropped call, so its arrival shows that the other was passed over.
        QueueCall(&kept, [&] { ran.push_back(2); });
    }).join();
    gone.reset();
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), size_t{1}, 5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, std::vector<int>{2});
}

TEST(QueueCall, ACallQueuedWhileAnotherRunsReachesTheNestedLoopItOpens)
{
    QObject receiver;
    bool innerRan = false;
    bool innerRanInsideTheLoop = false;
    QueueCall(&receiver, [&] {
        QEventLoop nested;
        std::thread([&] {
            QueueCall(&receiver, [&] {
                innerRan = true;
                nested.quit();
            });
        }).join();
        // Ends the nested loop if the inner call is held back until the outer one returns;
        // innerRan is then still false when it is copied.
        QTimer::singleShot(5000, &nested, &QEventLoop::quit);
        nested.exec();
        innerRanInsideTheLoop = innerRan;
    });
    QTRY_VERIFY_WITH_TIMEOUT(innerRan, 10000);
    EXPECT_TRUE(innerRanInsideTheLoop);
}

} // namespace
