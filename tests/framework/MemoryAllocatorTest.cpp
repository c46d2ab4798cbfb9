// The memory allocator component and its buffers.
#include "CaptureLogMgr.h"
#include "ComponentTestUtil.h"

#include "framework/FramePtr.h"
#include "framework/MemoryAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using FRAMEWORKSDK::CFramePtr;
using frametest::CaptureLogMgr;
using frametest::FakeOuter;
using frametest::RefCountOf;

namespace {

constexpr uint32_t kMiB = 1024 * 1024;

// Returns 0 and marks the test as failed if the call does not succeed. The size is the capacity of
// the class, not the number of bytes in use.
uint32_t SizeOf(IWBuffer* buffer)
{
    uint32_t size = 0;
    EXPECT_EQ(buffer->GetBufferSize(&size), S_OK);
    return size;
}

// The pointer belongs to the buffer and may be used only while a reference is held; tests keep it
// longer just to compare addresses.
uint8_t* DataOf(IWBuffer* buffer)
{
    void* data = nullptr;
    EXPECT_EQ(buffer->GetBuffer(&data), S_OK);
    return static_cast<uint8_t*>(data);
}

uint32_t LengthOf(IWBuffer* buffer)
{
    uint32_t length = 0;
    EXPECT_EQ(buffer->GetDataLen(&length), S_OK);
    return length;
}

// Scans the whole capacity, not only the data length, so bytes left behind the requested size are
// noticed too.
bool AllZero(IWBuffer* buffer)
{
    const uint8_t* data = DataOf(buffer);
    return std::all_of(data, data + SizeOf(buffer), [](uint8_t b) { return b == 0; });
}

// The allocator as the framework owns it: aggregated into an outer object, 128 bytes to 8 MiB.
class MemoryAllocatorTest : public ::testing::Test
{
protected:
    // The arguments are the smallest class, the largest request and the number of buffers a refill
    // adds.
    void SetUp() override { ASSERT_TRUE(m_allocator.Init(128, 8 * kMiB, 10)); }

    // The returned pointer owns the single reference, so letting it go returns the buffer to the
    // pool. On failure the test is marked but goes on, and the pointer is empty.
    CFramePtr<IWBuffer> Alloc(uint32_t size)
    {
        CFramePtr<IWBuffer> buffer;
        EXPECT_EQ(m_allocator.Alloc(size, buffer.OutTyped()), S_OK) << size;
        return buffer;
    }

