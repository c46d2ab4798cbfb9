// The bounded line queue between a logger's callers and its writer thread.
#include "LogTestUtil.h"

#include "log/LogLineQueue.h"
#include "log/Logger.h"

#include <gtest/gtest.h>

#include <future>

using namespace Kestrune;
using namespace logtest;

namespace {

// Copies the texts of a taken chain in order, using each stored length so that zero bytes inside a
// line survive. The chain itself is left untouched, and the caller still has to give it back with
// Recycle.
std::vector<std::string> Texts(LogLineQueue::Line* first)
{
    std::vector<std::string> texts;
    for (auto* line = first; line; line = line->next)
    {
        // A zero must follow the text, although the length does not count it.
        EXPECT_EQ(line->Text()[line->length], '\0');
        texts.emplace_back(line->Text(), line->length);
    }
    return texts;
}

TEST(LogLineQueueTest, KeepsOrderAndExactBytesOfShortAndLongLines)
{
    LogLineQueue queue(10, 4);
    // The explicit length 10 keeps the embedded zero; without it the string would end after "nul".
    const std::string lines[] = {"", "short\r\n", std::string(479, 'a'), std::string(480, 'b'),
                                 std::string("nul\0inside", 10), std::string(4095, 'c')};
    for (const std::string& line : lines)
        ASSERT_TRUE(queue.Push(line.data(), static_cast<uint32_t>(line.size()), LOGLEVEL_TRACE,
                               nullptr));
    LogLineQueue::Line* first = queue.Take(0);
    EXPECT_EQ(Texts(first), std::vector<std::string>(std::begin(lines), std::end(lines)));
    queue.Recycle(first);
    // With nothing waiting, a zero time-out answers null at once.
    EXPECT_EQ(queue.Take(0), nullptr);
}

TEST(LogLineQueueTest, RefusesLinesBeyondItsCapacityUntilTaken)
{
    LogLineQueue queue(3, 2);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(queue.Push("x", 1, LOGLEVEL_TRACE, nullptr));
    // A full queue refuses the new line and keeps the old ones: three lines come out below.
    EXPECT_FALSE(queue.Push("y", 1, LOGLEVEL_TRACE, nullptr));
    LogLineQueue::Line* first = queue.Take(0);
    EXPECT_EQ(Texts(first).size(), 3u);
    // Taken lines no longer count, even before they are given back.
    EXPECT_TRUE(queue.Push("z", 1, LOGLEVEL_FATAL, nullptr));
    queue.Recycle(first);
    LogLineQueue::Line* rest = queue.Take(0);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->level, LOGLEVEL_FATAL);
    queue.Recycle(rest);
}

TEST(LogLineQueueTest, TakeWaitsForALineOrAWakeUp)
{
    LogLineQueue queue(10, 4);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.Take(50), nullptr);
    // The bound sits slightly under 50 ms to allow for coarse timers.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));

    // A sleeping taker is woken by the next line every time, not by its time-out.
    for (int round = 0; round < 5; ++round)
    {
        // The taker would sleep for 60 s, but the check below waits only 10 s, so a timely answer
        // proves that Push woke it.
        auto taken = std::async(std::launch::async, [&] { return queue.Take(60000); });
        // Gives the taker time to fall asleep. If it is slower than that, it simply finds the line
        // waiting and the round still passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(queue.Push("late", 4, LOGLEVEL_TRACE, nullptr));
        ASSERT_EQ(taken.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        LogLineQueue::Line* first = taken.get();
        EXPECT_EQ(Texts(first), std::vector<std::string>{"late"});
        queue.Recycle(first);
    }

    auto woken = std::async(std::launch::async, [&] { return queue.Take(60000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.Wake();
    EXPECT_EQ(woken.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // A wake-up without a line ends the wait with null, just like a time-out.
    EXPECT_EQ(woken.get(), nullptr);
}

// Holds the logger's thread inside its first line until released.
class GateWriter final : public CaptureWriter
{
public:
    std::promise<void> entered;
    std::shared_future<void> open;
    void Write(const char* text, unsigned length, LogLevel level) override
    {
        // Count() stays 0 until the first line is captured below, after the gate has opened. Later
        // lines skip this block, which matters because set_value throws when called twice.
        if (Count() == 0)
        {
            entered.set_value();
            open.wait();
        }
        CaptureWriter::Write(text, length, level);
    }
};

TEST(LogLineQueueTest, LoggerDropsLinesBeyondTenThousandWaitingAndReleasesErrorCallers)
{
    InstallLogPlatform();
    std::promise<void> release;
    GateWriter writer;
    writer.open = release.get_future().share();
    Logger logger;
    const LoggerConfig config = MakeConfig("Full", "/nonexistent/", 0);
    ASSERT_TRUE(logger.Init(nullptr, 9, &config));
    logger.AddWriter(&writer);

    logger.Write("first\r\n", 7, LOGLEVEL_TRACE);
    // Without this wait the first line might still be in the queue and take up a place. Afterwards
    // the queue is empty, so exactly kQueueCapacity lines fit and the last 5 are dropped.
    writer.entered.get_future().wait(); // the thread holds the first line
    for (uint32_t i = 0; i < Logger::kQueueCapacity + 5; ++i)
        logger.Write("queued\r\n", 8, LOGLEVEL_TRACE);
    // The queue is full: an ERROR line is lost and its caller does not wait for it.
    auto error = std::async(std::launch::async,
                            [&] { logger.Write("error\r\n", 7, LOGLEVEL_ERROR); });
    // The writer is still held at the gate, so a caller that returns now cannot have waited for
    // its line to be written.
    EXPECT_EQ(error.wait_for(std::chrono::seconds(5)), std::future_status::ready);

    // The gate has to open before Stop, because the logger's thread is still blocked inside the
    // writer.
    release.set_value();
    logger.Stop();
    const auto lines = writer.Lines();
    // One held line and a full queue; the 5 extra lines and the ERROR line are missing.
    ASSERT_EQ(lines.size(), 1u + Logger::kQueueCapacity);
    EXPECT_EQ(lines.front(), "first\r\n");
    EXPECT_EQ(lines.back(), "queued\r\n");
}

} // namespace
