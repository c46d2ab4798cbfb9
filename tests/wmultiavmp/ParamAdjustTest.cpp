// The adjusters on encoder sources: nothing happens without a source or with adaptation off,
// the listener is registered on the first report and removed on detach, decisions reach the
// encoder and the sender's pacing, and the encoder's callbacks race reports and detach safely.
#include "wmultiavmp/adjust/AudioParamAdjust.h"
#include "wmultiavmp/adjust/VideoParamAdjust.h"

#include "WAVDevice/IAudioEncSource.h"
#include "avqostransfer/QosClock.h"
#include "fakes/FakeVideoDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace wmultiavmp {
namespace {

// Every report shares the same round trip and bandwidths, so a test varies only the overload and
// the FEC loss. With both left at 0 a report leads to no new encoder rate, and the path bandwidth
// of 2000 is the figure the pacing checks expect back.
AVQosState Report(uint32_t overload = 0, uint32_t downFecLoss = 0)
{
    AVQosState report;
    report.uiRtt = 20;
    report.uiStreamBandwidth = 65280;
    report.uiPathBandwidth = 2000;
    report.uiDownOverload = overload;
    report.uiDownFecLossRate = downFecLoss;
    return report;
}

// Keeps the rates in call order. The lock is needed because the race test drives the adjuster, and
// so possibly this listener, from two threads at once; Values returns a copy, so a check never
// reads the list while it grows.
class RecordingPacing final : public AVParamOnREMBChange
{
public:
    void OnREMBChange(uint32_t kbps) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_values.push_back(kbps);
    }
    std::vector<uint32_t> Values()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_values;
    }

private:
    std::mutex m_lock;
    std::vector<uint32_t> m_values;
};

class VideoParamAdjustTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        params.InitParam();
        Video_CapEnc_Param param;
        // The starting rate is the base for the steps the tests expect: a cut to 850000 is 15 %
        // off this 1000000.
        param.encParam.nBitRate = 1000000;
        source.SetParam(&param);
        adjust.SetListener(&pacing);
    }

    avqos_transfer::ManualQosClock clock{5000};
    CAVAutoAdjustParam params{"/nonexistent/qos.data"};
    fakes::FakeVideoDevice source{7};
    RecordingPacing pacing;
    // Declared last so that it is destroyed first: its destructor takes the listener off the
    // source, so source must still exist then, as must the pacing it was handed.
    CVideoParamAdjust adjust{7, clock, params};
};

TEST_F(VideoParamAdjustTest, ActsOnlyWithASourceAndAdaptationOn)
{
    // These reports carry overload and loss, but there is no source yet. The next three have a
    // source with adaptation still off, and the empty lists below cover both rounds.
    for (int i = 0; i < 3; ++i)
        adjust.OnQosState(Report(30, 10));
    adjust.SetVideoSource(&source);
    for (int i = 0; i < 3; ++i)
        adjust.OnQosState(Report(30, 10));
    EXPECT_EQ(source.Listener(), nullptr);
    EXPECT_TRUE(source.Bitrates().empty());
    EXPECT_TRUE(pacing.Values().empty());

    adjust.EnableAdaptiveBandwidth(true);
    adjust.OnQosState(Report());
    EXPECT_EQ(source.Listener(), &adjust);
    adjust.OnQosState(Report());
    // The two quiet reports before this one leave the encoder alone; this one cuts 1000000 to
    // 850000. The pacing hears of the path's 2000 only once over all three reports, since the path
    // stays the same.
    adjust.OnQosState(Report(30, 10));
    EXPECT_EQ(source.Bitrates(), std::vector<uint32_t>{850000});
    EXPECT_EQ(pacing.Values(), std::vector<uint32_t>{2000});
}

TEST_F(VideoParamAdjustTest, DetachUnregistersAndStopsActing)
{
    adjust.SetVideoSource(&source);
    adjust.EnableAdaptiveBandwidth(true);
    adjust.OnQosState(Report());
    // Proves the listener was really registered, as otherwise the null check after the detach
    // would pass without the detach doing anything.
    ASSERT_EQ(source.Listener(), &adjust);
    adjust.DetachSource();
    EXPECT_EQ(source.Listener(), nullptr);
    for (int i = 0; i < 3; ++i)
        adjust.OnQosState(Report(30, 10));
    EXPECT_TRUE(source.Bitrates().empty());
}

TEST_F(VideoParamAdjustTest, DestructionUnregisters)
{
    {
        // The inner scope ends this adjuster's life while the fixture's source lives on, so the
        // source can be asked afterwards whether it still holds the dead listener.
        CVideoParamAdjust local(8, clock, params);
        local.SetVideoSource(&source);
        local.EnableAdaptiveBandwidth(true);
        local.OnQosState(Report());
        ASSERT_EQ(source.Listener(), &local);
    }
    EXPECT_EQ(source.Listener(), nullptr);
}

