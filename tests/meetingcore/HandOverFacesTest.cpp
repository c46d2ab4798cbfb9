// Every hand-over between threads is a face over one inbox; each keeps its own bound, its
// order and its merging of a session's notices. One table over all of them.
#include "filemp/FileTransferInbox.h"
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/messages/MsgMgr.h"
#include "filemanager/FileMgrWorker.h"
#include "multiwhiteboard/session/MsgDispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Plain messages carry their number; a session's notice is 1000 + the session id.
constexpr uint32_t kSessionBase = 1000;

// One hand-over as the table drives it. The owner is held until Deliver: nothing is handled
// while the test posts.
class Face
{
public:
    virtual ~Face() = default;
    // False when refused.
    virtual bool Post(uint32_t number) = 0;
    virtual void PostSession(uint16_t session) = 0;
    // Lets the owner run until `count` messages reached it (or a generous limit passed), and
    // returns them in the order they arrived.
    virtual std::vector<uint32_t> Deliver(size_t count) = 0;
};

// Faces whose owner is the main thread: delivered by pumping the default loop.
class MainThreadFace : public Face
{
public:
    MainThreadFace()
    {
        DefaultMainLoop().BindToCurrentThread();
        DefaultMainLoop().Pump();
    }
    std::vector<uint32_t> Deliver(size_t count) override
    {
        DefaultMainLoop().PumpUntil([&] { return m_got.size() >= count; }, 60s);
        return m_got;
    }

protected:
    std::vector<uint32_t> m_got;
};

class PumpedLoopFace : public MainThreadFace
{
public:
    bool Post(uint32_t number) override
    {
        GetMainThreadDispatcher()->Post([this, number] { m_got.push_back(number); });
        return true;
    }
    void PostSession(uint16_t session) override { Post(kSessionBase + session); }
};

class MsgMgrFace : public MainThreadFace, public MsgHandler
{
public:
    static constexpr int32_t kId = 4242;
    MsgMgrFace() { MsgMgr::GetInstance()->AddHandler(this); }
    ~MsgMgrFace() override
    {
        DefaultMainLoop().Pump();
        MsgMgr::GetInstance()->RemoveHandler(this);
    }
    bool Post(uint32_t number) override { return MsgMgr::GetInstance()->PostMsg(kId, number, 0, 0); }
    void PostSession(uint16_t session) override { Post(kSessionBase + session); }
    bool handleMsg(HandlerMsg* msg) override
    {
        if (msg->id == kId)
            m_got.push_back(static_cast<uint32_t>(msg->wparam));
        return true;
    }
};

class FileMgrWorkerFace : public MainThreadFace
{
public:
    FileMgrWorkerFace()
        : m_worker([this](const FileMgrMsg& msg) {
              m_got.push_back(msg.id == FILEMGR_MSG_SESSION ? kSessionBase + msg.param2 : msg.param1);
          })
    {
        m_worker.Start();
    }
    bool Post(uint32_t number) override { return m_worker.Post(FileMgrMsg{FILEMGR_MSG_FILEMP, number, 0}); }
    void PostSession(uint16_t session) override { m_worker.Post(FileMgrMsg{FILEMGR_MSG_SESSION, 0, session}); }

private:
    FileMgrWorker m_worker;
};

// Its own thread is the owner: the first message's handler holds it until Deliver.
class WhiteboardFace : public Face,
                       public multiwhiteboard::IOperateMsgHandler,
                       public multiwhiteboard::ISessionMsgHandler
{
public:
    WhiteboardFace()
    {
        m_dispatcher.OperateChannel()->SetHandler(this);
        m_dispatcher.SessionChannel()->SetHandler(this);
    }
    ~WhiteboardFace() override
    {
        Open();
        m_dispatcher.Stop();
    }
    bool Post(uint32_t number) override
    {
        return m_dispatcher.Post(multiwhiteboard::WBMSG_DISPATCH_OPERATE, number, 0, nullptr);
    }
    void PostSession(uint16_t session) override
    {
        m_dispatcher.Post(multiwhiteboard::WBMSG_DISPATCH_SESSION, 0, session, nullptr);
    }
    std::vector<uint32_t> Deliver(size_t count) override
    {
        Open();
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 60s, [&] { return m_got.size() >= count; });
        return m_got;
    }
    void OnMsg(multiwhiteboard::HandlerMsg* msg) override { Got(msg->wparam); }
    void OnSessionMsg(uint32_t session) override { Got(kSessionBase + session); }

private:
    void Got(uint32_t number)
    {
        std::unique_lock lock(m_mutex);
        m_got.push_back(number);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    std::vector<uint32_t> m_got;
    multiwhiteboard::MsgDispatcher m_dispatcher;
};

