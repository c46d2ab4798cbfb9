// The media hand-over pool and its growable buffers: order, bounds, reset, closing, threads.
#include "wbase/WClock.h"
#include "wbase/WFlexBuffer.h"
#include "wbase/WPoolTemplate.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

using WBASELIB::WFlexBuffer;
using Pool = WBASELIB::WPoolTemplate<WBASELIB::WFlexBuffer>;

namespace {

// Capacity follows the largest request exactly: asking for 8 leaves the 16 bytes alone, 40 bytes
// of data raise it to 40, and two bytes afterwards leave it at 40.
TEST(FlexBufferTest, GrowsOnDemandAndNeverShrinks)
{
    WFlexBuffer empty;
    EXPECT_EQ(empty.GetBuffer(), nullptr);
    EXPECT_EQ(empty.GetBufferSize(), 0);

    WFlexBuffer buffer(16);
    EXPECT_EQ(buffer.GetBufferSize(), 16);
    EXPECT_EQ(buffer.GetDataLen(), 0);
    unsigned char* first = buffer.GetBuffer();
    // The same pointer coming back shows that a request which already fits does not reallocate.
    EXPECT_EQ(buffer.ReserveBuffer(8), first);
    EXPECT_EQ(buffer.GetBufferSize(), 16);

    const std::string text(40, 'x');
    ASSERT_TRUE(buffer.SetData(text.data(), 40));
    EXPECT_EQ(buffer.GetBufferSize(), 40);
    EXPECT_EQ(buffer.GetDataLen(), 40);
    EXPECT_EQ(std::memcmp(buffer.GetBuffer(), text.data(), 40), 0);
    ASSERT_TRUE(buffer.SetData("ab", 2));
    EXPECT_EQ(buffer.GetBufferSize(), 40);
    EXPECT_EQ(buffer.GetDataLen(), 2);
}

TEST(FlexBufferTest, RefusesWhatItCannotHold)
{
    WFlexBuffer buffer(8);
    ASSERT_TRUE(buffer.SetData("abcd", 4));
    // Above the signed capacity: refused, and the buffer stays as it was.
    EXPECT_FALSE(buffer.Reserve(0x80000000u));
    // 0x80000000 is 2147483648, one more than a 32-bit signed size can express; converted
    // carelessly it would turn negative and look smaller than the 8 bytes already there.
    EXPECT_EQ(buffer.ReserveBuffer(0x80000000u), nullptr);
    EXPECT_EQ(buffer.GetBufferSize(), 8);
    EXPECT_EQ(buffer.GetDataLen(), 4);
    EXPECT_FALSE(buffer.SetData(nullptr, 3));
    // A data length is kept within what was allocated.
    buffer.SetDataLen(100);
    // Out-of-range lengths are clamped instead of refused: 100 becomes the capacity, 8, and -5
    // below becomes 0.
    EXPECT_EQ(buffer.GetDataLen(), 8);
    buffer.SetDataLen(-5);
    EXPECT_EQ(buffer.GetDataLen(), 0);
}

// Takes every free buffer without waiting, counts them and gives them back.
uint32_t FreeCount(Pool& pool)
{
    // Buffers are held until the pool runs dry; giving each one back at once would let the loop
    // take it again for ever. The count is 0 while the pool is closing, because GetFreeBuffer then
    // answers null.
    std::vector<WFlexBuffer*> taken;
    while (WFlexBuffer* b = pool.GetFreeBuffer(0))
        taken.push_back(b);
    for (WFlexBuffer* b : taken)
        pool.PushFreeBuffer(b);
    return static_cast<uint32_t>(taken.size());
}

// Queues one buffer per tag, each holding its tag as data.
void QueueTags(Pool& pool, const std::vector<std::string>& tags)
{
    for (const std::string& tag : tags)
    {
        WFlexBuffer* b = pool.GetFreeBuffer(0);
        // A fatal assertion leaves only this helper, not the test that called it. Callers
        // therefore queue no more tags than the pool has free buffers.
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->SetData(tag.data(), static_cast<uint32_t>(tag.size())));
        pool.PushDataBuffer(b);
    }
}

// Takes all queued data without waiting and answers the tags in the order they came out.
std::string DrainTags(Pool& pool)
{
    std::string out;
    while (WFlexBuffer* b = pool.GetDataBuffer(0))
    {
        // The tag carries no terminating zero, so its length comes from the buffer. It is copied
        // out before the buffer goes back, since the next holder may overwrite the bytes.
        out.append(reinterpret_cast<const char*>(b->GetBuffer()), static_cast<size_t>(b->GetDataLen()));
        pool.PushFreeBuffer(b);
    }
    return out;
}

