// The delay target of one received video stream: it rises at once to the worst arrival delay
// seen and falls slowly, a third of the way to the recent worst after 51 calm arrivals, so that
// a burst of network jitter holds video back at once while a calm network wins the delay back
// gradually.
#pragma once

#include "WVideo/proc/TickSource.h"

#include <cstdint>

namespace wvideo {

class JitterBufferUpdataCallBack
{
public:
    // change: new target minus the first frame's delay; step: the decrease, or the new target
    // when it rose; oldTarget: the target before.
    virtual void OnJitterDelayChanged(int32_t change, int32_t step, int32_t oldTarget) = 0;
    virtual ~JitterBufferUpdataCallBack() = default;
};

class JitterBuffer
{
public:
    static constexpr int32_t kNoLargest = -2147483647;
    // Consecutive arrivals below the target that leave it alone; the next one lowers it.
    static constexpr int32_t kCalmArrivals = 50;

    // callback: not owned, called on the updating thread with no lock of this object held.
    JitterBuffer(JitterBufferUpdataCallBack* callback, WVideo::TickSource tick = WVideo::kSystemTick);
    virtual ~JitterBuffer() = default;
    JitterBuffer(const JitterBuffer&) = delete;
    JitterBuffer& operator=(const JitterBuffer&) = delete;

    // One arrival of a frame stamped `timestamp` (sender's milliseconds) now. Single writer.
    void Update(uint32_t timestamp);

    int32_t BaseDelay() const { return m_nBaseDelay; }
    int32_t TargetDelay() const { return m_nTargetDelay; }

private:
    JitterBufferUpdataCallBack* const m_pCallback;
    const WVideo::TickSource m_tick;
    int32_t m_nBaseDelay = 0;
    int32_t m_nTargetDelay = 0;
    int32_t m_nLargest = kNoLargest;
    int32_t m_nCalm = 0;
    bool m_bFirst = true;
};

} // namespace wvideo