    // Declared first so that it outlives the allocator, which is given its address.
    FakeOuter m_outer;
    CMemoryAllocator m_allocator{&m_outer};
};

// Classes double from 128, which is 2 to the 7th, up to 8 MiB, which is 2 to the 23rd: 23 - 7 + 1
// = 17.
TEST_F(MemoryAllocatorTest, FrameworkSettingsGiveSeventeenClasses)
{
    EXPECT_EQ(m_allocator.GetAlign(), 128u);
    EXPECT_EQ(m_allocator.GetArraySize(), 17u);
}

struct SizeCase
{
    uint32_t request;
    uint32_t capacity;
};

// Found by the test framework through its name; without it a failing parameter would be shown as
// raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.request << " bytes"; }

class AllocSizeTest : public MemoryAllocatorTest, public ::testing::WithParamInterface<SizeCase>
{
};

// The request is rounded up to the next class: 1500 passes 1024 and lands in 2048, an exact 8192
// stays there, and 8193 moves up to 16384. A request for 0 bytes still gets the smallest class.
TEST_P(AllocSizeTest, GivesTheSmallestClassThatHoldsTheRequest)
{
    CFramePtr<IWBuffer> buffer = Alloc(GetParam().request);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(SizeOf(buffer.Get()), GetParam().capacity);
    EXPECT_EQ(LengthOf(buffer.Get()), 0u);
    // Starts from a non-null value, so the null seen afterwards must have been written by the
    // call.
    void* user = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(buffer->GetUserData(&user), S_OK);
    EXPECT_EQ(user, nullptr);
    EXPECT_TRUE(AllZero(buffer.Get()));
    EXPECT_EQ(RefCountOf(buffer.Get()), 1u);
}

INSTANTIATE_TEST_SUITE_P(Classes, AllocSizeTest,
                         ::testing::Values(SizeCase{0, 128}, SizeCase{1, 128}, SizeCase{128, 128},
                                           SizeCase{129, 256}, SizeCase{1500, 2048}, SizeCase{8192, 8192},
                                           SizeCase{8193, 16384}, SizeCase{kMiB - 1, kMiB},
                                           SizeCase{kMiB, kMiB}, SizeCase{4 * kMiB + 1, 8 * kMiB},
                                           SizeCase{8 * kMiB, 8 * kMiB}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores; the requests differ, so the number is enough.
                             return "Request" + std::to_string(info.param.request);
                         });

TEST_F(MemoryAllocatorTest, RequestAboveTheLimitFailsWithALogLine)
{
    CaptureLogMgr log;
    // A marker that is never dereferenced. It shows that a request above the limit leaves the out
    // pointer alone, whereas a failure further on sets it to null.
    IWBuffer* untouched = reinterpret_cast<IWBuffer*>(0x1);
    EXPECT_EQ(m_allocator.Alloc(8 * kMiB + 1, &untouched), E_OUTOFMEMORY);
    EXPECT_EQ(untouched, reinterpret_cast<IWBuffer*>(0x1));
    EXPECT_EQ(log.Count("Alloc memory failed,size 8388609 out of maxsize 8388608."), 1u);
}

// 9000000 is above 8388608, so it fails for its size even though the pointer is null as well; 100
// passes the size check and then fails for the pointer.
TEST_F(MemoryAllocatorTest, SizeLimitIsCheckedBeforeTheOutPointer)
{
    EXPECT_EQ(m_allocator.Alloc(100, nullptr), E_POINTER);
    EXPECT_EQ(m_allocator.Alloc(9000000, nullptr), E_OUTOFMEMORY);
}

TEST_F(MemoryAllocatorTest, InitLogsItsSettings)
{
    CaptureLogMgr log;
    // The fixture has already initialised this allocator, so this also shows that Init may be
    // repeated. Shift is 7 because 128 is 2 to the 7th.
    ASSERT_TRUE(m_allocator.Init(128, 8 * kMiB, 10));
    EXPECT_EQ(log.Count("Int memory allocator,cbAlign = 128,MaxSize = 8388608,IncCount = 10,ArraySize = 17,Shift = 7."),
              1u);
}

TEST_F(MemoryAllocatorTest, ReusedBufferComesBackCleared)
{
    CFramePtr<IWBuffer> buffer = Alloc(300);
    uint8_t* data = DataOf(buffer.Get());
    // 300 bytes come from the 512 class; the whole capacity is dirtied, so a clear of the
    // requested part alone would be caught.
    std::memset(data, 0xEE, SizeOf(buffer.Get()));
    ASSERT_EQ(buffer->SetDataLen(200), S_OK);
    int tag = 0;
    ASSERT_EQ(buffer->SetUserData(&tag), S_OK);
    // Drops the last reference. The address in data is kept only to recognise the buffer when it
    // comes back.
    buffer.Reset();

    CFramePtr<IWBuffer> again = Alloc(300);
    ASSERT_EQ(DataOf(again.Get()), data) << "the same buffer is handed out again";
    EXPECT_EQ(LengthOf(again.Get()), 0u);
    void* user = nullptr;
    ASSERT_EQ(again->GetUserData(&user), S_OK);
    EXPECT_EQ(user, nullptr);
    EXPECT_TRUE(AllZero(again.Get()));
}

// A buffer taken without the fill is reset like any other (no length, no user data); only its
// bytes are left, and the next ordinary Alloc of it clears them again.
TEST_F(MemoryAllocatorTest, UnfilledBufferIsResetAndLaterAllocsStillClear)
{
    CFramePtr<IWBuffer> buffer = Alloc(300);
    uint8_t* data = DataOf(buffer.Get());
    int tag = 0;
    ASSERT_EQ(buffer->SetUserData(&tag), S_OK);
    ASSERT_EQ(buffer->SetDataLen(300), S_OK);
    buffer.Reset();

    CFramePtr<IWBuffer> unfilled;
    ASSERT_EQ(m_allocator.AllocUnfilled(300, unfilled.OutTyped()), S_OK);
    ASSERT_EQ(DataOf(unfilled.Get()), data);
    EXPECT_EQ(LengthOf(unfilled.Get()), 0u);
    void* user = nullptr;
    ASSERT_EQ(unfilled->GetUserData(&user), S_OK);
    EXPECT_EQ(user, nullptr);
    // Dirties the buffer once more, so the final check proves that Alloc clears it however it was
    // handed out the time before.
    std::memset(data, 0xEE, SizeOf(unfilled.Get()));
    unfilled.Reset();

    CFramePtr<IWBuffer> again = Alloc(300);
    ASSERT_EQ(DataOf(again.Get()), data);
    EXPECT_TRUE(AllZero(again.Get()));
    IWBuffer* raw = nullptr;
    EXPECT_EQ(m_allocator.AllocUnfilled(9000000, &raw), E_OUTOFMEMORY);
    EXPECT_EQ(m_allocator.AllocUnfilled(100, nullptr), E_POINTER);
}

// The pool works as a stack: b is released after a, so the next request of that class gets b.
TEST_F(MemoryAllocatorTest, LastReleasedBufferIsHandedOutFirst)
{
    CFramePtr<IWBuffer> a = Alloc(1000);
    CFramePtr<IWBuffer> b = Alloc(1000);
    const uint8_t* dataB = DataOf(b.Get());
    a.Reset();
    b.Reset();
    EXPECT_EQ(DataOf(Alloc(1000).Get()), dataB);
}

TEST_F(MemoryAllocatorTest, BufferGoesBackOnlyWithItsLastReference)
{
    CFramePtr<IWBuffer> buffer = Alloc(64);
    const uint8_t* data = DataOf(buffer.Get());
    // Detach gives up the smart pointer's ownership without releasing, so the count is still 1 and
    // the calls below manage it by hand.
    IWBuffer* raw = buffer.Detach();
    EXPECT_EQ(raw->AddRef(), 2u);
    EXPECT_EQ(raw->Release(), 1u);
    // Still held: a new allocation of the class must not get it.
    CFramePtr<IWBuffer> other = Alloc(64);
    EXPECT_NE(DataOf(other.Get()), data);
    EXPECT_EQ(raw->Release(), 0u);
    EXPECT_EQ(DataOf(Alloc(64).Get()), data);
}

TEST_F(MemoryAllocatorTest, LargeRequestsRefillOneBufferAtATime)
{
    {
        // Both this request and the one for exactly 1 MiB are served by the 1 MiB class. The
        // refill size thus depends on the requested bytes and not on the class: one byte less
        // still brings ten buffers.
        CFramePtr<IWBuffer> below = Alloc(kMiB - 1);
        EXPECT_EQ(m_allocator.CountBuffers(), 10u);
    }
    // Starts over with empty classes; otherwise the ten buffers made above would serve the next
    // requests and no refill would be seen.
    ASSERT_TRUE(m_allocator.Init(128, 8 * kMiB, 10));
    {
        CFramePtr<IWBuffer> at = Alloc(kMiB);
        EXPECT_EQ(m_allocator.CountBuffers(), 1u);
        CFramePtr<IWBuffer> second = Alloc(kMiB);
        EXPECT_EQ(m_allocator.CountBuffers(), 2u);
    }
    // Small classes grow by the grow count, and a refill serves the following requests.
    std::vector<CFramePtr<IWBuffer>> held;
    for (int i = 0; i < 10; ++i)
        held.push_back(Alloc(100));
    // Two large buffers and one refill of ten make 12, held and pooled ones counted alike. The
    // eleventh small request finds its class empty and adds ten more, giving 22.
    EXPECT_EQ(m_allocator.CountBuffers(), 12u);
    held.push_back(Alloc(100));
    EXPECT_EQ(m_allocator.CountBuffers(), 22u);
}

TEST_F(MemoryAllocatorTest, BuffersOfOneRefillDoNotOverlap)
{
    std::vector<CFramePtr<IWBuffer>> held;
    // With ten buffers to a refill, 25 span three refills, so neighbours within a block and
    // buffers of different blocks are both covered. All are filled before any is checked, so a
    // later write into an earlier buffer shows.
    for (int i = 0; i < 25; ++i)
    {
        held.push_back(Alloc(256));
        std::memset(DataOf(held.back().Get()), i, 256);
    }
    for (int i = 0; i < 25; ++i)
    {
        const uint8_t* data = DataOf(held[i].Get());
        EXPECT_TRUE(std::all_of(data, data + 256, [i](uint8_t b) { return b == i; })) << i;
    }
}

TEST_F(MemoryAllocatorTest, AppendAndSetRefuseWhatDoesNotFit)
{
    CFramePtr<IWBuffer> buffer = Alloc(128);
    std::vector<uint8_t> bytes(300, 0xAB);
    ASSERT_EQ(buffer->SetData(bytes.data(), 128), S_OK);
    EXPECT_EQ(LengthOf(buffer.Get()), 128u);

    // The buffer is full at 128 bytes. A refused call must leave the data length as it was.
    EXPECT_EQ(buffer->AppendData(bytes.data(), 1), E_OUTOFMEMORY);
    EXPECT_EQ(LengthOf(buffer.Get()), 128u);
    EXPECT_EQ(buffer->SetData(bytes.data(), 129), E_OUTOFMEMORY);
    EXPECT_EQ(LengthOf(buffer.Get()), 128u);
    EXPECT_EQ(buffer->SetData(nullptr, 1), E_POINTER);
    EXPECT_EQ(buffer->AppendData(nullptr, 1), E_POINTER);

    // The data length is the holder's to keep in range.
    EXPECT_EQ(buffer->SetDataLen(500), S_OK);
    EXPECT_EQ(LengthOf(buffer.Get()), 500u);

    // A length that would wrap the 32-bit sum is still refused.
    ASSERT_EQ(buffer->SetDataLen(16), S_OK);
    // 16 + 0xFFFFFFF8 wraps to 8 in 32 bits, which would seem to fit into 128.
    EXPECT_EQ(buffer->AppendData(bytes.data(), 0xFFFFFFF8u), E_OUTOFMEMORY);
    EXPECT_EQ(LengthOf(buffer.Get()), 16u);
}

TEST_F(MemoryAllocatorTest, AppendAddsBehindTheDataInUse)
{
    CFramePtr<IWBuffer> buffer = Alloc(128);
    const uint8_t first[] = {1, 2, 3};
    const uint8_t second[] = {4, 5};
    ASSERT_EQ(buffer->SetData(first, sizeof(first)), S_OK);
    ASSERT_EQ(buffer->AppendData(second, sizeof(second)), S_OK);
    EXPECT_EQ(LengthOf(buffer.Get()), 5u);
    const uint8_t expected[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(std::memcmp(DataOf(buffer.Get()), expected, sizeof(expected)), 0);
    // 5 bytes are in use, and 5 + 123 is exactly the capacity of 128.
    std::vector<uint8_t> rest(123, 9);
    EXPECT_EQ(buffer->AppendData(rest.data(), 123), S_OK) << "filling to the last byte is allowed";
    EXPECT_EQ(buffer->GetDataLen(nullptr), E_POINTER);
    EXPECT_EQ(buffer->GetBufferSize(nullptr), E_POINTER);
    EXPECT_EQ(buffer->GetBuffer(nullptr), E_POINTER);
    EXPECT_EQ(buffer->GetUserData(nullptr), E_POINTER);
}

// 100 is lowered to 64, and the classes 64, 128, 256, 512 and 1024 cover a limit of 1000. The
// limit need not be a power of two: a request for 1000 gets 1024 bytes.
TEST(MemoryAllocatorInitTest, AlignmentIsRoundedDownToAPowerOfTwo)
{
    CMemoryAllocator allocator(nullptr);
    ASSERT_TRUE(allocator.Init(100, 1000, 4));
    EXPECT_EQ(allocator.GetAlign(), 64u);
    EXPECT_EQ(allocator.GetArraySize(), 5u);
    IWBuffer* buffer = nullptr;
    ASSERT_EQ(allocator.Alloc(1000, &buffer), S_OK);
    EXPECT_EQ(SizeOf(buffer), 1024u);
    EXPECT_EQ(allocator.CountBuffers(), 4u);
    buffer->Release();
    ASSERT_EQ(allocator.Alloc(0, &buffer), S_OK);
    EXPECT_EQ(SizeOf(buffer), 64u);
    buffer->Release();
}

// 256 is 2 to the 8th and 262144 is 2 to the 18th, so 18 - 8 + 1 = 11 classes.
TEST(MemoryAllocatorInitTest, ConstructionDefaultsWouldGiveElevenClasses)
{
    CMemoryAllocator allocator(nullptr);
    ASSERT_TRUE(allocator.Init(256, 262144, 10));
    EXPECT_EQ(allocator.GetArraySize(), 11u);
}

// The largest power of two in 32 bits is 2147483648; covering the limit given here would take a
// class of 2 to the 32nd. Init then refuses altogether, and later requests fail.
TEST(MemoryAllocatorInitTest, ClassesThatWouldOverflowThirtyTwoBitsAreRefused)
{
    CMemoryAllocator allocator(nullptr);
    EXPECT_FALSE(allocator.Init(256, 0xFFFFFFFFu, 10));
    IWBuffer* buffer = nullptr;
    EXPECT_EQ(allocator.Alloc(10, &buffer), E_OUTOFMEMORY);
}

TEST(MemoryAllocatorInitTest, AllocBeforeInitFailsCleanly)
{
    CaptureLogMgr log;
    CMemoryAllocator allocator(nullptr);
    IWBuffer* buffer = reinterpret_cast<IWBuffer*>(0x1);
    // Without Init there are no classes, so even index 0 is out of range. Here the out pointer is
    // set to null.
    EXPECT_EQ(allocator.Alloc(10, &buffer), E_OUTOFMEMORY);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(log.Count("Alloc memory failed,array index 0 out of array size 0."), 1u);
}

// Init accepts a grow count of 0, but a refill then adds nothing, so the request fails with a null
// pointer.
TEST(MemoryAllocatorInitTest, GrowCountZeroGivesNoBuffers)
{
    CMemoryAllocator allocator(nullptr);
    ASSERT_TRUE(allocator.Init(128, 4096, 0));
    IWBuffer* buffer = reinterpret_cast<IWBuffer*>(0x1);
    EXPECT_EQ(allocator.Alloc(10, &buffer), E_OUTOFMEMORY);
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(MemoryAllocatorTest, InterfacesAreAnsweredThroughTheOuterObject)
{
    CFramePtr<IMemoryAllocator> service;
    ASSERT_EQ(m_allocator.NonDelegatingQueryInterface(IID_IMemoryAllocator, service.Out()), S_OK);
    EXPECT_EQ(service.Get(), static_cast<IMemoryAllocator*>(&m_allocator));
    // The reference taken by the query lands on the outer object, whose count starts at 0;
    // releasing the service gives it back there.
    EXPECT_EQ(m_outer.refs.load(), 1u);
    service.Reset();
    EXPECT_EQ(m_outer.refs.load(), 0u);

    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(m_allocator.NonDelegatingQueryInterface(IID_IWBuffer, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(m_allocator.NonDelegatingQueryInterface(IID_IMemoryAllocator, nullptr), E_POINTER);
}

// Each successful query adds a reference to the buffer itself: 1 from Alloc, then 2, then 3.
TEST_F(MemoryAllocatorTest, BufferAnswersItsOwnInterfaces)
{
    CFramePtr<IWBuffer> buffer = Alloc(10);
    CFramePtr<IWBuffer> same;
    ASSERT_EQ(buffer->QueryInterface(IID_IWBuffer, same.Out()), S_OK);
    EXPECT_EQ(same.Get(), buffer.Get());
    EXPECT_EQ(RefCountOf(buffer.Get()), 2u);
    CFramePtr<IUnknown> unknown;
    ASSERT_EQ(buffer->QueryInterface(IID_IUnknown, unknown.Out()), S_OK);
    EXPECT_EQ(RefCountOf(buffer.Get()), 3u);
    void* none = nullptr;
    EXPECT_EQ(buffer->QueryInterface(IID_IMemoryAllocator, &none), E_NOINTERFACE);
    EXPECT_EQ(m_outer.refs.load(), 0u) << "buffers are not aggregated";
}

TEST(MemoryAllocatorLifetimeTest, BufferHeldAcrossClearStaysUsableAndReturnsHarmlessly)
{
    auto allocator = std::make_unique<CMemoryAllocator>(nullptr);
    ASSERT_TRUE(allocator->Init(128, 65536, 10));
    IWBuffer* held = nullptr;
    ASSERT_EQ(allocator->Alloc(4000, &held), S_OK);
    // A second buffer is put back before Clear, so Clear meets one buffer in the pool and one
    // still in use.
    IWBuffer* pooled = nullptr;
    ASSERT_EQ(allocator->Alloc(4000, &pooled), S_OK);
    pooled->Release();

    allocator->Clear();
    EXPECT_EQ(allocator->GetArraySize(), 0u);
    // The holder may still use every byte of its buffer.
    std::memset(DataOf(held), 0x77, SizeOf(held));
    ASSERT_EQ(held->AppendData("x", 1), S_OK);

    // A new generation of classes never hands out the held buffer's memory.
    ASSERT_TRUE(allocator->Init(128, 65536, 10));
    IWBuffer* fresh = nullptr;
    ASSERT_EQ(allocator->Alloc(4000, &fresh), S_OK);
    // Both requests use the 4096 class, so a mix-up of old and new memory would show here.
    EXPECT_NE(DataOf(fresh), DataOf(held));
    fresh->Release();
    // Only the ten buffers of the new classes are counted; the one held since before Clear no
    // longer belongs to them.
    EXPECT_EQ(allocator->CountBuffers(), 10u);

    // Even with the allocator gone, the last release frees the old memory without harm.
    allocator.reset();
    // The held buffer had no data length yet, so the append wrote x to byte 0, and the last byte
    // keeps the earlier fill.
    EXPECT_EQ(DataOf(held)[0], 'x');
    EXPECT_EQ(DataOf(held)[SizeOf(held) - 1], 0x77);
    EXPECT_EQ(held->Release(), 0u);
}

TEST(MemoryAllocatorLifetimeTest, FrameObjectCountCoversPooledBuffers)
{
    // Other objects may already be alive, so the test compares with this starting value instead of
    // zero.
    const int32_t before = FRAMEWORKSDK::FrameObjectCount.load();
    {
        CMemoryAllocator allocator(nullptr);
        ASSERT_TRUE(allocator.Init(128, 4096, 10));
        IWBuffer* buffer = nullptr;
        ASSERT_EQ(allocator.Alloc(10, &buffer), S_OK);
        // Ten buffers from one refill and the allocator itself make 11; the nine idle buffers
        // count like the one in use.
        EXPECT_EQ(FRAMEWORKSDK::FrameObjectCount.load(), before + 11);
        buffer->Release();
    }
    EXPECT_EQ(FRAMEWORKSDK::FrameObjectCount.load(), before);
}

TEST_F(MemoryAllocatorTest, ThreadsSharingClassesNeverShareABuffer)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    const uint32_t sizes[] = {100, 700, 1500, 5000, 20000};
    std::vector<std::thread> threads;
    std::atomic<int> corrupt{0};
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            std::vector<CFramePtr<IWBuffer>> held;
            for (int i = 0; i < kRounds; ++i)
            {
                CFramePtr<IWBuffer> buffer;
                // Each thread steps through all five sizes from its own starting point, so the
                // threads keep meeting in the same classes. A failed request is counted as an
                // error too.
                if (m_allocator.Alloc(sizes[(t + i) % 5], buffer.OutTyped()) != S_OK)
                {
                    ++corrupt;
                    continue;
                }
                // Gives 1, 17, 33 and so on up to 113: distinct for each thread and never the 0 of
                // a cleared buffer. Only 64 bytes are marked, which fits even the smallest request
                // of 100.
                const uint8_t mark = static_cast<uint8_t>(t * 16 + 1);
                uint8_t* data = DataOf(buffer.Get());
                std::memset(data, mark, 64);
                held.push_back(std::move(buffer));
                // Up to six buffers stay held between rounds. The seventh pushes out the oldest,
                // which must still bear this thread's mark; any other value means that the buffer
                // was handed out twice or cleared while in use.
                if (held.size() > 6)
                {
                    const uint8_t* old = DataOf(held.front().Get());
                    if (!std::all_of(old, old + 64, [mark](uint8_t b) { return b == mark; }))
                        ++corrupt;
                    held.erase(held.begin());
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(corrupt.load(), 0);
}

} // namespace