// One row of the table below: check runs against a new pool of count elements.
struct PoolCase
{
    const char* name;
    uint32_t count;
    std::function<void(Pool&)> check;
};

class PoolEdgeTest : public ::testing::TestWithParam<PoolCase>
{
};

TEST_P(PoolEdgeTest, Holds)
{
    // Each case gets a pool of its own, so buffers left queued or still taken by one case cannot
    // change the counts of another. The 64 is the element size that ElementsStartWithTheirSize
    // expects.
    Pool pool(GetParam().count, 64);
    GetParam().check(pool);
}

const PoolCase kPoolCases[] = {
    {"ThirtyThirdFreeBufferIsNull", 32,
     [](Pool& pool) {
         for (int i = 0; i < 32; ++i)
             ASSERT_NE(pool.GetFreeBuffer(0), nullptr) << i;
         // With all 32 taken the pool answers null instead of growing.
         EXPECT_EQ(pool.GetFreeBuffer(0), nullptr);
     }},
    {"ElementsStartWithTheirSize", 3,
     [](Pool& pool) {
         WFlexBuffer* b = pool.GetFreeBuffer(0);
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(b->GetBufferSize(), 64);
         EXPECT_EQ(b->GetDataLen(), 0);
         pool.PushFreeBuffer(b);
     }},
    {"DataComesOutInPushOrder", 8,
     [](Pool& pool) {
         QueueTags(pool, {"a", "b", "c", "d"});
         EXPECT_EQ(DrainTags(pool), "abcd");
         EXPECT_EQ(FreeCount(pool), 8u);
     }},
    {"ResetOneNewestFreesOnlyTheNewest", 8,
     [](Pool& pool) {
         QueueTags(pool, {"a", "b", "c"});
         pool.Reset(1, Pool::RESET_NEWEST);
         // Three of eight buffers are queued, which leaves five free; freeing "c" makes six. This
         // is counted before the drain, which would return the other two as well.
         EXPECT_EQ(FreeCount(pool), 6u);
         EXPECT_EQ(DrainTags(pool), "ab");
     }},
    {"ResetOneOldestFreesOnlyTheOldest", 8,
     [](Pool& pool) {
         QueueTags(pool, {"a", "b", "c"});
         pool.Reset(1, Pool::RESET_OLDEST);
         EXPECT_EQ(DrainTags(pool), "bc");
     }},
    {"ResetAllFreesEverything", 8,
     [](Pool& pool) {
         QueueTags(pool, {"a", "b", "c"});
         // A count of 0 means every queued buffer, not none: the three queued ones join the five
         // free ones.
         pool.Reset(0, Pool::RESET_OLDEST);
         EXPECT_EQ(FreeCount(pool), 8u);
         EXPECT_EQ(DrainTags(pool), "");
     }},
    {"ResetWithUnknownOrderMovesNothing", 8,
     [](Pool& pool) {
         QueueTags(pool, {"a", "b"});
         // The count of 0 would free everything under a known order, so both tags surviving shows
         // that the order is checked first.
         pool.Reset(0, 2);
         EXPECT_EQ(DrainTags(pool), "ab");
     }},
    {"NullPushesChangeNothing", 4,
     [](Pool& pool) {
         pool.PushDataBuffer(nullptr);
         pool.PushFreeBuffer(nullptr);
         EXPECT_EQ(pool.GetDataBuffer(0), nullptr);
         EXPECT_EQ(FreeCount(pool), 4u);
     }},
    {"PeekLeavesTheOldestQueued", 4,
     [](Pool& pool) {
         EXPECT_EQ(pool.PeekDataBuffer(0), nullptr);
         EXPECT_EQ(pool.PeekDataBuffer(5), nullptr);
         QueueTags(pool, {"a", "b"});
         WFlexBuffer* peeked = pool.PeekDataBuffer(0);
         ASSERT_NE(peeked, nullptr);
         // A peek hands nothing over: repeated peeks and the next get all answer the same buffer,
         // and only the get obliges the caller to give it back.
         EXPECT_EQ(pool.PeekDataBuffer(20), peeked);
         EXPECT_EQ(pool.GetDataBuffer(0), peeked);
         pool.PushFreeBuffer(peeked);
         EXPECT_EQ(DrainTags(pool), "b");
     }},
    {"ClosingStopsWaitsButNotPushes", 4,
     [](Pool& pool) {
         WFlexBuffer* b = pool.GetFreeBuffer(0);
         pool.SetClosing(true);
         EXPECT_EQ(pool.GetFreeBuffer(0), nullptr);
         // A holder can still hand its buffer over while the pool is closing. Peeking sees it, but
         // GetDataBuffer answers null at once, even without a time limit and with data queued.
         // Clearing the flag makes the same buffer available again.
         pool.PushDataBuffer(b);
         EXPECT_EQ(pool.PeekDataBuffer(0), b);
         EXPECT_EQ(pool.GetDataBuffer(WBASELIB::WPOOL_INFINITE), nullptr);
         pool.SetClosing(false);
         EXPECT_EQ(pool.GetDataBuffer(0), b);
         pool.PushFreeBuffer(b);
     }},
    {"SecondPushOfTheSameBufferIsDropped", 2,
     [](Pool& pool) {
         // The pool has two elements. If the second push were accepted, the free queue would hold
         // three entries, two of them this buffer.
         WFlexBuffer* b = pool.GetFreeBuffer(0);
         pool.PushFreeBuffer(b);
         pool.PushFreeBuffer(b);
         // The pool must never hand one buffer to two holders.
         for (int round = 0; round < 3; ++round)
         {
             WFlexBuffer* first = pool.GetFreeBuffer(0);
             WFlexBuffer* second = pool.GetFreeBuffer(0);
             ASSERT_NE(first, nullptr);
             EXPECT_NE(first, second) << round;
             // Only two entries may exist, so a third get must fail. Repeating the round lets a
             // duplicate further back in the queue reach the front.
             EXPECT_EQ(pool.GetFreeBuffer(0), nullptr);
             pool.PushFreeBuffer(first);
             pool.PushFreeBuffer(second);
         }
     }},
    {"EmptyPoolHandsOutNothing", 0,
     [](Pool& pool) {
         EXPECT_EQ(pool.GetFreeBuffer(0), nullptr);
         EXPECT_EQ(pool.GetDataBuffer(0), nullptr);
     }},
};

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PoolEdgeTest, ::testing::ValuesIn(kPoolCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PoolTimingTest, EmptyWaitTimesOutAndClosingAnswersAtOnce)
{
    Pool pool(4, 0);
    uint32_t start = WBASELIB::GetTickCount();
    EXPECT_EQ(pool.GetDataBuffer(50), nullptr);
    // Unsigned subtraction stays right across the 32-bit wrap: from 0xFFFFFFF0 to 0x22 is 16 + 34
    // = 50.
    EXPECT_GE(WBASELIB::GetTickCount() - start, 50u);

    // Closing is set before the call, so this covers the check on entry rather than the waking of
    // a thread already asleep.
    pool.SetClosing(true);
    start = WBASELIB::GetTickCount();
    EXPECT_EQ(pool.GetDataBuffer(10000), nullptr);
    // Far below the requested wait, with room for a busy machine.
    EXPECT_LT(WBASELIB::GetTickCount() - start, 5000u);
}

