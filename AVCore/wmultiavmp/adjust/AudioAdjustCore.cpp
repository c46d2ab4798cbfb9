// The audio adjuster's counts and ladder.
#include "wmultiavmp/adjust/AudioAdjustCore.h"

#include <algorithm>

namespace wmultiavmp {

namespace {

bool Above(uint32_t value, int limit)
{
    return static_cast<int64_t>(value) > limit;
}

} // namespace

AudioAdjustActions CAudioAdjustCore::OnQosState(const AVQosState& report,
                                                std::optional<uint32_t> encoderBitrate,
                                                const AVAdjustParamSet& audio)
{
    AudioAdjustActions actions;
    if (audio.bAuto == 0)
        return actions;

    if (report.bQualityBad)
    {
        m_goodCount = 0;
        ++m_badCount;
    }
    else
    {
        const bool overloaded = Above(report.uiDownOverload, audio.badBovr);
        if (Above(report.uiFecLossRate, audio.goodFecPlr) || Above(report.uiLossRate, audio.goodPlr) ||
            Above(report.uiDownOverload, audio.goodBovr) ||
            Above(report.uiDownFecLossRate, audio.goodBFecPlr))
            m_goodCount = 0;
        else
            m_goodCount = Above(report.uiDownLossRate, audio.goodBPlr) ? 0 : m_goodCount + 1;
        m_badCount = overloaded ? m_badCount + 1 : 0;
    }

    if (static_cast<int64_t>(m_badCount) >= audio.badCount)
    {
        m_badCount = 0;
        actions.reduceTopVideo = true;
    }
    if (static_cast<int64_t>(m_goodCount) < audio.goodCount || !encoderBitrate)
        return actions;

    const auto next = std::upper_bound(kLadder.begin(), kLadder.end(), *encoderBitrate);
    // Already at the top, or the rung was set before and the encoder did not keep it: wait for
    // another run of good reports rather than insist.
    if (next == kLadder.end() || *next == m_lastSet)
    {
        m_goodCount = 0;
        return actions;
    }
    m_lastSet = *next;
    actions.setBitrate = *next;
    m_goodCount = 0;
    return actions;
}

} // namespace wmultiavmp
