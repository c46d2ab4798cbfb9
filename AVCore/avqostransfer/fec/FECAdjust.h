// Chooses the FEC parameters of one send stream: group size k, parity count r and, for video,
// the FEC frame length. k follows how long losses last (in frames), r follows the loss rate
// through a redundancy scale, and both react to the round-trip time when retransmission is on.
// Starts from the module's QoS parameter record and writes what it learned back at the end.
//
// No lock of its own: the send-side client calls it under the client's lock, and OnFECParam is
// called back from OnSample, OnReport and SetFEC.
#pragma once

#include "avqostransfer/AVQosTypes.h"
#include "avqostransfer/ParamConfig.h"
#include "avqostransfer/QosClock.h"

#include <cstdint>

namespace avqos_transfer {

class IFECAdjustNotify
{
public:
    virtual void OnFECParam(uint32_t k, uint32_t r, uint32_t frameLen) = 0;

protected:
    ~IFECAdjustNotify() = default;
};

class CFECAdjust
{
public:
    // config: the parameter record to start from and store into; null for the module's.
    void Init(IFECAdjustNotify* notify, uint8_t mediaType, CParamConfig* config = nullptr);
    void SetClock(const IQosClock* clock) { m_clock = clock ? clock : &SystemQosClock(); }

    // Every frame written (its length in bytes and duration in ms).
    void OnSample(uint32_t frameLength, uint32_t frameDurationMs);
    // Every receiver report; state.uiRtt holds the client's smoothed RTT. Writes the report's
    // verdict into state.bQualityBad.
    void OnReport(AVQosState& state, uint16_t reportSeq);
    // Fixed (automatic false) or automatic parameters; k = 0 lifts the fixed group size.
    void SetFEC(bool automatic, uint32_t k, uint32_t r);
    void SetNack(bool on) { m_nack = on; }
    // The video encoder's bitrate, in bit/s.
    void SetEncodeBitrate(uint32_t bitsPerSecond);
    // Carries the learned loss duration and scale into the parameter record and saves it.
    void StoreParam();

    uint32_t GetK() const { return m_k; }
    uint32_t GetR() const { return m_r; }
    uint32_t GetFrameLen() const { return m_frameLen; }
    uint32_t GetFrameDuration() const { return m_frameDuration; }
    uint32_t GetLossDuration() const { return m_lossDuration; }
    double GetScale() const { return m_scale; }
    uint32_t GetRttBand() const { return m_rttBand; }
    double GetRate() const { return m_rateBytesPerSecond; }

private:
    void NotifyParam();
    void UpdateRttBand(uint32_t rtt);

    IFECAdjustNotify* m_notify = nullptr;
    CParamConfig* m_config = nullptr;
    const IQosClock* m_clock = &SystemQosClock();
    uint8_t m_mediaType = kMediaVideo;
    uint32_t m_k = 0;
    uint32_t m_r = 0;
    uint32_t m_frameLen = 0;
    uint32_t m_lossDuration = 80;
    uint32_t m_frameDuration = 40;
    double m_scale = 0;
    uint32_t m_cleanCount = 0;
    double m_downScale = 0;
    uint32_t m_downCleanCount = 0;
    uint32_t m_changeTime = 0;
    uint16_t m_lastRSeq = 0;
    // The one unit of the video rate: bytes per second. The measured input rate is already in
    // it; the encoder's bitrate is converted on the way in.
    double m_rateBytesPerSecond = 0;
    bool m_windowOpen = false;
    uint32_t m_windowStart = 0;
    uint64_t m_windowBytes = 0;
    uint32_t m_maxRate = 0, m_maxPlr = 0, m_maxPld = 0, m_maxFplr = 0;
    uint32_t m_maxBplr = 0, m_maxBpld = 0, m_maxBfplr = 0;
    uint32_t m_rttBand = 0;
    bool m_auto = true;
    uint32_t m_fixedK = 0;
    uint32_t m_fixedR = 0;
    bool m_nack = false;
};

} // namespace avqos_transfer