// The encoder reports its rate in bit/s; above two thirds of the path the pacing is switched off.
TEST_F(VideoParamAdjustTest, EncoderRateSwitchesPacingOff)
{
    adjust.SetVideoSource(&source);
    adjust.EnableAdaptiveBandwidth(true);
    for (int i = 0; i < 3; ++i)
        adjust.OnQosState(Report());
    ASSERT_EQ(pacing.Values(), std::vector<uint32_t>{2000});
    // Two thirds of the 2000 kbit/s path is about 1333 kbit/s. 1300000 bit/s is 1300 kbit/s and
    // stays below, so no value is added; 1400000 bit/s is above and brings the 65280 that stands
    // for pacing off.
    source.Listener()->OnEncodeBitrate(1300000);
    EXPECT_EQ(pacing.Values().size(), 1u);
    source.Listener()->OnEncodeBitrate(1400000);
    EXPECT_EQ(pacing.Values(), (std::vector<uint32_t>{2000, 65280}));
}

// Reports, encoder callbacks and a detach from three threads (for the thread sanitizer).
TEST_F(VideoParamAdjustTest, CallbacksRaceReportsAndDetach)
{
    adjust.SetVideoSource(&source);
    adjust.EnableAdaptiveBandwidth(true);
    // Registers the listener before the threads start, so the detach has something to remove.
    adjust.OnQosState(Report());
    std::atomic<bool> stop{false};
    std::thread encoder([&] {
        uint32_t rate = 100000;
        while (!stop.load())
        {
            // Calls the adjuster directly and not through source.Listener(), which turns null once
            // the detach has run.
            adjust.OnEncodeBitrate(rate);
            // The rate climbs in steps of 100000 to 3000000 and starts over, so the upper bound,
            // 2000000 plus the remainder by 7, differs from one pass to the next (2000005, then
            // 2000003).
            adjust.OnBandwidthAdaptationRange(80000, 2000000 + rate % 7, true);
            rate = rate % 3000000 + 100000;
        }
    });
    std::thread qos([&] {
        // One report in three, starting with the first, carries overload 30; all of them carry the
        // FEC loss of 20.
        for (int i = 0; i < 2000; ++i)
            adjust.OnQosState(Report(i % 3 ? 0 : 30, 20));
    });
    qos.join();
    // The reports are over by now, but the encoder loop ends only at stop, which is set after the
    // detach, so its callbacks can still arrive during and after it.
    adjust.DetachSource();
    stop.store(true);
    encoder.join();
    EXPECT_EQ(source.Listener(), nullptr);
}

// An audio encoder that keeps the rate it is given.
class FakeAudioEncoder final : public IAudioEncSource
{
public:
    HRESULT QueryInterface(REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    // Constant counts: the encoder lives on the test's stack and no Release may delete it.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT AddDataSink(IAudioDataSink*, uint64_t) override { return S_OK; }
    HRESULT RemoveDataSink(IAudioDataSink*) override { return S_OK; }
    HRESULT SetParam(uint32_t type, const void* value, uint32_t size) override
    {
        // Only a four-byte bitrate is accepted; a refused call changes neither the rate nor sets,
        // so sets counts accepted rates only.
        if (type != AUDIO_PARAM_ENC_BITRATE || size != 4)
            return E_INVALIDARG;
        std::memcpy(&bitrate, value, 4);
        ++sets;
        return S_OK;
    }
    HRESULT GetParam(uint32_t type, void* value, uint32_t size) override
    {
        if (size != 4)
            return E_INVALIDARG;
        // Only the codec question gets its own answer; any other type reads back the current
        // bitrate.
        const uint32_t answer = type == AUDIO_PARAM_ENC_CODEC ? 21 : bitrate;
        std::memcpy(value, &answer, 4);
        return S_OK;
    }
    HRESULT Enable(bool) override { return S_OK; }

    uint32_t bitrate = 12000;
    int sets = 0;
};

TEST(AudioParamAdjust, StepsUpAndPassesBadReportsOn)
{
    CAVAutoAdjustParam params("/nonexistent/qos.data");
    params.InitParam();
    int reductions = 0;
    FakeAudioEncoder encoder;
    // The callback counts how often the adjuster passes a bad report on instead of acting on the
    // audio rate itself.
    CAudioParamAdjust adjust(3, params, [&] { ++reductions; });
    for (int i = 0; i < 5; ++i)
        adjust.OnQosState(AVQosState{});
    EXPECT_EQ(encoder.sets, 0); // no source yet
    adjust.SetAudioSource(&encoder);
    for (int i = 0; i < 5; ++i)
        adjust.OnQosState(AVQosState{});
    EXPECT_EQ(encoder.sets, 0); // adaptation off
    adjust.EnableAdaptiveBandwidth(true);
    // The same five reports that did nothing without a source or with adaptation off now lift the
    // rate from 12000 to 12650.
    for (int i = 0; i < 5; ++i)
        adjust.OnQosState(AVQosState{});
    EXPECT_EQ(encoder.bitrate, 12650u);

    AVQosState bad;
    bad.bQualityBad = 1;
    // Two bad reports in a row lead to a single callback, and the encoder keeps its 12650.
    adjust.OnQosState(bad);
    adjust.OnQosState(bad);
    EXPECT_EQ(reductions, 1);
    EXPECT_EQ(encoder.bitrate, 12650u);

    adjust.DetachSource();
    for (int i = 0; i < 5; ++i)
        adjust.OnQosState(AVQosState{});
    EXPECT_EQ(encoder.bitrate, 12650u);
}

} // namespace
} // namespace wmultiavmp
