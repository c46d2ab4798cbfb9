// How much audio one play-out source buffers before it plays (the start delay), and when it
// sheds buffered audio. Arrivals are measured by a scalar Kalman filter, capped so that a
// jittery link does not add more than 300 ms of latency:
// - packets with the sender's time stamps: how far each arrival strays from its predecessor's
//   arrival plus the time between their stamps (the jitter); the start delay is one packet to
//   play plus one in hand, or twice the smoothed jitter when that is more; what stands
//   behind the packet in play beyond the start delay is shed. A packet lost on the way moves
//   neither: the stamps account for it.
// - chunks without stamps: their spacing; the start delay is the smoothed spacing plus one
//   chunk and 80 ms.
// Not locked: the source calls it under its own lock.
#pragma once

#include <cstdint>
#include <optional>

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
    // One arrival, timed by the local tick, of a packet of frameMs with the sender's 27-bit
    // millisecond stamp; a packet without one counts as sent one frame after the last. A new
    // frame duration starts the estimate over.
    void Update(std::optional<uint32_t> timestamp, uint32_t frameMs);
    // True when the source should drop one element: its buffered delay has stayed above the
    // need for kOverBufferMs. The need: stamped packets, the start delay less one packet plus
    // the maximum; chunks, the start delay plus the maximum and two chunks.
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
    std::optional<uint32_t> m_lastStamp;
    bool m_bStamped = false;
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
