// The decisions of the video parameter adjuster, apart from the encoder they act on: a report
// ring, a four-state machine that lowers the bit rate on overload or a rising round trip and
// raises it 8 percent every second calm report, a bandwidth cap from the receivers' reports and
// the path bandwidth handed to the sender's pacing.
//
// Every call returns what the adjuster must do to the encoder and the sender, so that its owner
// can make those calls after releasing its lock: an encoder may answer SetBitrate with a call
// back into the adjuster on the same thread.
#pragma once

#include "avqostransfer/AVQosTypes.h"
#include "wmultiavmp/adjust/AVAutoAdjustParam.h"

#include <cstdint>
#include <optional>

namespace wmultiavmp {

// What one report asks for, to be carried out in this order.
struct VideoAdjustActions
{
    bool registerListener = false;       // first acted-on report: listen to the encoder's range
    std::optional<uint32_t> pathKbps;    // hand to the sender's pacing (OnREMBChange)
    bool notifyLowBandwidth = false;     // the cap sat at the minimum for over a minute
    std::optional<uint32_t> setBitrate;  // bit/s for the encoder
    bool bitrateUnknown = false;         // a step wanted the encoder's bit rate and had none
};

class CVideoAdjustCore
{
public:
    enum State : uint32_t
    {
        kHolding = 0,
        kDecreasing = 1,
        kSettling = 2,
        kIncreasing = 3,
    };
    enum Direction : uint32_t
    {
        kNone = 0,
        kDown = 1,
        kUp = 2,
    };

    static constexpr uint32_t kBandwidthFactor = 930;    // bit/s per kbit/s of stream bandwidth
    static constexpr uint32_t kUnlimitedKbps = 65280;    // what reports carry without a figure
    static constexpr uint32_t kLowBandwidthNoticeMs = 60000;
    static constexpr uint32_t kCalmReportsBeforeRise = 20;
    static constexpr uint32_t kRisePercent = 8;

    // now: the millisecond tick, the start of the first low-bandwidth minute.
    explicit CVideoAdjustCore(uint32_t now);

    // One receiver report. encoderBitrate: the encoder's bit rate in bit/s as read just before,
    // or nothing when it could not be read. video: the video thresholds in force.
    VideoAdjustActions OnQosState(const AVQosState& report, uint32_t now,
                                  std::optional<uint32_t> encoderBitrate,
                                  const AVAdjustParamSet& video);

    // The encoder's range and whether it adapts at all.
    void OnBandwidthAdaptationRange(uint32_t minBitrate, uint32_t maxBitrate, bool automatic);
    // The encoder's bit rate in bit/s. True when it outgrew the path: the pacing must be switched
    // off (OnREMBChange with kUnlimitedKbps) and adaptation waits for three new reports.
    bool OnEncodeBitrate(uint32_t bitsPerSecond);

    uint32_t State() const { return m_state; }
    uint32_t BandwidthCap() const { return m_cap; }
    uint32_t PathKbps() const { return m_pathKbps; }
    uint32_t MinBitrate() const { return m_minBitrate; }
    uint32_t MaxBitrate() const { return m_maxBitrate; }
    bool Automatic() const { return m_auto; }
    uint32_t CalmCount() const { return m_calmCount; }
    double RttTrend() const { return m_rttTrend; }

private:
    const AVQosState& Current() const { return m_ring[m_reportCounter % 3]; }
    const AVQosState& Previous() const { return m_ring[(m_reportCounter + 2) % 3]; }
    bool RttRising();
    void Evaluate(const AVAdjustParamSet& video);
    bool Recovering(const AVAdjustParamSet& video) const;
    int Apply(std::optional<uint32_t> encoderBitrate, VideoAdjustActions& actions);
    void Step(std::optional<uint32_t> encoderBitrate, const AVAdjustParamSet& video,
              VideoAdjustActions& actions);

    bool m_auto = true;
    uint32_t m_state = kHolding;
    AVQosState m_ring[3]{};
    uint32_t m_reportCounter = 0;
    uint32_t m_calmCount = 0;
    uint32_t m_stepCount = 0;
    uint32_t m_cap = kUnlimitedKbps * kBandwidthFactor;
    uint32_t m_pathKbps = kUnlimitedKbps * kBandwidthFactor;
    uint32_t m_minBitrate = 80000;
    uint32_t m_maxBitrate = 10000000;
    uint32_t m_lowBandwidthSince;
    uint32_t m_reportsSinceStart = 0;
    uint32_t m_direction = kNone;
    uint32_t m_percent = 0;
    bool m_firstReport = true;
    double m_rttTrend = 0.0;
};

} // namespace wmultiavmp
