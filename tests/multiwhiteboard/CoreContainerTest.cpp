// The core container without a network: queued operations, opens prepared on the caller's
// thread, the access mode holding at once, room boards taking it, clears racing opens, the
// bounds on boards and on room objects, and teardown with work still queued.
#include "AllocatorFramework.h"
#include "FakeWBSession.h"
#include "MockFileManager.h"
#include "WBLogCapture.h"
#include "WBStandIns.h"

#include "multiwhiteboard/session/MsgDispatcher.h"
#include "multiwhiteboard/container/MultiWBContainer.h"
#include "multiwhiteboard/container/WBContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwchar>
#include <functional>
#include <future>
#include <thread>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

// A session manager that opens sessions and never reports anything about them.
class QuietSession : public FakeWBSession
{
public:
    uint16_t CreateSession(const char*, int32_t, uint16_t, const WBASE_NOTIFY*) override { return 21; }
};

// Runs a function on the core's worker, after everything queued before it.
class WorkerRunner : public ILocalConvertMsgHander
{
public:
    void OnMsg(HandlerMsg* msg) override { (*static_cast<std::function<void()>*>(msg->payload))(); }

    static void Run(MultiWBContainer& core, std::function<void()> fn)
    {
        static WorkerRunner runner;
        std::promise<void> done;
        std::function<void()> call = [&] {
            fn();
            done.set_value();
        };
        core.GetDispatcher()->LocalConvertChannel()->SetHandler(&runner);
        core.GetDispatcher()->Post(WBMSG_DISPATCH_LOCALCONVERT, 0, 0, &call);
        done.get_future().wait();
    }
    // Posts without waiting; the function must outlive its run.
    static void Post(MultiWBContainer& core, std::function<void()>* fn)
    {
        static WorkerRunner runner;
        core.GetDispatcher()->LocalConvertChannel()->SetHandler(&runner);
        core.GetDispatcher()->Post(WBMSG_DISPATCH_LOCALCONVERT, 0, 0, fn);
    }
};

// Holds the worker until released, so the caller's steps run while the queue waits. Made once
// the worker is held; gone only once the worker has let go.
class WorkerHold
{
public:
    explicit WorkerHold(MultiWBContainer& core)
    {
        m_fn = [this] {
            m_started.set_value();
            m_release.get_future().wait();
            m_finished.set_value();
        };
        WorkerRunner::Post(core, &m_fn);
        m_started.get_future().wait();
    }
    ~WorkerHold()
    {
        Release();
        m_finished.get_future().wait();
    }
    void Release()
    {
        if (!m_released.exchange(true))
            m_release.set_value();
    }

private:
    std::promise<void> m_started;
    std::promise<void> m_release;
    std::promise<void> m_finished;
    std::atomic<bool> m_released{false};
    std::function<void()> m_fn;
};

class CoreContainerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(core.Init(&framework, nullptr, &session, &fileManager)); }
    void TearDown() override { core.Destroy(); }

    bool CreateNetworked() { return core.Create(2, GUID{1, 2, 3, {4}}, 501, 77, 7, "TCP:127.0.0.1:1;", &notify); }
    bool CreateLocal() { return core.Create(1, GUID{}, 501, 0, 0, "", &notify); }
    void Sync()
    {
        WorkerRunner::Run(core, [] {});
    }
    static WFILELISTITEM RoomDocument(uint32_t tag)
    {
        WFILELISTITEM item{};
        item.guidFile = GUID{tag, 9, 9, {9}};
        item.wSubFileCount = 3;
        item.wWidth = 800;
        item.wHeight = 600;
        std::wcsncpy(item.szFileName, L"slides.pdf", 16);
        return item;
    }

    AllocatorFramework framework;
    QuietSession session;
    MockFileManager fileManager;
    RecordingNotify notify;
    RecordingFileManager files; // outlives the boards that use it
    MultiWBContainer core;
};

} // namespace

