// The base library's buffer pool and its reference-counted base object.
#include "wbase/WBaseObject.h"
#include "wbase/WMemoryAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using WBASELIB::WBaseObject;
using WBASELIB::WBuffer;
using WBASELIB::WMemoryAllocator;

namespace {

// Releases a held buffer at the end of a scope.
struct BufferDeleter
{
    void operator()(WBuffer* buffer) const { buffer->Release(); }
};
using HeldBuffer = std::unique_ptr<WBuffer, BufferDeleter>;

// The network transport's pool: 256 bytes to 128 KiB, ten buffers per refill.
class BufferPoolTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_pool.Init(256, 131072, 10)); }
    HeldBuffer Alloc(uint32_t size) { return HeldBuffer(m_pool.Alloc(size)); }

    WMemoryAllocator m_pool;
};

TEST_F(BufferPoolTest, NetworkSettingsGiveTenClasses) { EXPECT_EQ(m_pool.GetArraySize(), 10u); }

TEST_F(BufferPoolTest, SizesMapToTheSmallestClassThatHoldsThem)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 256}, {1, 256}, {256, 256}, {257, 512}, {1500, 2048}, {2048, 2048},
        {8192, 8192}, {65537, 131072}, {131072, 131072},
    };
    for (const auto& [request, capacity] : cases)
    {
        HeldBuffer buffer = Alloc(request);
        ASSERT_TRUE(buffer) << request;
        EXPECT_EQ(buffer->GetBufferSize(), capacity) << request;
        EXPECT_EQ(buffer->GetDataLen(), 0u);
        EXPECT_EQ(buffer->GetPos(), 0u);
    }
    EXPECT_EQ(m_pool.Alloc(131073), nullptr);
    EXPECT_EQ(m_pool.Alloc(0xFFFFFFFFu), nullptr);
}

TEST_F(BufferPoolTest, ReusedBufferKeepsItsBytesButNotItsLengths)
{
    HeldBuffer buffer = Alloc(1500);
    uint8_t* data = buffer->GetBuffer();
    std::memset(data, 0x3C, buffer->GetBufferSize());
    buffer->SetDataLen(1500);
    buffer->SetPos(700);
    buffer.reset();

    HeldBuffer again = Alloc(1500);
    ASSERT_EQ(again->GetBuffer(), data) << "the last buffer released comes back first";
    EXPECT_EQ(again->GetDataLen(), 0u);
    EXPECT_EQ(again->GetPos(), 0u);
    EXPECT_TRUE(std::all_of(data, data + 2048, [](uint8_t b) { return b == 0x3C; }))
        << "the pool does not zero-fill";
}

TEST_F(BufferPoolTest, ExtraReferenceNeedsItsOwnRelease)
{
    WBuffer* buffer = m_pool.Alloc(100);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->AddRef(), 2);
    EXPECT_EQ(buffer->Release(), 1);
    HeldBuffer other = Alloc(100);
    EXPECT_NE(other.get(), buffer) << "a held buffer is not handed out";
    EXPECT_EQ(buffer->Release(), 0);
    // Pooled with count 1: handed out again without a new reference.
    WBuffer* again = m_pool.Alloc(100);
    ASSERT_EQ(again, buffer);
    EXPECT_EQ(again->AddRef(), 2);
    EXPECT_EQ(again->Release(), 1);
    EXPECT_EQ(again->Release(), 0);
}

TEST_F(BufferPoolTest, AppendRefusesWhatDoesNotFitAndChangesNothing)
{
    HeldBuffer buffer = Alloc(1500);
    ASSERT_EQ(buffer->GetBufferSize(), 2048u);
    std::vector<uint8_t> bytes(2038, 0x11);
    ASSERT_TRUE(buffer->AppendData(bytes.data(), 2038));
    const uint8_t tail[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_TRUE(buffer->AppendData(tail, 10));
    EXPECT_EQ(buffer->GetDataLen(), 2048u);
    EXPECT_EQ(std::memcmp(buffer->GetBuffer() + 2038, tail, 10), 0);
    const uint8_t more = 0xFF;
    EXPECT_FALSE(buffer->AppendData(&more, 1));
    EXPECT_EQ(buffer->GetDataLen(), 2048u);
    EXPECT_EQ(buffer->GetBuffer()[2047], 10);
    // A length that would wrap a 32-bit sum is refused as well.
    buffer->SetDataLen(16);
    EXPECT_FALSE(buffer->AppendData(bytes.data(), 0xFFFFFFF8u));
    EXPECT_EQ(buffer->GetDataLen(), 16u);
    EXPECT_FALSE(buffer->AppendData(nullptr, 1));
    EXPECT_TRUE(buffer->AppendData(nullptr, 0));
}

TEST_F(BufferPoolTest, HolderLinksSurviveThePool)
{
    HeldBuffer a = Alloc(10);
    HeldBuffer b = Alloc(10);
    EXPECT_EQ(a->GetLink(), nullptr);
    a->SetLink(b.get());
    EXPECT_EQ(a->GetLink(), b.get());
}

TEST(BufferPoolInitTest, QualityOfServicePoolHasElevenClasses)
{
    WMemoryAllocator pool;
    ASSERT_TRUE(pool.Init(256, 262144, 10));
    EXPECT_EQ(pool.GetArraySize(), 11u);
    WBuffer* buffer = pool.Alloc(262144);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetBufferSize(), 262144u);
    buffer->Release();
}

