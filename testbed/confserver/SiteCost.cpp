/*
 * Reports the processor time and forwarding rate of the whole process between two moments. The
 * constructor takes a first snapshot of wall clock, CPU time and forwarded messages; Since
 * subtracts the stored snapshot from a new one and then stores the new one, so calling it also
 * starts the next interval.
 */
#include "testbed/confserver/SiteCost.h"

#include "testbed/media/MediaTestServer.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace confserver {

namespace {

double CpuSeconds()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

SiteCost::SiteCost(testbed::media::MediaTestServer& media)
    : m_media(media), m_wall(std::chrono::steady_clock::now()), m_cpuSeconds(CpuSeconds()),
      m_forwarded(media.Forwarded())
{
}

std::string SiteCost::Since()
{
    const auto now = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    const unsigned long long forwarded = m_media.Forwarded();
    // At least a millisecond, so that two calls in quick succession do not divide by zero.
    const double seconds = std::max(1e-3, std::chrono::duration<double>(now - m_wall).count());
    // Threads on several cores add up, so this can pass 100: 3 CPU seconds within 2 seconds give
    // 150.0, and with 4 streams 37.50 per stream.
    const double share = (cpu - m_cpuSeconds) * 100.0 / seconds;
    const size_t streams = m_media.ReceivingSessions();
    char line[160];
    std::snprintf(line, sizeof(line), "cpu_pct %.1f streams %zu cpu_pct_per_stream %.2f forwarded_per_s %.0f", share,
                  streams, streams ? share / static_cast<double>(streams) : 0.0,
                  static_cast<double>(forwarded - m_forwarded) / seconds);
    m_wall = now;
    m_cpuSeconds = cpu;
    m_forwarded = forwarded;
    return line;
}

} // namespace confserver
