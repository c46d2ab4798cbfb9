// The clockless impaired link.
#include "LossyLink.h"

namespace kestest {

void LossyLink::Reset(const LossProfile& profile)
{
    m_profile = profile;
    m_random.seed(profile.seed);
    m_inBurst = false;
    m_held.clear();
    m_submitted = 0;
    m_dropped = 0;
}

bool LossyLink::Submit(const uint8_t* data, size_t length, uint32_t nowMs)
{
    ++m_submitted;
    // Draw every number for every datagram, so that decisions depend only on the seed and the
    // datagram's position, not on which branch the previous one took.
    const double change = m_unit(m_random);
    const double loss = m_unit(m_random);
    if (m_inBurst)
        m_inBurst = change >= m_profile.burstEnd;
    else
        m_inBurst = change < m_profile.burstStart;
    const double p = m_inBurst ? m_profile.burstLoss : m_profile.randomLoss;
    if (loss < p)
    {
        ++m_dropped;
        return false;
    }
    // A datagram never overtakes one sent before it, so the queue stays sorted by due time
    // also when the delay drops.
    uint32_t due = nowMs + m_profile.delayMs;
    if (!m_held.empty() && static_cast<int32_t>(due - m_held.back().due) < 0)
        due = m_held.back().due;
    m_held.push_back(Held{due, std::vector<uint8_t>(data, data + length)});
    return true;
}

size_t LossyLink::TakeDue(uint32_t nowMs, std::vector<std::vector<uint8_t>>& out)
{
    size_t n = 0;
    while (!m_held.empty() && static_cast<int32_t>(nowMs - m_held.front().due) >= 0)
    {
        out.push_back(std::move(m_held.front().data));
        m_held.pop_front();
        ++n;
    }
    return n;
}

int64_t LossyLink::NextDueIn(uint32_t nowMs) const
{
    if (m_held.empty())
        return -1;
    const int32_t wait = static_cast<int32_t>(m_held.front().due - nowMs);
    return wait > 0 ? wait : 0;
}

} // namespace kestest