TEST(BufferPoolInitTest, AllocBeforeInitOrAfterClearGivesNothing)
{
    WMemoryAllocator pool;
    EXPECT_EQ(pool.Alloc(10), nullptr);
    ASSERT_TRUE(pool.Init(256, 4096, 10));
    pool.Clear();
    EXPECT_EQ(pool.Alloc(10), nullptr);
}

TEST(BufferPoolLifetimeTest, BufferHeldAcrossClearAndDestructionStaysValid)
{
    auto pool = std::make_unique<WMemoryAllocator>();
    ASSERT_TRUE(pool->Init(256, 131072, 10));
    WBuffer* held = pool->Alloc(8192);
    ASSERT_NE(held, nullptr);
    WBuffer* shared = pool->Alloc(8192);
    shared->AddRef();

    pool->Clear();
    std::memset(held->GetBuffer(), 0x42, held->GetBufferSize());
    ASSERT_TRUE(pool->Init(256, 131072, 10));
    WBuffer* fresh = pool->Alloc(8192);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->GetBuffer(), held->GetBuffer());
    EXPECT_NE(fresh->GetBuffer(), shared->GetBuffer());
    fresh->Release();

    pool.reset();
    EXPECT_EQ(held->GetBuffer()[8191], 0x42);
    EXPECT_EQ(held->Release(), 0);
    EXPECT_EQ(shared->Release(), 1);
    EXPECT_EQ(shared->Release(), 0) << "the last holder frees the old memory";
}

TEST(BufferPoolLifetimeTest, ClearRacingWithReleasesNeitherLeaksNorFreesEarly)
{
    // Holders release while the pool is cleared: every buffer must stay usable until its own
    // release, and the old memory must be freed once the last one is back (the leak checker
    // of the sanitizer build sees what is not).
    for (int round = 0; round < 40; ++round)
    {
        WMemoryAllocator pool;
        ASSERT_TRUE(pool.Init(256, 131072, 10));
        constexpr int kThreads = 4;
        std::vector<std::vector<WBuffer*>> held(kThreads);
        for (int t = 0; t < kThreads; ++t)
        {
            for (int i = 0; i < 25; ++i)
                held[t].push_back(pool.Alloc(static_cast<uint32_t>(256 << ((t + i) % 6))));
        }
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back([&, t] {
                while (!go.load())
                {
                }
                for (WBuffer* buffer : held[t])
                {
                    std::memset(buffer->GetBuffer(), t, buffer->GetBufferSize());
                    buffer->Release();
                }
            });
        }
        go = true;
        pool.Clear();
        for (auto& thread : threads)
            thread.join();
    }
}

TEST(BufferPoolLifetimeTest, ThreadsNeverShareABuffer)
{
    WMemoryAllocator pool;
    ASSERT_TRUE(pool.Init(256, 131072, 10));
    constexpr int kThreads = 8;
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            const uint8_t mark = static_cast<uint8_t>(t + 1);
            std::vector<WBuffer*> held;
            for (int i = 0; i < 3000; ++i)
            {
                WBuffer* buffer = pool.Alloc(static_cast<uint32_t>((i * 997 + t * 131) % 9000));
                if (!buffer)
                {
                    ++faults;
                    continue;
                }
                std::memset(buffer->GetBuffer(), mark, 32);
                held.push_back(buffer);
                if (held.size() > 5)
                {
                    WBuffer* old = held.front();
                    const uint8_t* data = old->GetBuffer();
                    if (!std::all_of(data, data + 32, [mark](uint8_t b) { return b == mark; }))
                        ++faults;
                    old->Release();
                    held.erase(held.begin());
                }
            }
            for (WBuffer* buffer : held)
                buffer->Release();
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(faults.load(), 0);
}

