// The processor under load: no allocation per frame once warmed up, the adaptation listener
// called without the processor's lock, and setters racing a stream of frames (meant for the
// ThreadSanitizer tree as much as for the default one).
#include "AllocationCounter.h"
#include "MediaTestUtil.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace wvideo_test;

namespace {

constexpr int kLoadW = 160;
constexpr int kLoadH = 120;

class ProcessorLoad : public ProcessorFixture
{
};

std::atomic<uint64_t> g_delivered{0};
void CountOnly(void*, const uint8_t*, uint32_t, bool)
{
    g_delivered.fetch_add(1);
}

TEST_F(ProcessorLoad, NoAllocationPerFrameAfterWarmUp)
{
    // Without a log callback no statistics record is built; the sink only counts.
    WVideo_Initialize(7, nullptr, nullptr);
    m_proc->Stop();
    m_proc = std::make_unique<WVideo::CVideoProcessor>(8, nullptr, &CountOnly, &TestTick);
    ASSERT_TRUE(m_proc->Start());
    m_proc->EnableEncode(true);
    // RGB input, rotated and scaled: every step of the path runs.
    ASSERT_TRUE(m_proc->SetParam(0, Header(kCsRGB32, 320, 240), 30, false, false, false, ProcParam(30, 90)));
    ASSERT_TRUE(m_proc->AdjustVideoParamByWndSize(160, 120));
    const std::vector<uint8_t> pic = MakePacked(320, 240, 4, 1);
    Prime(pic);
    Process(pic);
    for (int i = 0; i < 5; ++i)
        Encode(pic);
    const uint64_t before = g_delivered.load();
    StartCountingAllocations();
    for (int i = 0; i < 20; ++i)
        Encode(pic);
    const uint64_t allocations = StopCountingAllocations();
    EXPECT_EQ(g_delivered.load() - before, 20u);
    EXPECT_EQ(allocations, 0u);
}

// Calls back into the processor from another thread while it is being told: that would
// deadlock if the processor held its lock around the call.
class CallingBackListener : public IBandwidthAdaptationRangeChange
{
public:
    explicit CallingBackListener(WVideo::CVideoProcessor& proc) : m_proc(proc) {}
    void OnBandwidthAdaptationRange(uint32_t min, uint32_t max, bool automatic) override
    {
        CallBack();
        calls.push_back("range " + std::to_string(min) + " " + std::to_string(max) + (automatic ? " auto" : " manual"));
    }
    void OnEncodeBitrate(uint32_t bitrate) override
    {
        CallBack();
        calls.push_back("bitrate " + std::to_string(bitrate));
    }
    std::vector<std::string> calls;

private:
    void CallBack()
    {
        std::thread other([&] {
            Video_Encoder_Param p{};
            m_proc.GetEncoderParam(&p);
        });
        other.join();
    }
    WVideo::CVideoProcessor& m_proc;
};

TEST_F(ProcessorLoad, AdaptationListenerIsToldWithoutTheProcessorLock)
{
    CallingBackListener listener(*m_proc);
    ASSERT_TRUE(m_proc->SetAdaptationListener(&listener));
    ASSERT_TRUE(m_proc->SetVideoMinBitRate(100000));
    ASSERT_TRUE(m_proc->SetParam(1, Header(kCsI420, 320, 240), 30, false, false, false, ProcParam(30, 0, 1000000)));
    ASSERT_TRUE(m_proc->SetAdaptationListener(nullptr));
    ASSERT_TRUE(m_proc->SetVideoMinBitRate(90000));
    const std::vector<std::string> expected = {
        "range 80000 3000000 auto",  // attached
        "range 100000 3000000 auto", // new minimum
        "range 100000 300000 auto",  // 320 x 240: level 0
        "bitrate 300000",
    };
    EXPECT_EQ(listener.calls, expected);
}

TEST_F(ProcessorLoad, SettersRaceAStreamOfFrames)
{
    // The system clock paces this one; what counts is that nothing races or deadlocks.
    m_proc->Stop();
    m_proc = std::make_unique<WVideo::CVideoProcessor>(9, &m_sink, &EncodedSink::Callback);
    ASSERT_TRUE(m_proc->Start());
    m_proc->EnableEncode(true);
    ASSERT_TRUE(
        m_proc->SetParam(1, Header(kCsI420, kLoadW, kLoadH), 30, false, false, false, ProcParam()));
    const std::vector<uint8_t> pic = MakeI420(kLoadW, kLoadH, 1);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done.load()) {
            m_proc->WriteVideoSample(pic.data(), static_cast<uint32_t>(pic.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    CallingBackListener listener(*m_proc);
    std::thread setters([&] {
        for (int i = 0; i < 40; ++i) {
            m_proc->SetVideoBitRate(100000 + 5000 * static_cast<uint32_t>(i % 20));
            m_proc->AdjustVideoParamByWndSize(static_cast<uint16_t>(320 + 16 * (i % 3)), 240);
            m_proc->SetText3(i % 3, (i % 2) ? L"x" : nullptr, 0, 1, 10, 0, 0);
            m_proc->EnableEncode(i % 5 != 0);
            m_proc->SetAdaptationListener((i % 2) ? &listener : nullptr);
            m_proc->SetRawDataCallback(nullptr, nullptr);
            m_proc->SetParam(static_cast<uint32_t>(i % 4), Header(kCsI420, kLoadW, kLoadH), 30,
                             false, false, (i % 7) == 0, ProcParam(30, (i % 4) * 90));
            Video_Encoder_Param p{};
            m_proc->GetEncoderParam(&p);
        }
        m_proc->SetAdaptationListener(nullptr);
        m_proc->EnableEncode(true);
    });
    setters.join();
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count() >= 3; }));
    done.store(true);
    writer.join();
    m_proc->Stop();
}

} // namespace
