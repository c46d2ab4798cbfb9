// The video adjuster's state machine.
#include "wmultiavmp/adjust/VideoAdjustCore.h"

#include "avqostransfer/QosClock.h"

#include <algorithm>

namespace wmultiavmp {

// Turns receiver reports into bit rate steps without calling the encoder itself. OnQosState stores
// a report in a three-slot ring, derives the cap and runs Step, which gets a direction and
// percentage from Evaluate and lets Apply compute the new rate. Evaluate and Apply meet only in
// m_direction and m_percent, so these must be set before Apply runs. Nothing here locks; the owner
// must serialise the calls.
CVideoAdjustCore::CVideoAdjustCore(uint32_t now) : m_lowBandwidthSince(now) {}

// The first two reports after the start, or after OnEncodeBitrate resets the count, only fill the
// ring; the third sets the cap and steps. With m_auto off a report is dropped before it reaches
// the ring.
VideoAdjustActions CVideoAdjustCore::OnQosState(const AVQosState& report, uint32_t now,
                                                std::optional<uint32_t> encoderBitrate,
                                                const AVAdjustParamSet& video)
{
    VideoAdjustActions actions;
    if (!m_auto)
        return actions;
    if (m_firstReport)
    {
        m_firstReport = false;
        actions.registerListener = true;
    }
    ++m_reportCounter;
    m_ring[m_reportCounter % 3] = report;
    // The first reports of a stream describe the path before the encoder settled.
    if (++m_reportsSinceStart < 3)
        return actions;

    m_pathKbps = report.uiPathBandwidth;
    actions.pathKbps = m_pathKbps;

    // The receivers' figure comes from the network: a value too large for 32 bits means "no
    // limit here", never a small cap made by wrapping.
    const uint64_t wide = static_cast<uint64_t>(report.uiStreamBandwidth) * kBandwidthFactor;
    // A stream bandwidth of 1000 gives 930000 bit/s; figures above 4618244 saturate.
    const uint32_t target = static_cast<uint32_t>(std::min<uint64_t>(wide, UINT32_MAX));
    if (target != m_cap)
    {
        // A higher cap is room to rise at once rather than after twenty calm reports.
        if (target > m_cap)
            m_calmCount = std::max(m_calmCount, kCalmReportsBeforeRise - 1);
        m_state = kIncreasing;
        // Step adds one, so the count reaches 2 on this same report and a calm one rises at once,
        // trimmed to the new cap by Apply. A lower cap takes hold the same way: 1000000 under a
        // cap of 500000 becomes 500000.
        m_stepCount = 1;
        m_cap = target;
    }
    if (m_cap <= m_minBitrate)
    {
        m_cap = m_minBitrate;
        if (avqos_transfer::TickElapsed(now, m_lowBandwidthSince) > kLowBandwidthNoticeMs)
        {
            actions.notifyLowBandwidth = true;
            m_lowBandwidthSince = now;
        }
    }
    else
    {
        m_lowBandwidthSince = now;
    }
    Step(encoderBitrate, video, actions);
    return actions;
}

// Updates m_rttTrend as a side effect, so it must run no more than once per report. Starting from
// zero, a jump from 100 to 200 gives a trend of 10 and counts as rising; a jump to 150 gives 5 and
// does not, but another 50 on top gives 9.5 and does.
bool CVideoAdjustCore::RttRising()
{
    const AVQosState& current = Current();
    const AVQosState& previous = Previous();
    if (m_reportCounter == 0 || previous.uiRtt == 0)
        return false;
    m_rttTrend = (static_cast<double>(current.uiRtt) - static_cast<double>(previous.uiRtt)) * 0.1 +
                 m_rttTrend * 0.9;
    if (current.uiRtt < 40)
        return false;
    return current.uiRtt > 500 || m_rttTrend > 6.0;
}

void CVideoAdjustCore::Evaluate(const AVAdjustParamSet& video)
{
    const bool rising = RttRising();
    const AVQosState& current = Current();
    if (static_cast<int64_t>(current.uiDownOverload) > video.badBovr)
    {
        // Overloaded receivers: step down by what they still lose after recovery.
        m_direction = kDown;
        // A loss of 3 gives 15, 30 stays 30 and 80 gives 50.
        m_percent = std::clamp<uint32_t>(current.uiDownFecLossRate, 15, 50);
    }
    else if (rising)
    {
        m_direction = kDown;
        m_percent = 15;
    }
    else
    {
        m_direction = kNone;
    }
}

// True when loss falls from at or above goodFecPlr, or overload crosses badBovr strictly: with a
// threshold of 10, 12 to 8 counts and 12 to 10 does not.
bool CVideoAdjustCore::Recovering(const AVAdjustParamSet& video) const
{
    const AVQosState& current = Current();
    const AVQosState& previous = Previous();
    if (static_cast<int64_t>(previous.uiFecLossRate) >= video.goodFecPlr &&
        current.uiFecLossRate < previous.uiFecLossRate)
        return true;
    return static_cast<int64_t>(current.uiDownOverload) < video.badBovr &&
           static_cast<int64_t>(previous.uiDownOverload) > video.badBovr;
}

// Returns -1 when a limit shortened the step, which Step uses to stop climbing. From 1000000 a
// rise of 8 gives 1080000 and a cut of 30 gives 700000; from 90000 a cut of 15 gives 76500, lifted
// to a minimum of 80000.
int CVideoAdjustCore::Apply(std::optional<uint32_t> encoderBitrate, VideoAdjustActions& actions)
{
    if (!encoderBitrate)
    {
        actions.bitrateUnknown = true;
        return 0;
    }
    const uint32_t current = *encoderBitrate;
    // Wide arithmetic: an encoder reporting a very high rate must not wrap to a tiny one.
    uint64_t next = current;
    int result = 0;
    if (m_direction == kUp)
    {
        next = static_cast<uint64_t>(current) * (100 + m_percent) / 100;
        if (next > m_maxBitrate)
        {
            next = m_maxBitrate;
            result = -1;
        }
    }
    else if (m_direction == kDown)
    {
        next = static_cast<uint64_t>(current) * (100 - std::min<uint32_t>(m_percent, 100)) / 100;
        if (next < m_minBitrate)
        {
            next = m_minBitrate;
            result = -1;
        }
    }
    // Runs last so that the cap also overrides the maximum. OnQosState has already lifted the cap
    // to at least the minimum.
    if (next > m_cap)
    {
        next = m_cap;
        if (m_direction == kUp)
            result = -1;
    }
    if (next != current)
        actions.setBitrate = static_cast<uint32_t>(next);
    return result;
}

void CVideoAdjustCore::Step(std::optional<uint32_t> encoderBitrate, const AVAdjustParamSet& video,
                            VideoAdjustActions& actions)
{
    switch (m_state)
    {
    case kDecreasing:
        m_calmCount = 0;
        if (Recovering(video))
        {
            m_state = kSettling;
            return;
        }
        Evaluate(video);
        if (m_direction != kNone)
            Apply(encoderBitrate, actions);
        else
            m_state = kSettling;
        return;
    case kSettling:
        // Only this state counts calm reports. kHolding is entered with a count of zero, so it is
        // left by a cut, a changed cap or a raised maximum.
        ++m_calmCount;
        [[fallthrough]];
    case kHolding:
        Evaluate(video);
        if (m_direction != kNone)
        {
            Apply(encoderBitrate, actions);
            m_state = kDecreasing;
        }
        else if (m_calmCount >= kCalmReportsBeforeRise)
        {
            m_direction = kUp;
            m_percent = kRisePercent;
            Apply(encoderBitrate, actions);
            m_state = kIncreasing;
            m_stepCount = 0;
        }
        return;
    case kIncreasing:
    default:
        m_calmCount = 0;
        ++m_stepCount;
        Evaluate(video);
        if (m_direction != kNone)
        {
            Apply(encoderBitrate, actions);
            m_state = kDecreasing;
        }
        else if (m_stepCount == 2)
        {
            m_direction = kUp;
            m_percent = kRisePercent;
            if (Apply(encoderBitrate, actions) == -1)
                m_state = kHolding;
            m_stepCount = 0;
        }
        return;
    }
}

void CVideoAdjustCore::OnBandwidthAdaptationRange(uint32_t minBitrate, uint32_t maxBitrate,
                                                  bool automatic)
{
    // A wider range is room to rise now.
    if (maxBitrate > m_maxBitrate && m_state == kHolding)
        m_state = kIncreasing;
    m_minBitrate = minBitrate;
    m_maxBitrate = maxBitrate;
    m_auto = automatic;
}

// At 800000 bit/s the tested value is 800 * 1.5 = 1200, so a path of 1000 is outgrown and one of
// 1200 is not.
bool CVideoAdjustCore::OnEncodeBitrate(uint32_t bitsPerSecond)
{
    const uint32_t kbps = bitsPerSecond / 1000;
    if (static_cast<uint64_t>(kbps * 1.5) <= m_pathKbps)
        return false;
    m_pathKbps = kUnlimitedKbps;
    m_reportsSinceStart = 0;
    return true;
}

} // namespace wmultiavmp