TEST_F(CoreContainerTest, LocalBoardsOpenThroughTheWorkerAndCloseSilently)
{
    ASSERT_TRUE(CreateLocal());
    const uint32_t blank = core.Open2("/tmp/notes.txt", nullptr, 0);
    const int32_t size[2] = {640, 480};
    const uint32_t picture = core.Open2("/tmp/photo.png", size, 1000);
    const uint32_t noSize = core.Open2("/tmp/photo2.png", nullptr, 1000);
    ASSERT_NE(blank, 0u);
    ASSERT_NE(picture, 0u);
    ASSERT_NE(noSize, 0u);
    Sync();
    EXPECT_EQ(core.GetCount(), 3u);
    for (uint32_t id : {blank, picture, noSize})
    {
        EXPECT_NE(std::find(notify.calls.begin(), notify.calls.end(), Line("OnInitWB %u", id)), notify.calls.end());
        EXPECT_NE(std::find(notify.calls.begin(), notify.calls.end(), Line("OnWBReady %u", id)), notify.calls.end());
    }
    Sync();
    WorkerRunner::Run(core, [&] {
        // A text file and a picture without its size both become blank 800 x 1024 boards.
        for (uint32_t id : {blank, noSize})
        {
            const WBData* data = core.FindWBContainer(id)->GetWBData();
            EXPECT_EQ(data->m_document.m_page_count, 1);
            EXPECT_EQ(data->m_document.m_page_size, (WBSize{800, 1024}));
        }
        EXPECT_EQ(core.FindWBContainer(picture)->GetWBData()->m_document.m_page_size, (WBSize{640, 480}));
    });

    const size_t heard = notify.calls.size();
    core.Close(0x7777); // no such board
    core.Close(blank);
    Sync();
    EXPECT_EQ(core.GetCount(), 2u);
    core.CloseAll();
    Sync();
    EXPECT_EQ(core.GetCount(), 0u);
    EXPECT_EQ(notify.calls.size(), heard) << "local closes are not reported";
}

TEST_F(CoreContainerTest, NetworkedOpenHoldsTheAccessModeAsSoonAsItIsSet)
{
    WBLogCapture log;
    ASSERT_TRUE(CreateNetworked());
    EXPECT_EQ(core.Open2("/tmp/a.txt", nullptr, 0), 0u);
    EXPECT_EQ(log.Count("MultiWBContainer::Open2 Fail, !(m_access_mode & WB_ACCESS_DOC )."), 1u);
    for (int i = 0; i < 1000; ++i)
    {
        core.SetAccessMode(0);
        core.SetAccessMode(0xFFFF);
        const uint32_t id = core.Open2("/tmp/a.txt", nullptr, 0);
        ASSERT_NE(id, 0u) << "round " << i;
        core.Close(id);
        Sync(); // closed boards would otherwise pile up to the bound
    }
    Sync();
    EXPECT_EQ(core.GetCount(), 0u);
}

TEST_F(CoreContainerTest, RoomBoardsTakeTheAccessModeOfTheContainer)
{
    ASSERT_TRUE(CreateNetworked());
    core.SetAccessMode(0);
    WorkerRunner::Run(core, [&] {
        WBContainer* board = core.AllocWBContainer(4242);
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->GetAccessMode(), 0u) << "a watcher's room board must not announce";
        EXPECT_EQ(core.AllocWBContainer(4242), board) << "an id already held answers its board";
    });
    core.SetAccessMode(0xFFFF);
    WorkerRunner::Run(core, [&] { EXPECT_EQ(core.FindWBContainer(4242)->GetAccessMode(), 0xFFFFu); });
}

TEST_F(CoreContainerTest, SameDocumentIsRefusedWhileTheFirstStillAwaitsTheWorker)
{
    WBLogCapture log;
    core.SetFileManagerForTesting(&files);
    ASSERT_TRUE(CreateLocal());
    const WFILELISTITEM item = RoomDocument(1);
    {
        WorkerHold hold(core);
        const uint32_t first = core.Open(&item);
        ASSERT_NE(first, 0u);
        EXPECT_EQ(core.Open(&item), 0u);
        EXPECT_EQ(log.Count("MultiWBContainer::Open Fail, IsHaveSameWB."), 1u);
        // A clear queued behind the open cannot reach the board before the worker enters it.
        core.CloseAll();
    }
    Sync();
    EXPECT_EQ(core.GetCount(), 0u);
    // Once closed, the document opens again.
    EXPECT_NE(core.Open(&item), 0u);
    Sync();
    EXPECT_EQ(core.GetCount(), 1u);
    EXPECT_EQ(core.Open(&item), 0u) << "the open board holds the document";
}