// Taken in batches by the transfer thread: tasks and sessions each in arrival order.
class FileTransferFace : public Face
{
public:
    bool Post(uint32_t number) override
    {
        m_inbox.PostTask(false, static_cast<int32_t>(number));
        return true;
    }
    void PostSession(uint16_t session) override { m_inbox.PostSession(session); }
    std::vector<uint32_t> Deliver(size_t count) override
    {
        std::vector<uint32_t> got;
        while (got.size() < count)
        {
            const FILEMP_INBOX_BATCH batch = m_inbox.Wait(0ms);
            if (batch.Empty())
                break;
            for (const FILEMP_TASK_REPORT& task : batch.tasks)
                got.push_back(static_cast<uint32_t>(task.nIndex));
            for (uint16_t session : batch.sessions)
                got.push_back(kSessionBase + session);
        }
        return got;
    }

private:
    CFileTransferInbox m_inbox;
};

struct FaceCase
{
    const char* name;
    std::function<std::unique_ptr<Face>()> make;
    uint32_t bound; // 0: never refuses
    bool mergesSessions;
    bool ordersAcrossKinds; // else in arrival order per kind (plain, sessions)
};

template <typename T>
std::function<std::unique_ptr<Face>()> Make()
{
    return [] { return std::make_unique<T>(); };
}

const FaceCase kFaces[] = {
    {"main-thread loop", Make<PumpedLoopFace>(), 0, false, true},
    {"message manager", Make<MsgMgrFace>(), MsgMgr::kMaxOutstanding, false, true},
    {"file manager worker", Make<FileMgrWorkerFace>(), 0, true, true},
    {"whiteboard dispatcher", Make<WhiteboardFace>(), 0, true, true},
    {"file transfer inbox", Make<FileTransferFace>(), 0, true, false},
};

std::vector<uint32_t> Plain(const std::vector<uint32_t>& got)
{
    std::vector<uint32_t> out;
    for (uint32_t n : got)
        if (n < kSessionBase)
            out.push_back(n);
    return out;
}

TEST(HandOverFaces, EachKeepsItsOrderAndMergesASessionsWaitingNotice)
{
    for (const FaceCase& c : kFaces)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Face> face = c.make();
        ASSERT_TRUE(face->Post(1));
        face->PostSession(7);
        face->Post(2);
        face->PostSession(7);
        face->PostSession(9);
        face->Post(3);

        const uint32_t a = kSessionBase + 7, b = kSessionBase + 9;
        std::vector<uint32_t> expected = c.mergesSessions ? std::vector<uint32_t>{1, a, 2, b, 3}
                                                          : std::vector<uint32_t>{1, a, 2, a, b, 3};
        std::vector<uint32_t> got = face->Deliver(expected.size());
        if (!c.ordersAcrossKinds)
        {
            std::stable_partition(expected.begin(), expected.end(), [](uint32_t n) { return n < kSessionBase; });
            ASSERT_EQ(Plain(got).size(), 3u);
        }
        EXPECT_EQ(got, expected);
    }
}

TEST(HandOverFaces, EachKeepsItsBound)
{
    for (const FaceCase& c : kFaces)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Face> face = c.make();
        // Unbounded faces hold more than any fixed queue of the base library would.
        const uint32_t posts = c.bound ? c.bound : 20000;
        for (uint32_t i = 0; i < posts; ++i)
            ASSERT_TRUE(face->Post(i % kSessionBase)) << i;
        EXPECT_EQ(face->Post(0), c.bound == 0);

        const std::vector<uint32_t> got = face->Deliver(posts + (c.bound == 0 ? 1 : 0));
        ASSERT_EQ(got.size(), posts + (c.bound == 0 ? 1u : 0u));
        for (uint32_t i = 0; i < posts; ++i)
            ASSERT_EQ(got[i], i % kSessionBase) << i;
    }
}

// With no transfer the file manager's thread sleeps until a notice comes: it does not wake on
// a period to look for one.
TEST(HandOverFaces, AnIdleFileManagerWorkerSleepsUntilWork)
{
    DefaultMainLoop().BindToCurrentThread();
    std::vector<uint32_t> got;
    FileMgrWorker worker([&](const FileMgrMsg& msg) { got.push_back(msg.param1); });
    worker.Start();
    // Once asleep, the wait it sleeps in is the one without a time-out.
    const auto sleepsUntilWork = [&] {
        while (!worker.IsAsleep())
            std::this_thread::yield();
        return worker.SleepsUntilWork();
    };
    EXPECT_TRUE(sleepsUntilWork());
    ASSERT_TRUE(worker.Post(FileMgrMsg{FILEMGR_MSG_FILEMP, 5, 0}));
    DefaultMainLoop().PumpUntil([&] { return !got.empty(); }, 60s);
    EXPECT_EQ(got, std::vector<uint32_t>{5});
    EXPECT_TRUE(sleepsUntilWork());
    worker.Stop();
    EXPECT_FALSE(worker.IsAsleep());
}

} // namespace
