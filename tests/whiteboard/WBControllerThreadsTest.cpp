// The whiteboard controller under a storm of core events from the core's own thread while the
// main thread makes and closes tabs and then stops taking work until the storm is over: no
// event of an open board is lost, and the core's thread never waits for the main thread.
#include "WBControllerFixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace {

using namespace wbtest;

TEST_F(ControllerTest, TenThousandCoreEventsWhileTheMainThreadOpensClosesAndStalls)
{
    constexpr int kEvents = 10000;
    constexpr int kLateBoardAt = 3000;
    Init(1);
    Init(2);
    Init(3);
    const std::unique_ptr<mw::WBData> lateBoard = State("late");

    std::atomic<int> sent{0};
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    QList<quint32> sentTo[5];
    std::thread coreThread([&] {
        for (int i = 0; i < kEvents; ++i)
        {
            if (i == kLateBoardAt)
                core.notify->OnInitWB(4, lateBoard.get());
            const uint32_t board = i < kLateBoardAt ? 1 + i % 3 : 1 + i % 4;
            mw::WBRectGraphics rect;
            rect.m_id = static_cast<uint32_t>(i + 1);
            rect.m_point = {{i % 600, 10}, {i % 600 + 20, 30}};
            core.notify->OnAddWBObject(board, 1, &rect);
            sentTo[board].append(rect.m_id);
            sent.store(i + 1);
        }
        const std::lock_guard hold(doneLock);
        done = true;
        doneSignal.notify_all();
    });

    // The main thread makes the late board's tab and draws while the events come in, closes a
    // tab and asks for a new board halfway through...
    while (sent.load() < kEvents / 2)
        QCoreApplication::processEvents();
    ctrl->closeWB(3);
    EXPECT_EQ(ctrl->newWB(), std::nullopt);
    // ...then takes no work at all: the core's thread has to finish on its own.
    {
        std::unique_lock hold(doneLock);
        EXPECT_TRUE(doneSignal.wait_for(hold, std::chrono::seconds(30), [&] { return done; }))
            << "the core's thread waited for the main thread after " << sent.load() << " events";
    }
    coreThread.join();
    Pump();

    for (uint32_t board : {1u, 2u, 4u})
    {
        ASSERT_NE(ctrl->item(board), nullptr) << board;
        QList<quint32> filed;
        for (const auto& shape : ctrl->item(board)->model()->pageList(1))
            filed.append(shape->m_id);
        EXPECT_EQ(filed, sentTo[board]) << "board " << board;
        EXPECT_EQ(ctrl->item(board)->containerView()->view_Page()->pageObjs().size(), sentTo[board].size()) << board;
    }
    EXPECT_EQ(ctrl->item(3), nullptr);
    EXPECT_EQ(ctrl->boardIDs(), (QList<quint32>{1, 2, 4}));
    EXPECT_EQ(closed, QList<quint32>{3});
    EXPECT_EQ(core.Requests("Open1").size(), 1);
}

} // namespace
