// The message manager: every receiver sees every message in registration order, changes to the
// receiver list during a delivery, the task message, the notification function, and posts from
// other threads.
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/messages/MsgMgr.h"
#include "wbase/WNotify.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

using Log = std::vector<std::pair<char, int32_t>>;

// Checks how the message manager queues, orders and hands out messages, using receivers that
// append their name and the message id to a log. Posting only queues a record, and receivers are
// called when the main loop is pumped, so a test registers, posts, delivers and then compares the
// log. The optional hook runs after the entry is written, which lets a test change the receiver
// list in the middle of a delivery. The manager is handed plain pointers to receivers that live on
// the test's stack.
struct Receiver : MsgHandler
{
    Receiver(char name, Log* log, bool result = true) : name(name), log(log), result(result) {}
    bool handleMsg(HandlerMsg* msg) override
    {
        log->emplace_back(name, msg->id);
        if (onMessage)
            onMessage(msg);
        return result;
    }
    char name;
    Log* log;
    bool result;
    std::function<void(HandlerMsg*)> onMessage;
};

class MsgMgrTest : public ::testing::Test
{
protected:
    // The main loop is shared by the process, so each test claims it for its own thread before it
    // posts or pumps.
    void SetUp() override { DefaultMainLoop().BindToCurrentThread(); }
    void Deliver() { DefaultMainLoop().Pump(); }

    MsgMgr mgr;
    Log log;
};

TEST_F(MsgMgrTest, EveryReceiverSeesEveryMessageInRegistrationOrder)
{
    // b still gets 300 after a returned true, and a still gets 301 after b returned false: the
    // result does not end the round.
    Receiver a('a', &log, true), b('b', &log, false);
    mgr.AddHandler(&a);
    mgr.AddHandler(&b);
    mgr.PostMsg(300, 0, 0, 0);
    mgr.PostMsg(301, 0, 0, 0);
    Deliver();
    EXPECT_EQ(log, (Log{{'a', 300}, {'b', 300}, {'a', 301}, {'b', 301}}));
    // The receivers are destroyed before the fixture's manager, so they leave its list while their
    // addresses are still valid.
    mgr.RemoveHandler(&a);
    mgr.RemoveHandler(&b);
}

