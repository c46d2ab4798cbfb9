// The notification centre: order of observers, the object filter, removal during a delivery and
// posts from other threads arriving on the main thread in order.
#include "platform/ui/NotificationCenter.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using platform::ui::Notification;
using platform::ui::NotificationCenter;
using platform::ui::Observation;

// Registers lambdas for named notifications, posts, and compares what they recorded. A post from
// the test's own thread has run its observers by the time it returns, so the result is checked at
// once; a post from another thread waits until the main thread's event loop runs. The Observation
// that Observe returns holds the registration, and Reset ends it.
TEST(NotificationCenter, DeliversToObserversInTheOrderTheyWereAdded)
{
    NotificationCenter center;
    std::vector<std::string> seen;
    int poster = 0;
    int other = 0;
    Observation a = center.Observe("Changed", nullptr, [&](const Notification& n) {
        seen.push_back("a:" + n.userInfo.value("k").toString().toStdString());
    });
    // A null object, as for a and d, hears every poster; this one hears only the address given.
    Observation b = center.Observe("Changed", &poster, [&](const Notification&) { seen.push_back("b"); });
    Observation c = center.Observe("Other", nullptr, [&](const Notification&) { seen.push_back("c"); });
    Observation d = center.Observe("Changed", nullptr, [&](const Notification& n) {
        EXPECT_EQ(n.object, &poster);
        seen.push_back("d");
    });

    center.Post("Changed", &poster, {{"k", "1"}});
    EXPECT_EQ(seen, (std::vector<std::string>{"a:1", "b", "d"}));

    // An observer of one poster does not hear another.
    seen.clear();
    // The lambda of d expects the first poster as its sender and would fail on the next post.
    d.Reset();
    center.Post("Changed", &other, {{"k", "2"}});
    EXPECT_EQ(seen, (std::vector<std::string>{"a:2"}));
}

TEST(NotificationCenter, AnObserverRemovedDuringADeliveryIsNotCalledAgain)
{
    NotificationCenter center;
    std::vector<std::string> seen;
    // Declared ahead of the first observer, whose lambda captures it by reference, and filled in
    // below, before anything is posted.
    Observation second;
    Observation first = center.Observe("N", nullptr, [&](const Notification&) {
        seen.push_back("first");
        second.Reset();
        // An observer may end its own registration from inside its own call. The first post thus
        // reaches first and third, the second post only third.
        first.Reset();
    });
    second = center.Observe("N", nullptr, [&](const Notification&) { seen.push_back("second"); });
    Observation third = center.Observe("N", nullptr, [&](const Notification&) { seen.push_back("third"); });

    center.Post("N");
    center.Post("N");
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "third", "third"}));
}

TEST(NotificationCenter, AnObservationMayOutliveItsCentre)
{
    Observation observation;
    {
        NotificationCenter center;
        observation = center.Observe("N", nullptr, [](const Notification&) {});
        EXPECT_TRUE(observation.Active());
    }
    // The centre was destroyed at the end of the block, so this has to work without it.
    observation.Reset();
    EXPECT_FALSE(observation.Active());
}

TEST(NotificationCenter, PostsOfOtherThreadsArriveOnTheMainThreadInOrder)
{
    NotificationCenter center;
    std::vector<int> values;
    bool offMainThread = false;
    Observation observation = center.Observe("Tick", nullptr, [&](const Notification& n) {
        offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        values.push_back(n.userInfo.value("i").toInt());
    });

    std::thread poster([&] {
        for (int i = 0; i < 50; ++i)
            center.Post("Tick", nullptr, {{"i", i}});
    });
    // Joined before the event loop is spun, so all 50 posts are waiting and the check for an empty
    // list is no race.
    poster.join();
    // Nothing runs on the poster's thread.
    EXPECT_TRUE(values.empty());
    // Waiting here runs the event loop, which is what delivers the queued posts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return values.size() >= 50; }, 10000));
    EXPECT_FALSE(offMainThread);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(values[i], i);
}

} // namespace
