/*
 * Tests the session id allocator for three things: ids with no visible order, a full run through
 * the id space with each id given once, and unique ids under four threads. An Alloc result of 0
 * means that no id is left, so 0 itself must not turn up as an id. Each test builds its own
 * allocators and shares nothing with the others.
 */
#include "sessionmanager/session/sessionidallocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace {

// A peer that sees one id must not be able to tell the next, nor walk the ids of others.
TEST(SessionIdAllocator, IdsDoNotFollowEachOther)
{
    CSessionIdAllocator a;
    CSessionIdAllocator b;
    std::vector<uint16_t> first, second;
    for (int i = 0; i < 64; ++i)
    {
        first.push_back(a.Alloc());
        second.push_back(b.Alloc());
    }
    int steps = 0;
    // The difference is cut to 16 bits, so a wrap from 65535 to 0 would count as a step too. 64
    // ids make 63 differences, and up to 7 chance neighbours pass.
    for (size_t i = 1; i < first.size(); ++i)
        steps += static_cast<uint16_t>(first[i] - first[i - 1]) == 1 ? 1 : 0;
    EXPECT_LT(steps, 8) << "ids come out in order";
    EXPECT_NE(first, second) << "two allocators give the same ids";
    EXPECT_FALSE(std::is_sorted(first.begin(), first.end()));
}

TEST(SessionIdAllocator, FullSpaceAndRelease)
{
    CSessionIdAllocator ids;
    // Indexed by the id itself; 65536 entries cover every uint16_t value.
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

    // Out-of-range releases change nothing; a double release frees the id once.
    ids.Free(0);
    // Cut to 16 bits, 65536 is 0 and 0xFFFFFFFF is 65535, so a release that narrowed its argument
    // first could free an id in use.
    ids.Free(65536);
    ids.Free(0xFFFFFFFF);
    EXPECT_EQ(ids.Alloc(), 0);
    ids.Free(9);
    ids.Free(9);
    EXPECT_EQ(ids.Alloc(), 9);
    EXPECT_EQ(ids.Alloc(), 0);

    ids.Reset();
    ids.SetNextForTesting(500);
    EXPECT_EQ(ids.Alloc(), 500);
    ids.SetNextForTesting(500);
    EXPECT_NE(ids.Alloc(), 500) << "an id in use is not given twice";
    std::set<uint16_t> again;
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(again.insert(ids.Alloc()).second);
    EXPECT_EQ(again.count(0), 0u);
}

TEST(SessionIdAllocator, ConcurrentAllocationsAreUnique)
{
    CSessionIdAllocator ids;
    std::vector<std::vector<uint16_t>> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread appends only to its own vector, so the allocator is the one thing
            // shared.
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