// Several producers and consumers share one pool; every item arrives exactly once, and setting
// closing while the consumers wait without limit releases them all.
TEST(PoolThreadTest, ProducersAndConsumersThenClosing)
{
    constexpr int kProducers = 3;
    constexpr int kConsumers = 3;
    constexpr int kPerProducer = 400;
    // Eight buffers of four bytes, one int each, carry 1200 items, so producers depend on
    // consumers giving buffers back.
    Pool pool(8, 4);

    std::atomic<int> received{0};
    // Sized before the threads start and never resized; each consumer appends only to its own
    // list, and the lists are read after the joins, so no lock is needed.
    std::vector<std::vector<int>> seen(kConsumers);
    std::vector<std::thread> threads;
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&pool, &received, &seen, c] {
            while (WFlexBuffer* b = pool.GetDataBuffer(WBASELIB::WPOOL_INFINITE))
            {
                int value = 0;
                std::memcpy(&value, b->GetBuffer(), sizeof value);
                seen[c].push_back(value);
                pool.PushFreeBuffer(b);
                // Counted last, so once the total reaches 1200 every value is recorded and every
                // buffer has been given back.
                received.fetch_add(1);
            }
        });
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&pool, p] {
            for (int i = 0; i < kPerProducer; ++i)
            {
                WFlexBuffer* b = nullptr;
                // Null here means the 20 ms ran out, so the producer tries again. It would spin
                // for ever if closing were set before all items were through.
                while (!(b = pool.GetFreeBuffer(20)))
                {
                }
                // Numbers are unique across producers and reveal their origin: producer 2, item 5
                // gives 805, and 805 / 400 is 2 again.
                const int value = p * kPerProducer + i;
                b->SetData(&value, sizeof value);
                pool.PushDataBuffer(b);
            }
        });

    // Closing has to wait for the last item, because a closing pool no longer hands out data that
    // is still queued.
    while (received.load() < kProducers * kPerProducer)
        std::this_thread::yield();
    pool.SetClosing(true);
    for (std::thread& t : threads)
        t.join();

    std::set<int> all;
    for (const auto& list : seen)
        all.insert(list.begin(), list.end());
    // The set holds distinct values, so an item lost or replaced by a duplicate leaves it below
    // 1200.
    EXPECT_EQ(all.size(), static_cast<size_t>(kProducers * kPerProducer));
    // Items of one producer keep their order for each consumer.
    for (const auto& list : seen)
    {
        for (size_t i = 1; i < list.size(); ++i)
        {
            // Only neighbours from the same producer are compared, as producers may interleave
            // freely: 800 then 801 is checked, 3 then 401 is not.
            if (list[i] / kPerProducer == list[i - 1] / kPerProducer)
            {
                EXPECT_LT(list[i - 1], list[i]);
            }
        }
    }
    // Without this FreeCount would get null on its first try and report 0.
    pool.SetClosing(false);
    EXPECT_EQ(FreeCount(pool), 8u);
}

