// The worker thread: channels, unknown ids, order and completeness under bursts, merged
// session announcements.
#include "multiwhiteboard/session/MsgDispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace multiwhiteboard;

namespace {

// Records what reaches it; can hold the worker inside a call until released.
class Recorder : public ISessionMsgHandler, public IOperateMsgHandler, public IFileMangerMsgHandler
{
public:
    void OnSessionMsg(uint32_t id) override { Record(6001, id); }
    void OnMsg(HandlerMsg* msg) override { Record(static_cast<uint32_t>(msg->id), msg->wparam); }

    void Hold()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_hold = true;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_hold = false;
        }
        m_cv.notify_all();
    }
    // Waits until the worker is inside a call (while held) or count calls arrived.
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_cv.wait_for(guard, std::chrono::seconds(10), [this] { return m_entered; });
    }
    bool WaitCount(size_t count)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_cv.wait_for(guard, std::chrono::seconds(20), [&] { return calls.size() >= count; });
    }
    std::vector<std::pair<uint32_t, uint32_t>> Calls()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return calls;
    }

private:
    void Record(uint32_t channel, uint32_t value)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        calls.emplace_back(channel, value);
        m_entered = true;
        m_cv.notify_all();
        m_cv.wait(guard, [this] { return !m_hold; });
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_hold = false;
    bool m_entered = false;
    std::vector<std::pair<uint32_t, uint32_t>> calls;
};

TEST(DispatcherTest, ChannelsReachTheirHandlersAndUnknownIdsNothing)
{
    Recorder recorder;
    MsgDispatcher dispatcher;
    // An operate message before its handler is set is simply returned: the session
    // announcement behind it shows it was handled.
    dispatcher.SessionChannel()->SetHandler(&recorder);
    dispatcher.Post(WBMSG_DISPATCH_OPERATE, 1, 0, nullptr);
    dispatcher.Post(WBMSG_DISPATCH_SESSION, 0x1004, 1, nullptr);
    ASSERT_TRUE(recorder.WaitCount(1));
    dispatcher.OperateChannel()->SetHandler(&recorder);
    dispatcher.FileManagerChannel()->SetHandler(&recorder);
    dispatcher.OperateChannel()->SetHandler(nullptr); // keeps the handler

    dispatcher.Post(6005, 9, 9, nullptr);
    dispatcher.Post(6000, 9, 9, nullptr);
    // Producers report through the notify record: event code first, id second.
    WBASE_NOTIFY notify{};
    dispatcher.SessionChannel()->GetNotify(&notify);
    EXPECT_EQ(notify.nMsgID, WBMSG_DISPATCH_SESSION);
    EXPECT_TRUE(WBASELIB::DeliverNotify(notify, reinterpret_cast<void*>(uintptr_t{0x1004}), 42));
    dispatcher.FileManagerChannel()->GetNotify(&notify);
    EXPECT_TRUE(WBASELIB::DeliverNotify(notify, reinterpret_cast<void*>(uintptr_t{3}), 7));
    dispatcher.Post(WBMSG_DISPATCH_OPERATE, 2, 0, nullptr);

    ASSERT_TRUE(recorder.WaitCount(4));
    dispatcher.Stop();
    const std::vector<std::pair<uint32_t, uint32_t>> expected{{6001, 1}, {6001, 42}, {6002, 3}, {6004, 2}};
    EXPECT_EQ(recorder.Calls(), expected);
}

TEST(DispatcherTest, BurstBeyondTheQueueIsHandledCompletelyInOrder)
{
    Recorder recorder;
    MsgDispatcher dispatcher;
    dispatcher.OperateChannel()->SetHandler(&recorder);
    recorder.Hold();
    dispatcher.Post(WBMSG_DISPATCH_OPERATE, 0, 0, nullptr);
    ASSERT_TRUE(recorder.WaitEntered());
    constexpr uint32_t kCount = 10000;
    for (uint32_t i = 1; i < kCount; ++i)
        dispatcher.Post(WBMSG_DISPATCH_OPERATE, i, 0, nullptr);
    EXPECT_EQ(dispatcher.Waiting(), kCount - 1);
    recorder.Release();
    ASSERT_TRUE(recorder.WaitCount(kCount));
    const auto calls = recorder.Calls();
    ASSERT_EQ(calls.size(), kCount);
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(calls[i].second, i) << "at " << i;
}

TEST(DispatcherTest, SessionAnnouncementsMergeWhileOneWaitsNotWhileDraining)
{
    Recorder recorder;
    MsgDispatcher dispatcher;
    dispatcher.SessionChannel()->SetHandler(&recorder);
    dispatcher.OperateChannel()->SetHandler(&recorder);
    recorder.Hold();
    dispatcher.Post(WBMSG_DISPATCH_OPERATE, 0, 0, nullptr);
    ASSERT_TRUE(recorder.WaitEntered());
    // Waiting: three announcements of session 5 are one; session 6 is its own.
    dispatcher.Post(WBMSG_DISPATCH_SESSION, 0x1004, 5, nullptr);
    dispatcher.Post(WBMSG_DISPATCH_SESSION, 0x1004, 6, nullptr);
    dispatcher.Post(WBMSG_DISPATCH_SESSION, 0x1004, 5, nullptr);
    dispatcher.Post(WBMSG_DISPATCH_SESSION, 0x1004, 5, nullptr);
    EXPECT_EQ(dispatcher.Waiting(), 2u);
    recorder.Release();
    ASSERT_TRUE(recorder.WaitCount(3));

    // While session 5 is being drained a new announcement is queued, not merged away.
    recorder.Hold();
    dispatcher.Post(WBMSG_DISPATCH_SESSION, 0x1004, 5, nullptr);
    ASSERT_TRUE(recorder.WaitCount(4));
    dispatcher.Post(WBMSG_DISPATCH_SESSION, 0x1004, 5, nullptr);
    EXPECT_EQ(dispatcher.Waiting(), 1u);
    recorder.Release();
    ASSERT_TRUE(recorder.WaitCount(5));
    const std::vector<std::pair<uint32_t, uint32_t>> expected{{6004, 0}, {6001, 5}, {6001, 6}, {6001, 5}, {6001, 5}};
    EXPECT_EQ(recorder.Calls(), expected);
}

TEST(DispatcherTest, StopDiscardsWhatWaitsAndIsIdempotent)
{
    Recorder recorder;
    MsgDispatcher dispatcher;
    dispatcher.OperateChannel()->SetHandler(&recorder);
    dispatcher.Stop();
    dispatcher.Post(WBMSG_DISPATCH_OPERATE, 1, 0, nullptr);
    EXPECT_EQ(dispatcher.Waiting(), 0u);
    dispatcher.Stop();
    EXPECT_TRUE(recorder.Calls().empty());
}

// With nothing queued the worker sleeps: its loop does not turn until a message comes, which is
// then handled at once, in one turn.
TEST(DispatcherTest, AnIdleWorkerSleepsUntilAMessageComes)
{
    Recorder recorder;
    MsgDispatcher dispatcher;
    dispatcher.OperateChannel()->SetHandler(&recorder);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(dispatcher.Turns(), 0u) << "the worker woke with nothing queued";
    dispatcher.Post(WBMSG_DISPATCH_OPERATE, 7, 0, nullptr);
    ASSERT_TRUE(recorder.WaitCount(1));
    EXPECT_EQ(dispatcher.Turns(), 1u);
    dispatcher.Stop();
    EXPECT_EQ(recorder.Calls(), (std::vector<std::pair<uint32_t, uint32_t>>{{6004, 7}}));
}

} // namespace