// Runs body on a thread of its own and waits for it.
template <typename Body>
void OnAnotherThread(Body body)
{
    std::thread(body).join();
}

TEST(BufferPoolCacheTest, WhatOneThreadGivesBackOthersReuse)
{
    // A thread that takes many buffers and gives them back keeps at most a small cache of them
    // (32 of this class); the rest must go back where later threads find them, so threads that
    // come and go one after the other do not each grow the pool by what they held.
    WMemoryAllocator pool;
    ASSERT_TRUE(pool.Init(256, 131072, 10));
    constexpr uint64_t kHeld = 200;
    constexpr uint64_t kLeftInCaches = 8 * 32; // every cache of the class full
    for (int t = 0; t < 20; ++t)
    {
        OnAnotherThread([&pool] {
            std::vector<WBuffer*> held;
            for (uint64_t i = 0; i < kHeld; ++i)
                held.push_back(pool.Alloc(1500));
            for (WBuffer* buffer : held)
                buffer->Release();
        });
    }
    EXPECT_LE(pool.CountBuffers(), kHeld + kLeftInCaches + 10);
}

TEST(BufferPoolCacheTest, BuffersReleasedOnAnotherThreadReturnToTheClass)
{
    // The usual packet path: the network thread allocates, the application releases. The
    // released buffers must come back to the allocating side, so the pool stays small.
    WMemoryAllocator pool;
    ASSERT_TRUE(pool.Init(256, 131072, 10));
    for (int round = 0; round < 500; ++round)
    {
        std::vector<WBuffer*> batch;
        for (int i = 0; i < 8; ++i)
            batch.push_back(pool.Alloc(1500));
        OnAnotherThread([&batch] {
            for (WBuffer* buffer : batch)
                buffer->Release();
        });
    }
    EXPECT_LE(pool.CountBuffers(), 40u);
}

TEST(BufferPoolCacheTest, ClearWhileThreadsCacheBuffersFreesEverything)
{
    // Threads that are still alive keep buffers in their caches when the pool is cleared; the
    // old memory must still be freed (the sanitizer build's leak checker sees what is not) and
    // a new Init must work from the same threads.
    WMemoryAllocator pool;
    ASSERT_TRUE(pool.Init(256, 131072, 10));
    std::atomic<int> phase{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            for (int p = 0; p < 2; ++p)
            {
                while (phase.load() != p)
                    std::this_thread::yield();
                for (uint32_t size : {100u, 1500u, 8192u, 65536u})
                    pool.Alloc(size)->Release();
                WBuffer* held = pool.Alloc(1500);
                ++ready;
                while (phase.load() == p)
                    std::this_thread::yield();
                held->Release(); // after the Clear or re-Init below
            }
        });
    }
    for (int p = 0; p < 2; ++p)
    {
        while (ready.load() != 4 * (p + 1))
            std::this_thread::yield();
        pool.Clear();
        ASSERT_TRUE(pool.Init(256, 131072, 10));
        phase = p + 1;
    }
    for (auto& thread : threads)
        thread.join();
}

// A burst (a peer flooding a queue) takes many blocks; once its buffers are all back, the pool
// gives the blocks back to the system down to a small reserve, whichever thread releases them and
// in whichever order. Buffers of a block that a thread cache or a holder still keeps pin it.
struct BurstCase
{
    const char* name;
    uint32_t size;
    bool releaseElsewhere; // released by another thread than the one that took them
    bool newestFirst;      // released in the reverse of the order they were taken
    uint32_t holdEvery;    // every n-th buffer stays held through the drain (0: none)
};

void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.name; }

class BurstParam : public ::testing::TestWithParam<BurstCase>
{
};

