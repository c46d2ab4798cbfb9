// Lets frames through at no more than a configured rate per second: the processor's input and
// the encoder thread's input each have one.
#pragma once

#include "WVideo/proc/TickSource.h"

#include <atomic>
#include <cstdint>

namespace WVideo {

class CFrameRateControl
{
public:
    explicit CFrameRateControl(TickSource tick = kSystemTick) : m_tick(tick) {}
    virtual ~CFrameRateControl() = default;

    // The very first frame only starts the counting window and is refused, as is a frame in
    // the window's first millisecond. One caller thread at a time.
    bool Accept();
    // 1 to 30 (higher values become 30); 0 and negative values keep the current rate. Safe
    // against a concurrent Accept.
    void SetFrameRate(int32_t rate);
    uint32_t GetFrameRate() const { return m_nRate.load(std::memory_order_relaxed); }

private:
    TickSource m_tick;
    uint32_t m_nWindowStart = 0; // 0: not started
    uint32_t m_nAccepted = 0;
    std::atomic<uint32_t> m_nRate{15};
};

} // namespace WVideo
