// How much audio one play-out source buffers before it plays (the start delay), and when it
// sheds buffered audio. Arrival spacing is smoothed by a scalar Kalman filter; the start delay
// follows the smoothed spacing plus one frame and a margin, capped so that a jittery link does
// not add more than 300 ms of latency. Not locked: the source calls it under its own lock.
#pragma once

#include <cstdint>

namespace audio_filter {

class CJitterEstimation
{
public:
    static constexpr uint32_t kDefaultStartDelayMs = 80;
    static constexpr uint32_t kMaxStartDelayMs = 300;
    // Buffering above the need must last this long before one element is shed.
    static constexpr uint32_t kOverBufferMs = 2000;
    // The largest spacing seen is forgotten after this long without a new one.
    static constexpr uint32_t kMaxDelayLifeMs = 16000;

    CJitterEstimation() { Reset(); }
    virtual ~CJitterEstimation() = default;

    void Reset();
    // One arrival of a packet of frameMs (the timestamp is not used: arrivals are timed by the
    // local tick). A new frame duration starts the estimate over.
    void Update(uint32_t timestamp, uint32_t frameMs);
    // True when the source should drop one element: its buffered delay has stayed above the
    // need for kOverBufferMs.
    bool NeedReduce(uint32_t bufferedMs);
    uint32_t GetStartDelay() const { return m_nStartDelay; }
    // The source begins to play: the maximum starts over.
    void Start();

    // For tests and statistics.
    int32_t GetEstimate() const { return m_nEstimate; }
    uint32_t GetMaxDelay() const { return m_nMaxDelay; }

private:
    uint32_t StartDelayFromEstimate() const;

    uint32_t m_nFrameMs = 0;
    uint32_t m_nLastArrival = 0;
    uint32_t m_nStartDelay = kDefaultStartDelayMs;
    uint32_t m_nMaxDelayTick = 0;
    int32_t m_nEstimate = 0;
    uint32_t m_nMaxDelay = 0;
    bool m_bOver = false;
    uint32_t m_nOverTick = 0;
    // Filter state, gain, state and observation factors, process and measurement noise,
    // error covariance.
    double m_x = 0, m_k = 0, m_a = 1.0, m_h = 1.0, m_q = 0.05, m_r = 1.0, m_p = 1.0;
};

} // namespace audio_filter
