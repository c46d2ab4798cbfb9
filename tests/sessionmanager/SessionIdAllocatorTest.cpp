#include "sessionmanager/sessionidallocator.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

TEST(SessionIdAllocator, FirstIdFollowsTheSeed)
{
    CSessionIdAllocator ids(41);
    EXPECT_EQ(ids.Alloc(), 42);
    EXPECT_EQ(ids.Alloc(), 43);
    ids.Reset();
    EXPECT_EQ(ids.Alloc(), 1) << "after a reset the cursor starts at 0";
}

TEST(SessionIdAllocator, RoundRobinWrapsAndSkipsUsedIds)
{
    CSessionIdAllocator ids(65533);
    EXPECT_EQ(ids.Alloc(), 65534);
    EXPECT_EQ(ids.Alloc(), 65535);
    EXPECT_EQ(ids.Alloc(), 1) << "0 is never an id";
    ids.Free(65534);
    // A released id is not reused until the cursor comes round.
    EXPECT_EQ(ids.Alloc(), 2);
}

TEST(SessionIdAllocator, FullSpaceAndRelease)
{
    CSessionIdAllocator ids(0);
    std::vector<bool> seen(65536, false);
    for (uint32_t i = 0; i < CSessionIdAllocator::kIdCount; ++i)
    {
        const uint16_t id = ids.Alloc();
        ASSERT_NE(id, 0);
        ASSERT_FALSE(seen[id]) << id;
        seen[id] = true;
    }
    EXPECT_EQ(ids.Alloc(), 0);
    ids.Free(7);
    EXPECT_EQ(ids.Alloc(), 7);
    EXPECT_EQ(ids.Alloc(), 0);

    // Out-of-range releases change nothing.
    ids.Free(0);
    ids.Free(65536);
    ids.Free(0xFFFFFFFF);
    EXPECT_EQ(ids.Alloc(), 0);
}

TEST(SessionIdAllocator, ConcurrentAllocationsAreUnique)
{
    CSessionIdAllocator ids(1000);
    std::vector<std::vector<uint16_t>> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i)
                got[t].push_back(ids.Alloc());
        });
    for (auto& th : threads)
        th.join();
    std::set<uint16_t> all;
    for (const auto& v : got)
        for (uint16_t id : v)
        {
            EXPECT_NE(id, 0);
            EXPECT_TRUE(all.insert(id).second) << id;
        }
}

} // namespace
