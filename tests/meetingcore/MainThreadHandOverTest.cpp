// The main-thread hand-over: posting order, nested pumping, waiting posts, and the bridge that
// drops what arrives after its receiver detached.
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/messages/MainThreadTasks.h"
#include "meetingcore/confctrl/messages/UIThreadMsgHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Keeps the ids in the order of delivery, so one comparison of the list checks order, count and
// dropped messages together.
struct Recorder : MsgHandler
{
    std::vector<int32_t> ids;
    bool handleMsg(HandlerMsg* msg) override
    {
        ids.push_back(msg->id);
        return true;
    }
};

class HandOverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default loop is shared by all tests of the process. Binding makes the test's thread
        // the main thread, and the pump empties the queue of anything an earlier test left, so the
        // counts and Pending() start from zero.
        DefaultMainLoop().BindToCurrentThread();
        DefaultMainLoop().Pump();
    }
};

TEST_F(HandOverTest, PostsFromOneThreadRunInPostingOrder)
{
    std::vector<int> order;
    std::thread poster([&order] {
        for (int i = 0; i < 200; ++i)
            GetMainThreadDispatcher()->Post([&order, i] { order.push_back(i); });
    });
    // Joined before pumping, so all 200 tasks are queued when the pump starts. The tasks
    // themselves run on this thread, which is why order needs no lock.
    poster.join();
    DefaultMainLoop().Pump();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
}