TEST_F(CoreContainerTest, FailedOpenDestroysTheBoardNobodySaw)
{
    files.accept = false;
    core.SetFileManagerForTesting(&files);
    ASSERT_TRUE(CreateLocal());
    const WFILELISTITEM item = RoomDocument(2);
    EXPECT_EQ(core.Open(&item), 0u);
    Sync();
    EXPECT_EQ(core.GetCount(), 0u);
    EXPECT_TRUE(notify.calls.empty());
    files.accept = true;
    EXPECT_NE(core.Open(&item), 0u) << "the refused open left nothing that holds the document";
}

TEST_F(CoreContainerTest, ClearsAndRoomClearsRacingOpens)
{
    ASSERT_TRUE(CreateNetworked());
    core.SetAccessMode(0xFFFF);
    std::atomic<bool> stop{false};
    std::function<void()> roomClear = [&] { core.OnClearDoc(); };
    std::thread room([&] {
        while (!stop.load())
        {
            WorkerRunner::Post(core, &roomClear);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    for (int i = 0; i < 500; ++i)
    {
        EXPECT_NE(core.Open2("/tmp/race.txt", nullptr, 0), 0u);
        if (i % 3 == 0)
            core.CloseAll();
        if (i % 50 == 0)
            Sync(); // keeps the boards waiting for the worker under the bound
    }
    stop = true;
    room.join();
    core.CloseAll();
    Sync();
    EXPECT_EQ(core.GetCount(), 0u);
}

TEST_F(CoreContainerTest, BoardsAreBounded)
{
    WBLogCapture log;
    ASSERT_TRUE(CreateLocal());
    WorkerHold hold(core); // every board waits to be entered: the bound counts those too
    for (size_t i = 0; i < MultiWBContainer::kMaxBoards; ++i)
        ASSERT_NE(core.Open2("/tmp/b.txt", nullptr, 0), 0u);
    EXPECT_EQ(core.Open2("/tmp/b.txt", nullptr, 0), 0u);
    EXPECT_EQ(log.Count("MultiWBContainer::Open2 Fail, NULL == pWBContainer."), 1u);
    hold.Release();
    WorkerRunner::Run(core, [&] { EXPECT_EQ(core.AllocWBContainer(999999), nullptr) << "the room is bounded too"; });
    EXPECT_EQ(core.GetCount(), MultiWBContainer::kMaxBoards);
}

TEST(WBContainerBounds, RoomObjectsOnOnePageAreBounded)
{
    RecordingFileManager files;
    QuietNotify quiet;
    WBContainer board(5);
    ASSERT_TRUE(board.Init(nullptr, nullptr, &files, &quiet));
    ASSERT_TRUE(board.OnLocalOpenWithName("bounded"));
    for (size_t i = 0; i <= WBContainer::kMaxNetObjectsPerPage; ++i)
    {
        auto* obj = CreateWBGraphicsObj(WBGT_RECT);
        obj->m_id = static_cast<uint32_t>(i + 1);
        board.OnNetAddObject(1, obj);
    }
    EXPECT_EQ(board.GetWBData()->m_document.m_page_vector[0]->m_graphicsobj_list.size(),
              WBContainer::kMaxNetObjectsPerPage);
    board.Release();
}

TEST_F(CoreContainerTest, DestroyWithWorkQueuedFreesItAndCreateStartsAfresh)
{
    ASSERT_TRUE(CreateLocal());
    {
        WorkerHold hold(core);
        EXPECT_NE(core.Open2("/tmp/q.txt", nullptr, 0), 0u);
        core.AddObject(1, 1, CreateWBGraphicsObj(WBGT_RECT));
        core.ModifyObject(1, 1, CreateWBGraphicsObj(WBGT_RECT));
        core.SetWBFolder("/tmp/wb/");
        core.SetScroll(1, WBPoint{1, 2});
        // Let go only once the teardown has begun, so the queue is taken while it still holds
        // the work: the payloads and the board being opened must be freed, not leaked.
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            hold.Release();
        });
        core.Destroy();
        releaser.join();
    }
    EXPECT_EQ(core.GetCount(), 0u);
    ASSERT_TRUE(CreateLocal());
    EXPECT_NE(core.Open2("/tmp/again.txt", nullptr, 0), 0u);
    Sync();
    EXPECT_EQ(core.GetCount(), 1u);
}
