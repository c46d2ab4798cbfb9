// Collects what the parameter scaling tells the adaptation listener while the processor's lock
// is held, and delivers it once the lock is released: the listener (the media sender's rate
// adjuster) may call back into the processor or hold locks of its own.
#pragma once

#include "WVideo/IBandwidthAdaptationRangeChange.h"

#include "wbase/WLock.h"

#include <array>
#include <cstdint>

namespace WVideo {

class CAdaptationNotices final : public IBandwidthAdaptationRangeChange
{
public:
    // Recorded under the owner's lock.
    void OnBandwidthAdaptationRange(uint32_t minBitrate, uint32_t maxBitrate, bool automatic) override;
    void OnEncodeBitrate(uint32_t bitrate) override;

    // The listener the recorded notices go to; null detaches. Once this returns, no delivery
    // reaches the old listener.
    void SetTarget(IBandwidthAdaptationRangeChange* target);
    // Delivers and forgets what was recorded; call without the owner's lock.
    void Deliver(WBASELIB::WLock& ownerLock);

private:
    struct Notice
    {
        bool range = false;
        uint32_t min = 0;
        uint32_t max = 0;
        bool automatic = false;
    };
    // One scaling operation records at most three notices; more are dropped, never grown.
    static constexpr size_t kMaxPending = 8;

    void Record(const Notice& notice);

    // Held while delivering and while the target changes, never together with the owner's lock
    // taken after it.
    WBASELIB::WLock m_deliverLock;
    IBandwidthAdaptationRangeChange* m_pTarget = nullptr; // under m_deliverLock
    std::array<Notice, kMaxPending> m_pending{};          // under the owner's lock
    size_t m_nPending = 0;                                // under the owner's lock
};

} // namespace WVideo