TEST_F(HandOverTest, NestedPumpKeepsOrderAndRunsEachTaskOnce)
{
    std::vector<int> order;
    PumpedMainLoop& loop = DefaultMainLoop();
    // When the first task starts, the task that pushes 2 is already queued, and the one that
    // pushes 3 goes in behind it. The nested pump runs both before the first task continues with
    // 4. A loop that held its queue lock while running a task could not get through this.
    loop.Post([&] {
        order.push_back(1);
        loop.Post([&] { order.push_back(3); });
        loop.Pump(); // a nested loop, as a modal dialog would run
        order.push_back(4);
    });
    loop.Post([&] { order.push_back(2); });
    EXPECT_EQ(loop.Pump(), 1u); // the outer call ran one; the nested one ran the others
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(HandOverTest, PostAndWaitRunsOnTheMainThreadAndReturnsAfterIt)
{
    PumpedMainLoop& loop = DefaultMainLoop();
    // Not atomic, and needs no lock: the task that writes it runs on this thread, which also reads
    // it.
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        loop.PostAndWait([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
    });
    // The worker is blocked in PostAndWait until this thread runs its task, so the pumping has to
    // come before the join; the other way round both threads would wait for each other.
    ASSERT_TRUE(loop.PumpUntil([&] { return returned.load(); }, 10s));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    bool direct = false;
    loop.PostAndWait([&] { direct = true; }); // on the main thread: at once
    EXPECT_TRUE(direct);
}

TEST_F(HandOverTest, BridgeDeliversInOrderAndDropsIdZero)
{
    Recorder receiver;
    UIThreadMsgHandle* handle = nullptr;
    CreateUIThreadMsgHandler(&handle, &receiver);
    HandlerMsg a{7}, zero{0}, b{9};
    // A null return means the bridge took the record. The three records are locals that outlive
    // the pump below, which delivers them.
    EXPECT_EQ(PostMsgToMainThread(handle, &a), nullptr);
    PostMsgToMainThread(handle, &zero);
    PostMsgToMainThread(handle, &b);
    DefaultMainLoop().Pump();
    EXPECT_EQ(receiver.ids, (std::vector<int32_t>{7, 9}));
    ReleaseUIThreadMsgHandler(&handle);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(HandOverTest, MessageQueuedBeforeReleaseIsNotDelivered)
{
    Recorder receiver;
    UIThreadMsgHandle* handle = nullptr;
    CreateUIThreadMsgHandler(&handle, &receiver);
    // On the heap so that it can be freed while its delivery is still queued. The order is post,
    // release, delete, pump: the queued task has to find out that the receiver is gone without
    // looking at the record.
    auto* msg = new HandlerMsg{5};
    PostMsgToMainThread(handle, msg);
    ReleaseUIThreadMsgHandler(&handle);
    // The record may already be gone with its pool: the delivery must not read it.
    delete msg;
    DefaultMainLoop().Pump();
    EXPECT_TRUE(receiver.ids.empty());
}

TEST_F(HandOverTest, EmptyHandleSendsNothingAndHandsTheRecordBack)
{
    HandlerMsg msg{3};
    // The pointer coming back tells the caller that the record was not taken and is still its own
    // to dispose of.
    EXPECT_EQ(PostMsgToMainThread(nullptr, &msg), &msg);
    EXPECT_EQ(DefaultMainLoop().Pending(), 0u);
}

TEST_F(HandOverTest, InstalledDispatcherReplacesTheDefaultLoop)
{
    // Runs a posted task at once on the calling thread, so the message arrives without any pump.
    // Only Post counts, which shows which of the two ways the bridge uses.
    struct Counting : IMainThreadDispatcher
    {
        int posts = 0;
        void Post(std::function<void()> task) override
        {
            ++posts;
            task();
        }
        void PostAndWait(std::function<void()> task) override { task(); }
        bool IsMainThread() const override { return true; }
    };
    auto counting = std::make_shared<Counting>();
    SetMainThreadDispatcher(counting);
    Recorder receiver;
    UIThreadMsgHandle* handle = nullptr;
    CreateUIThreadMsgHandler(&handle, &receiver);
    HandlerMsg msg{4};
    PostMsgToMainThread(handle, &msg);
    // Takes the local dispatcher out again. The setting is global, and later tests expect their
    // posts in the default loop.
    SetMainThreadDispatcher(nullptr);
    ReleaseUIThreadMsgHandler(&handle);
    EXPECT_EQ(counting->posts, 1);
    EXPECT_EQ(receiver.ids, (std::vector<int32_t>{4}));
}

// Counts through pointers into the test, because the task object is already destroyed when the
// counts are read.
struct CountingTask : CMainThreadTask
{
    CountingTask(uint32_t id, int* runs, int* destroyed) : CMainThreadTask(id), m_runs(runs), m_destroyed(destroyed) {}
    ~CountingTask() override { ++*m_destroyed; }
    void Run() override { ++*m_runs; }
    int* m_runs;
    int* m_destroyed;
};

TEST(MainThreadTasksTest, RunsFoundTasksOnceAndDestroysCancelledOnes)
{
    CMainThreadWndProcess& tasks = CMainThreadWndProcess::GetInstance();
    int runs = 0, destroyed = 0;
    // The second argument decides how the task is found later: true enters it in the index, false
    // leaves it to a scan of the list. Message 101 with the task's id runs it in both cases.
    tasks.AddTask(std::make_unique<CountingTask>(41, &runs, &destroyed), true);
    tasks.AddTask(std::make_unique<CountingTask>(42, &runs, &destroyed), false);
    auto cancelled = std::make_unique<CountingTask>(43, &runs, &destroyed);
    cancelled->Cancel();
    tasks.AddTask(std::move(cancelled), true);

    EXPECT_FALSE(tasks.OnMessage(nullptr, 101, 0));  // task id 0
    EXPECT_FALSE(tasks.OnMessage(nullptr, 100, 41)); // another message
    EXPECT_TRUE(tasks.OnMessage(nullptr, 101, 41));  // through the index
    EXPECT_TRUE(tasks.OnMessage(nullptr, 101, 42));  // by a scan
    EXPECT_FALSE(tasks.OnMessage(nullptr, 101, 41)); // gone after its run
    EXPECT_FALSE(tasks.OnMessage(nullptr, 101, 43)); // cancelled: destroyed, not run
    EXPECT_EQ(runs, 2);
    // Tasks 41 and 42 were destroyed after their run, and 43 without one, which is why there are
    // three destructions for two runs.
    EXPECT_EQ(destroyed, 3);

    // Task 44 has to survive the call with too few elements, so that the three-element call after
    // it can still find and run it. The first element is the message number, the second the task
    // id.
    tasks.AddTask(std::make_unique<CountingTask>(44, &runs, &destroyed), true);
    RunOnUiThreadHelper::runOnUiThread({{101, nullptr}, {44, nullptr}}); // two elements: ignored
    EXPECT_EQ(runs, 2);
    RunOnUiThreadHelper::runOnUiThread({{101, nullptr}, {44, nullptr}, {0, nullptr}});
    EXPECT_EQ(runs, 3);
}

} // namespace
