// The send side's view of the round trip: a smoothed RTT, a trend of how fast samples rise, and
// a verdict that a path is getting worse. The verdict gates retransmissions: resending into a
// path whose delay climbs only adds to the queue that causes it.
#pragma once

#include <cstdint>

namespace avqos_transfer {

class RttTrend
{
public:
    // One sample in ms; true when the path looks bad: at least 40 ms and either above 500 ms or
    // rising by more than 6 ms a sample on the running average.
    bool Update(uint32_t sample)
    {
        m_smoothed = m_smoothed == 0 ? sample : (sample + 7 * m_smoothed) / 8;
        m_trend = 0.1 * (static_cast<double>(sample) - static_cast<double>(m_previous)) +
                  0.9 * m_trend;
        m_previous = sample;
        m_last = sample;
        return sample >= 40 && (sample > 500 || m_trend > 6.0);
    }

    uint32_t Smoothed() const { return m_smoothed; }
    uint32_t Last() const { return m_last; }
    double Trend() const { return m_trend; }

private:
    uint32_t m_last = 0;
    uint32_t m_previous = 0;
    uint32_t m_smoothed = 0; // 0: no sample yet
    double m_trend = 0;
};

} // namespace avqos_transfer
