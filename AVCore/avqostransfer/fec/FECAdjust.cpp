// FEC parameter adjustment of a send stream.
#include "avqostransfer/fec/FECAdjust.h"

#include "avqostransfer/fec/FecAdjustMath.h"

#include <algorithm>
#include <cmath>

namespace avqos_transfer {

namespace {
// Picks group size k, parity count r and FEC frame length for a send stream and hands them to the
// notify object. OnSample makes the first choice when the first frame arrives, then follows the
// audio frame length or measures the video rate. OnReport moves the redundancy scale with the
// reported loss and, after 30 seconds without a change, works out frame length and group size
// again. Fixed values from SetFEC are laid over the learned ones in NotifyParam, so learning goes
// on underneath. Init has to come first; StoreParam saves what a later Init starts from.
constexpr uint32_t kRateWindowMs = 4999;
// Counted from m_changeTime, the last change of k or of the frame length. A new r alone does not
// restart the wait.
constexpr uint32_t kEvaluateMs = 30000;
constexpr uint32_t kShrinkAfterMs = 120000;
constexpr uint32_t kVideoFrameLen = 1000;
// Loss after recovery from which a report counts as bad when FEC cannot grow further.
constexpr uint32_t kBadResidualPercent = 3;

// A start scale from the parameter file, which is loaded without a range check.
double StartScale(double stored, uint8_t mediaType)
{
    // NaN, infinite and negative values fall back to the record's built-in default. One that is
    // too large is cut: a stored video scale of 0.9 starts at 0.5.
    const double fallback = mediaType == kMediaAudio ? QosParam().ARScale : QosParam().VRScale;
    const double value = std::isfinite(stored) && stored >= 0 ? stored : fallback;
    return std::min(value, ScaleLimit(mediaType));
}
} // namespace

// Assigning a fresh object also resets the clock, the NACK flag and the fixed parameters, so
// SetClock, SetNack and SetFEC have to be called after this.
void CFECAdjust::Init(IFECAdjustNotify* notify, uint8_t mediaType, CParamConfig* config)
{
    *this = CFECAdjust();
    m_notify = notify;
    m_mediaType = mediaType;
    m_config = config ? config : &CParamConfig::Module();
    QosParam param;
    m_config->GetParam(&param);
    const bool audio = mediaType == kMediaAudio;
    m_lossDuration = audio ? param.ALostDuration : param.VLostDuration;
    m_scale = StartScale(audio ? param.ARScale : param.VRScale, mediaType);
    m_downScale = m_scale;
    m_frameDuration = kDefaultFrameDurationMs;
}

// Gives the video rate until OnSample closes a window and overwrites it: 800000 bit/s become
// 100000 bytes a second.
void CFECAdjust::SetEncodeBitrate(uint32_t bitsPerSecond)
{
    m_rateBytesPerSecond = bitsPerSecond / 8.0;
}

// A fixed k that differs from the learned one needs its own r, since m_r belongs to m_k. Fixed
// mode without a fixed k announces r = 0, because SetFEC clears r when k is 0.
void CFECAdjust::NotifyParam()
{
    if (!m_notify || m_k == 0)
        return;
    uint32_t k = m_k;
    uint32_t r = m_r;
    if (m_fixedK != 0 && m_fixedK != k)
    {
        k = m_fixedK;
        r = m_auto ? ParityFor(m_fixedK, m_scale) : m_fixedR;
    }
    else if (!m_auto)
    {
        r = m_fixedR;
    }
    m_notify->OnFECParam(k, r, m_frameLen);
}

void CFECAdjust::OnSample(uint32_t frameLength, uint32_t frameDurationMs)
{
    const uint32_t now = m_clock->Now();
    bool announce = false;
    if (m_k == 0)
    {
        if (m_mediaType == kMediaAudio)
            m_frameDuration = frameDurationMs != 0 ? frameDurationMs : kDefaultFrameDurationMs;
        // The current k is passed as 0, so no earlier size holds the choice back. Losses of 80 ms,
        // frames of 40 ms and NACK off give k = 8.
        m_k = ChooseGroupSize(m_lossDuration, m_frameDuration, 0, m_nack, m_rttBand, m_scale);
        m_r = ParityFor(m_k, m_scale);
        if (m_mediaType != kMediaAudio)
            m_frameLen = kVideoFrameLen;
        m_changeTime = now;
        announce = true;
    }
    if (m_mediaType == kMediaAudio)
    {
        // Each audio frame is one FEC frame, so the FEC frame length follows the codec's.
        if (frameLength != m_frameLen)
        {
            m_frameLen = frameLength;
            m_changeTime = now;
            announce = true;
        }
    }
    else
    {
        if (!m_windowOpen)
        {
            m_windowOpen = true;
            m_windowStart = now;
            m_windowBytes = 0;
        }
        else
        {
            const uint32_t elapsed = TickElapsed(now, m_windowStart);
            if (elapsed > kRateWindowMs)
            {
                // The current frame is not in this sum; it is the first of the next window. 500000
                // bytes in 5000 ms make 100000 bytes a second.
                m_rateBytesPerSecond = static_cast<double>(m_windowBytes) * 1000 / elapsed;
                m_windowStart = now;
                m_windowBytes = 0;
            }
        }
        m_windowBytes += frameLength;
    }
    if (announce)
        NotifyParam();
}

// m_rttBand holds a round-trip time, not a band number. It moves with hysteresis, so that k does
// not flip at a band edge: from 35, a sample of 45 is ignored as less than 20 ms away, while 60 is
// taken.
void CFECAdjust::UpdateRttBand(uint32_t rtt)
{
    const uint32_t v = m_rttBand;
    const uint32_t distance = v > rtt ? v - rtt : rtt - v;
    if (distance < 20)
        return;
    const bool leaves = (v <= 40 && rtt > 40) || (v >= 41 && v <= 130 && (rtt < 41 || rtt > 130)) ||
                        (v >= 131 && rtt <= 200);
    if (leaves)
        m_rttBand = rtt;
}

void CFECAdjust::OnReport(AVQosState& state, uint16_t reportSeq)
{
    const uint32_t now = m_clock->Now();
    bool announce = false;
    UpdateRttBand(state.uiRtt);

    // A change of r shows in reports only a report later; wait for that one.
    if (static_cast<uint16_t>(reportSeq - m_lastRSeq) >= 2)
    {
        // Read before the scale is adjusted, so the verdict reflects the redundancy in force until
        // now. When the check above holds a report back, bQualityBad keeps the caller's value.
        const bool atLimit = m_scale >= ScaleLimit(m_mediaType);
        state.bQualityBad =
            (state.uiFecLossRate >= kBadResidualPercent && (!m_auto || atLimit)) ? 1 : 0;
        const double scale =
            AdjustScale(m_mediaType, m_cleanCount, state.uiLossRate, state.uiFecLossRate, m_scale);
        if (scale != m_scale)
        {
            m_scale = scale;
            const uint32_t r = ParityFor(m_k, m_scale);
            if (m_k != 0 && r != m_r)
            {
                m_r = r;
                // Makes the check above skip the next report; its 16-bit difference also holds
                // across the wrap, as from 65535 to 1 is 2. A scale change that leaves r alone
                // causes no wait: with k = 8, both 0.2 and 0.24 give 2.
                m_lastRSeq = reportSeq;
                announce = true;
            }
        }
    }

    // Peaks since the last evaluation. Once the 30 seconds have passed, each report with a
    // non-zero receive rate evaluates until something changes, so they may cover a single report.
    m_maxRate = std::max(m_maxRate, state.uiRecvRate);
    m_maxPlr = std::max(m_maxPlr, state.uiLossRate);
    m_maxPld = std::max(m_maxPld, state.uiLostDuration);
    m_maxFplr = std::max(m_maxFplr, state.uiFecLossRate);
    m_maxBplr = std::max(m_maxBplr, state.uiDownLossRate);
    m_maxBpld = std::max(m_maxBpld, state.uiDownLostDuration);
    m_maxBfplr = std::max(m_maxBfplr, state.uiDownFecLossRate);

    if (m_k != 0 && TickElapsed(now, m_changeTime) >= kEvaluateMs && m_maxRate != 0 &&
        m_frameDuration != 0)
    {
        // Durations arrive in frames: 3 frames of 40 ms are 120 ms. Both are converted before the
        // block below changes m_frameDuration.
        const uint32_t l1 = state.uiLostDuration * m_frameDuration;
        m_lossDuration = l1;
        const uint32_t l2 = state.uiDownLostDuration * m_frameDuration;
        bool lengthChanged = false;
        if (m_mediaType != kMediaAudio && m_rateBytesPerSecond > 1000 && m_frameLen > 0)
        {
            // About 25 FEC frames a second at the most, and at least 10.
            const double perFrame = m_rateBytesPerSecond / 25;
            // The gap between candidate and upper bound prevents needless changes. At 5000 bytes a
            // second they are 232 and 488, so a length of 488 stays while 1000 drops to 232.
            const uint32_t candidate = perFrame < 233 ? 232 : perFrame < 489 ? 488 : 1000;
            const double ceiling = m_rateBytesPerSecond / 10;
            const uint32_t upper = ceiling > 999 ? 1000 : ceiling > 487 ? 488 : 232;
            if (m_frameLen < candidate || m_frameLen > upper)
            {
                m_frameLen = candidate;
                m_changeTime = now;
                lengthChanged = true;
            }
            m_frameDuration = static_cast<uint32_t>(m_frameLen * 1000.0 / m_rateBytesPerSecond);
            // Above a megabyte a second the duration truncates to 0; the next evaluation and
            // the group size need a usable one.
            if (m_frameDuration == 0)
                m_frameDuration = kDefaultFrameDurationMs;
        }
        const uint32_t k1 = ChooseGroupSize(l1, m_frameDuration, m_k, m_nack, m_rttBand, m_scale);
        m_downScale = AdjustScale(m_mediaType, m_downCleanCount, m_maxBplr, m_maxBfplr, m_downScale);
        const uint32_t k2 =
            ChooseGroupSize(l2, m_frameDuration, m_k, m_nack, m_rttBand, m_downScale);
        const uint32_t k = std::max(k1, k2);
        // Growth takes effect at once, shrinking only after two minutes without a change. A length
        // change has just reset m_changeTime, so it needs its own test to let k shrink.
        if (k > m_k ||
            (k < m_k && (lengthChanged || TickElapsed(now, m_changeTime) >= kShrinkAfterMs)))
        {
            m_k = k;
            m_r = ParityFor(k, m_scale);
            m_changeTime = now;
            announce = true;
        }
        announce = announce || lengthChanged;
        m_maxRate = m_maxPlr = m_maxPld = m_maxFplr = 0;
        m_maxBplr = m_maxBpld = m_maxBfplr = 0;
    }
    if (announce)
        NotifyParam();
}

void CFECAdjust::SetFEC(bool automatic, uint32_t k, uint32_t r)
{
    // Values are brought into range before the comparison, so repeating a request causes no second
    // callback. A fixed 20 and 18 become 16 and 16.
    if (k != 0)
    {
        k = std::clamp<uint32_t>(k, 4, 16);
        r = automatic ? 0 : r;
    }
    else
    {
        r = 0;
    }
    r = std::min(r, k);
    if (automatic == m_auto && k == m_fixedK && r == m_fixedR)
        return;
    m_auto = automatic;
    m_fixedK = k;
    m_fixedR = r;
    // Before the first frame there is no group size to announce; the settings then go out with
    // OnSample's first NotifyParam.
    if (m_frameLen != 0 && m_k != 0)
        NotifyParam();
}

void CFECAdjust::StoreParam()
{
    if (!m_config)
        return;
    QosParam param;
    // The record holds the audio and video values together, so it is read first and only this
    // media type's pair is replaced.
    m_config->GetParam(&param);
    if (m_mediaType == kMediaAudio)
    {
        param.ALostDuration = m_lossDuration;
        param.ARScale = m_scale;
    }
    else
    {
        param.VLostDuration = m_lossDuration;
        param.VRScale = m_scale;
    }
    m_config->SetParam(param);
}

} // namespace avqos_transfer
