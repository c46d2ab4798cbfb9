// The transfer thread's inbox: nothing posted while the thread is busy is lost, session
// notices coalesce, and only the newest sub-file request is kept.
#include "filemp/FileTransferInbox.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

TEST(FileTransferInbox, TwoThousandReportsWhileTheThreadIsHeldAreAllKept)
{
    CFileTransferInbox inbox;
    // Three posting threads while nobody takes anything: channel sessions, task results and
    // requests, 2,000 reports in all.
    std::thread sessions([&] {
        for (int i = 0; i < 1000; ++i)
            inbox.PostSession(static_cast<uint16_t>(1 + i % 250));
    });
    std::thread tasks([&] {
        for (int i = 0; i < 900; ++i)
            inbox.PostTask(i % 7 == 0, i);
    });
    std::thread requests([&] {
        for (uint32_t i = 0; i < 100; ++i)
            inbox.PostRequest({i, 2, 0});
    });
    sessions.join();
    tasks.join();
    requests.join();

    const FILEMP_INBOX_BATCH batch = inbox.Wait(std::chrono::milliseconds(0));
    // Every session that announced is drained once; every task result is there, in order.
    EXPECT_EQ(std::set<uint16_t>(batch.sessions.begin(), batch.sessions.end()).size(), 250u);
    EXPECT_EQ(batch.sessions.size(), 250u);
    ASSERT_EQ(batch.tasks.size(), 900u);
    for (int i = 0; i < 900; ++i)
    {
        EXPECT_EQ(batch.tasks[i].nIndex, i);
        EXPECT_EQ(batch.tasks[i].bFailed, i % 7 == 0);
    }
    ASSERT_TRUE(batch.request.has_value());
    EXPECT_EQ(batch.request->dwIndex, 99u);
    EXPECT_TRUE(inbox.Wait(std::chrono::milliseconds(0)).Empty());
}

TEST(FileTransferInbox, ASessionAnnouncedDuringItsDrainIsTakenAgain)
{
    CFileTransferInbox inbox;
    inbox.PostSession(9);
    inbox.PostSession(9);
    EXPECT_EQ(inbox.Wait(std::chrono::milliseconds(0)).sessions, std::vector<uint16_t>{9});
    // The drain of 9 is under way: a new event must bring it back.
    inbox.PostSession(9);
    EXPECT_EQ(inbox.Wait(std::chrono::milliseconds(0)).sessions, std::vector<uint16_t>{9});
}

TEST(FileTransferInbox, AWaitEndsAtTheFirstReportOrOnWake)
{
    CFileTransferInbox inbox;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        inbox.PostTask(false, 3);
    });
    const auto batch = inbox.Wait(std::chrono::seconds(30));
    poster.join();
    ASSERT_EQ(batch.tasks.size(), 1u);
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        inbox.Wake();
    });
    EXPECT_TRUE(inbox.Wait(std::chrono::seconds(30)).Empty());
    waker.join();
}

} // namespace
