/*
 * Turns update end times into a frame rate and an interval spread; each call first closes the
 * interval that the previous call left open.
 */
#include "WVncMP/vncview/FrameStatistics.h"

#include <cmath>

namespace vncview {

namespace {

constexpr uint32_t kWindowMs = 5000;

double StandardDeviation(const std::vector<uint32_t>& values, size_t n)
{
    if (n == 0)
        return 0;
    double mean = 0;
    for (size_t i = 0; i < n; ++i)
        mean += values[i];
    mean /= static_cast<double>(n);
    double squares = 0;
    for (size_t i = 0; i < n; ++i)
        squares += (values[i] - mean) * (values[i] - mean);
    return std::sqrt(squares / static_cast<double>(n));
}

} // namespace

std::optional<FrameStatistics::Record> FrameStatistics::UpdateEnded(uint32_t now)
{
    // The last entry is a time until the next update turns it into an interval; the unsigned
    // difference stays right when the tick clock wraps.
    if (!m_times.empty())
        m_times.back() = now - m_times.back();
    m_times.push_back(now);
    if (!m_started) {
        m_started = true;
        m_windowStart = now;
    }
    const uint32_t elapsed = now - m_windowStart;
    if (elapsed < kWindowMs)
        return std::nullopt;
    // The last entry is still a time, so the deviation skips it while the rate counts its frame: 4
    // intervals in 5000 ms give 5 * 1000 / 5000 = 1.0.
    const size_t n = m_times.size() - 1;
    Record record;
    record.framerate = static_cast<double>(n + 1) * 1000.0 / elapsed;
    record.framevar = StandardDeviation(m_times, n);
    m_times.clear();
    m_windowStart = now;
    return record;
}

} // namespace vncview