TEST_F(MsgMgrTest, TwiceRegisteredSeesTwiceAndOneRemoveTakesBoth)
{
    Receiver a('a', &log);
    mgr.AddHandler(&a);
    mgr.AddHandler(&a);
    mgr.PostMsg(300, 0, 0, 0);
    Deliver();
    EXPECT_EQ(log.size(), 2u);
    // One call takes out both entries: 300 was logged twice and 301 adds nothing, so the size
    // stays at 2.
    mgr.RemoveHandler(&a);
    mgr.PostMsg(301, 0, 0, 0);
    Deliver();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(MsgMgrTest, ReceiverRemovedDuringDeliveryMissesThatMessage)
{
    Receiver a('a', &log), b('b', &log);
    // a was registered first, so it removes b before b's turn for 300 comes.
    a.onMessage = [&](HandlerMsg*) { mgr.RemoveHandler(&b); };
    mgr.AddHandler(&a);
    mgr.AddHandler(&b);
    mgr.PostMsg(300, 0, 0, 0);
    Deliver();
    EXPECT_EQ(log, (Log{{'a', 300}}));
    mgr.RemoveHandler(&a);
}

TEST_F(MsgMgrTest, ReceiverAddedDuringDeliverySeesOnlyLaterMessages)
{
    Receiver a('a', &log), b('b', &log);
    a.onMessage = [&](HandlerMsg* msg) {
        // Without this condition, handling 301 would register b a second time. 301 is already
        // queued when b joins and b still gets it, because the list at delivery counts, not the
        // list at the time of the post.
        if (msg->id == 300)
            mgr.AddHandler(&b);
    };
    mgr.AddHandler(&a);
    mgr.PostMsg(300, 0, 0, 0);
    mgr.PostMsg(301, 0, 0, 0);
    Deliver();
    EXPECT_EQ(log, (Log{{'a', 300}, {'a', 301}, {'b', 301}}));
    mgr.RemoveHandler(&a);
    mgr.RemoveHandler(&b);
}

TEST_F(MsgMgrTest, ReceiverMayRemoveItselfWhileHandling)
{
    Receiver a('a', &log);
    // a leaves while its own handler is running, so 301, which is already queued, finds no
    // receiver.
    a.onMessage = [&](HandlerMsg*) { mgr.RemoveHandler(&a); };
    mgr.AddHandler(&a);
    mgr.PostMsg(300, 0, 0, 0);
    mgr.PostMsg(301, 0, 0, 0);
    Deliver();
    EXPECT_EQ(log, (Log{{'a', 300}}));
}

TEST_F(MsgMgrTest, TaskMessageRunsTheTaskAndReachesNoReceiver)
{
    struct Task : IMsgTask
    {
        int runs = 0;
        void Run(HandlerMsg*) override { ++runs; }
    } task;
    Receiver a('a', &log);
    mgr.AddHandler(&a);
    // The task travels as an address in the first parameter, so the object must live until Deliver
    // has run it.
    mgr.PostMsg(CONF_MSG_RUN_TASK, reinterpret_cast<uintptr_t>(&task), 0, 0);
    mgr.PostMsg(CONF_MSG_RUN_TASK, 0, 0, 0); // empty task: only the record goes back
    Deliver();
    EXPECT_EQ(task.runs, 1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(mgr.Outstanding(), 0u);
    mgr.RemoveHandler(&a);
}

TEST_F(MsgMgrTest, IdZeroIsNotDeliveredAndRecordsComeBack)
{
    Receiver a('a', &log);
    mgr.AddHandler(&a);
    mgr.PostMsg(0, 0, 0, 0);
    for (int i = 0; i < 250; ++i) // more than one block of the pool
        mgr.PostMsg(400, i, 0, 0);
    // The id-0 post takes a record as well: 1 + 250 = 251.
    EXPECT_EQ(mgr.Outstanding(), 251u);
    Deliver();
    EXPECT_EQ(log.size(), 250u);
    EXPECT_EQ(mgr.Outstanding(), 1u); // the undelivered id-0 record stays out of the pool
    mgr.RemoveHandler(&a);
}

TEST_F(MsgMgrTest, WaitingRecordsAreBounded)
{
    // A main thread that falls behind a flood holds at most the bound; later posts are dropped.
    Receiver a('a', &log);
    mgr.AddHandler(&a);
    for (uint32_t i = 0; i < MsgMgr::kMaxOutstanding; ++i)
        ASSERT_TRUE(mgr.PostMsg(600, i, 0, 0));
    EXPECT_FALSE(mgr.PostMsg(600, 0, 0, 0));
    Deliver();
    // The refused post left no trace: the log holds exactly as many entries as the bound.
    EXPECT_EQ(log.size(), MsgMgr::kMaxOutstanding);
    EXPECT_TRUE(mgr.PostMsg(601, 0, 0, 0)); // room again once delivered
    Deliver();
    mgr.RemoveHandler(&a);
}

TEST_F(MsgMgrTest, PostsFromOtherThreadsArriveOnTheMainThreadInEachThreadsOrder)
{
    std::vector<std::pair<uint64_t, uint64_t>> seen;
    Receiver a('a', &log);
    a.onMessage = [&](HandlerMsg* msg) {
        EXPECT_TRUE(DefaultMainLoop().IsMainThread());
        // The handler runs on the test's own thread, so the vector needs no lock.
        seen.emplace_back(msg->wparam, msg->lparam);
    };
    mgr.AddHandler(&a);
    std::vector<std::thread> posters;
    // The thread number is captured by value because the loop variable moves on while earlier
    // threads run.
    for (uint64_t t = 0; t < 4; ++t)
        posters.emplace_back([this, t] {
            for (uint64_t i = 0; i < 500; ++i)
                mgr.PostMsg(500, t, i, 0);
        });
    for (auto& poster : posters)
        poster.join();
    Deliver();
    // 4 threads times 500 posts. The posters ignore the result of PostMsg, so a refused post would
    // show up here as a short count.
    ASSERT_EQ(seen.size(), 2000u);
    std::vector<uint64_t> next(4, 0);
    // Each thread's indexes must count up from 0 without a gap; how the four threads interleave is
    // left open.
    for (const auto& [thread, index] : seen)
        EXPECT_EQ(index, next[thread]++);
    mgr.RemoveHandler(&a);
}

TEST(ConfNotifyTest, NotificationTargetPostsToTheProcessManagerCutTo32Bits)
{
    DefaultMainLoop().BindToCurrentThread();
    Log log;
    Receiver a('a', &log);
    HandlerMsg copy{};
    // Records return to the manager's pool after delivery, so the content is copied out while the
    // handler runs.
    a.onMessage = [&](HandlerMsg* msg) { copy = *msg; };
    MsgMgr::GetInstance()->AddHandler(&a);
    WBASE_NOTIFY notify{};
    MakeConfNotify(&notify, 209, &a);
    // Only the low 32 bits arrive: 0x1'0000'0005 becomes 5 and 0x2'0000'0007 becomes 7.
    ASSERT_TRUE(WBASELIB::DeliverNotify(notify, reinterpret_cast<void*>(uintptr_t{0x1'0000'0005}), 0x2'0000'0007));
    DefaultMainLoop().Pump();
    // The process-wide manager outlives this local receiver, so the pointer must be taken back.
    MsgMgr::GetInstance()->RemoveHandler(&a);
    EXPECT_EQ(copy.id, 209);
    EXPECT_EQ(copy.wparam, 5u);
    EXPECT_EQ(copy.lparam, 7u);
}

} // namespace