TEST_P(BurstParam, BlocksOfADrainedBurstGoBackDownToTheReserve)
{
    const BurstCase& c = GetParam();
    WMemoryAllocator pool;
    ASSERT_TRUE(pool.Init(256, 131072, 10));
    constexpr uint32_t kBurst = 20000;
    // Steady traffic before the burst.
    for (int i = 0; i < 100; ++i)
        pool.Alloc(c.size)->Release();
    const uint64_t start = pool.HeldBytes();

    std::vector<WBuffer*> burst;
    for (uint32_t i = 0; i < kBurst; ++i)
        burst.push_back(pool.Alloc(c.size));
    ASSERT_EQ(std::count(burst.begin(), burst.end(), nullptr), 0);
    const uint64_t peak = pool.HeldBytes();
    const uint32_t classSize = burst.front()->GetBufferSize();
    ASSERT_GE(peak, uint64_t{kBurst} * classSize);

    std::vector<WBuffer*> kept;
    if (c.newestFirst)
        std::reverse(burst.begin(), burst.end());
    auto drain = [&] {
        for (size_t i = 0; i < burst.size(); ++i)
        {
            if (c.holdEvery && i % c.holdEvery == 0)
                kept.push_back(burst[i]);
            else
                burst[i]->Release();
        }
    };
    if (c.releaseElsewhere)
        std::thread(drain).join();
    else
        drain();
    const uint64_t drained = pool.HeldBytes();

    // What may stay: the reserve's worth of free blocks (up to twice it before a give-back is
    // due), the blocks the held buffers pin, and those that buffers in thread caches pin.
    const uint64_t block = uint64_t{10} * classSize;
    const uint64_t pinned = (kept.size() + 8 * 32) * block;
    EXPECT_LE(drained, start + 2 * WBASELIB::WSizeClassPool::ReserveBytes(block) + pinned)
        << "before " << start << ", peak " << peak << ", drained " << drained;
    EXPECT_EQ(pool.CountBuffers() * classSize, pool.HeldBytes());

    // What is left still works: the held buffers kept their bytes, and new ones come.
    for (WBuffer* buffer : kept)
    {
        std::memset(buffer->GetBuffer(), 0x5A, buffer->GetBufferSize());
        buffer->Release();
    }
    for (int i = 0; i < 1000; ++i)
        pool.Alloc(c.size)->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Drains, BurstParam,
    ::testing::Values(BurstCase{"SmallOnTheTakingThread", 7, false, false, 0},
                      BurstCase{"SmallElsewhere", 7, true, false, 0},
                      BurstCase{"SmallNewestFirstElsewhere", 7, true, true, 0},
                      BurstCase{"PacketsOnTheTakingThread", 1500, false, true, 0},
                      BurstCase{"PacketsElsewhereSomeHeld", 1500, true, false, 1000}),
    [](const ::testing::TestParamInfo<BurstCase>& info) { return std::string(info.param.name); });

TEST(BufferPoolGiveBackTest, SteadyTrafficAfterABurstNeitherMakesNorFreesBlocks)
{
    // Once a burst has gone back, traffic that comes and goes within the reserve is served from
    // the blocks kept: no block is made (the bytes held stay while it takes) or freed (they stay
    // once it has released), round after round.
    WMemoryAllocator pool;
    ASSERT_TRUE(pool.Init(256, 131072, 10));
    std::vector<WBuffer*> burst;
    for (int i = 0; i < 20000; ++i)
        burst.push_back(pool.Alloc(200));
    std::thread([&] {
        for (WBuffer* buffer : burst)
            buffer->Release();
    }).join();
    const uint64_t held = pool.HeldBytes();
    // A little under the reserve, released on another thread so that no thread cache hides
    // them from the class.
    constexpr size_t kSteady = WBASELIB::WSizeClassPool::ReserveBytes(10 * 256) / 256 * 9 / 10;
    for (int round = 0; round < 50; ++round)
    {
        std::vector<WBuffer*> taken;
        for (size_t i = 0; i < kSteady; ++i)
            taken.push_back(pool.Alloc(200));
        ASSERT_EQ(pool.HeldBytes(), held) << "round " << round << " made blocks";
        std::thread([&] {
            for (WBuffer* buffer : taken)
                buffer->Release();
        }).join();
        ASSERT_EQ(pool.HeldBytes(), held) << "round " << round << " freed blocks";
    }
}

struct Tracked : WBaseObject
{
    explicit Tracked(std::atomic<int>& destroyed) : m_destroyed(destroyed) {}
    ~Tracked() override { ++m_destroyed; }
    std::atomic<int>& m_destroyed;
};

TEST(BaseObjectTest, LastReleaseDeletes)
{
    std::atomic<int> destroyed{0};
    auto* object = new Tracked(destroyed);
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(BaseObjectTest, ConcurrentCountsDeleteExactlyOnce)
{
    std::atomic<int> destroyed{0};
    auto* object = new Tracked(destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        object->AddRef();
        threads.emplace_back([object] {
            for (int i = 0; i < 10000; ++i)
            {
                object->AddRef();
                object->Release();
            }
            object->Release();
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(destroyed.load(), 1);
}

} // namespace