// Producers blocked on an exhausted pool give up once closing is set.
TEST(PoolThreadTest, ClosingReleasesBlockedProducers)
{
    // Both buffers are taken below, so a producer can only wait or be turned away.
    Pool pool(2, 0);
    WFlexBuffer* a = pool.GetFreeBuffer(0);
    WFlexBuffer* b = pool.GetFreeBuffer(0);
    std::atomic<int> gaveUp{0};
    std::vector<std::thread> producers;
    for (int i = 0; i < 3; ++i)
        producers.emplace_back([&] {
            if (!pool.GetFreeBuffer(WBASELIB::WPOOL_INFINITE))
                gaveUp.fetch_add(1);
        });
    // No need to wait until the producers are asleep: one that arrives after the flag is set gets
    // null just the same.
    pool.SetClosing(true);
    for (std::thread& t : producers)
        t.join();
    EXPECT_EQ(gaveUp.load(), 3);
    pool.PushFreeBuffer(a);
    pool.PushFreeBuffer(b);
}

// How often the thread has gone to sleep so far, as the kernel counts it: every wake-up of a
// sleeping thread adds one.
uint64_t TimesAsleep(pid_t tid)
{
    // The path needs the kernel's thread id, as gettid gives it, not a pthread handle.
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string word;
    while (status >> word)
    {
        // The whole word is compared because the file also has a nonvoluntary_ctxt_switches line,
        // which contains this name.
        if (word == "voluntary_ctxt_switches:")
        {
            uint64_t count = 0;
            status >> count;
            return count;
        }
    }
    // Also the answer when the file cannot be read, so ask only while the thread is alive.
    return 0;
}

// A consumer waiting on an empty pool, with no limit or a long one, sleeps until a buffer comes
// or the pool closes: it does not wake on a period to look at the closing flag.
TEST(PoolThreadTest, AWaiterSleepsUntilABufferOrTheClosingComes)
{
    // 600000 ms is ten minutes, far longer than the test runs, so neither wait ends by timing out.
    for (const uint32_t timeout : {WBASELIB::WPOOL_INFINITE, 600000u})
    {
        SCOPED_TRACE(timeout);
        Pool pool(2, 4);
        std::atomic<pid_t> tid{0};
        std::atomic<int> taken{0};
        std::thread consumer([&] {
            tid = gettid();
            while (WFlexBuffer* b = pool.GetDataBuffer(timeout))
            {
                taken.fetch_add(1);
                pool.PushFreeBuffer(b);
            }
        });
        while (tid.load() == 0)
            std::this_thread::yield();
        // Settled into its wait, then a quarter of a second of nothing to do.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Read after the pause, since going to sleep the first time counts as well. A waiter
        // polling every 100 ms would add about two during the next 250 ms.
        const uint64_t before = TimesAsleep(tid.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        EXPECT_EQ(TimesAsleep(tid.load()), before) << "the waiter woke with nothing queued";

        WFlexBuffer* b = pool.GetFreeBuffer(0);
        ASSERT_NE(b, nullptr);
        pool.PushDataBuffer(b);
        // The buffer must be taken before closing is set; otherwise the consumer could get null
        // with it still queued, and taken would stay 0.
        while (taken.load() == 0)
            std::this_thread::yield();
        pool.SetClosing(true);
        consumer.join();
        EXPECT_EQ(taken.load(), 1);
    }
}

} // namespace
