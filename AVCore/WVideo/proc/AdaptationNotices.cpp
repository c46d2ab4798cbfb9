/*
 * Stores listener calls in a fixed array and replays them in order later. Both callbacks go
 * through Record under the owner's lock. Deliver copies the array and resets the count under that
 * lock, then calls the target holding only the delivery lock.
 */
#include "WVideo/proc/AdaptationNotices.h"

namespace WVideo {

void CAdaptationNotices::Record(const Notice& notice)
{
    if (m_nPending < kMaxPending)
        m_pending[m_nPending++] = notice;
}

void CAdaptationNotices::OnBandwidthAdaptationRange(uint32_t minBitrate, uint32_t maxBitrate, bool automatic)
{
    Record({true, minBitrate, maxBitrate, automatic});
}

void CAdaptationNotices::OnEncodeBitrate(uint32_t bitrate)
{
    // The bitrate travels in min, where Deliver reads it back for a notice that is not a range.
    Record({false, bitrate, 0, false});
}

void CAdaptationNotices::SetTarget(IBandwidthAdaptationRangeChange* target)
{
    WBASELIB::WAutoLock guard(&m_deliverLock);
    m_pTarget = target;
}

void CAdaptationNotices::Deliver(WBASELIB::WLock& ownerLock)
{
    WBASELIB::WAutoLock deliver(&m_deliverLock);
    std::array<Notice, kMaxPending> notices;
    size_t count = 0;
    {
        // The order is delivery lock first, owner's lock second. Calling Deliver or SetTarget with
        // the owner's lock held would reverse it and could deadlock.
        WBASELIB::WAutoLock owner(&ownerLock);
        notices = m_pending;
        count = m_nPending;
        m_nPending = 0;
    }
    // The batch is already cleared here, so notices recorded without a target never reach one set
    // later.
    if (!m_pTarget)
        return;
    for (size_t i = 0; i < count; ++i) {
        const Notice& n = notices[i];
        if (n.range)
            m_pTarget->OnBandwidthAdaptationRange(n.min, n.max, n.automatic);
        else
            m_pTarget->OnEncodeBitrate(n.min);
    }
}

} // namespace WVideo
