// The figures of a delay benchmark: the median and 99th percentile of the delays measured, and
// the share of the expected items that arrived at all.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace avmpbench {

struct Figures
{
    double p50 = 0;
    double p99 = 0;
    double delivered = 0;
};

// p50, p99 and the share of the expected items that arrived.
inline Figures Summarise(std::vector<double> delays, uint32_t expected)
{
    Figures figures;
    figures.delivered = 100.0 * static_cast<double>(delays.size()) / expected;
    if (!delays.empty())
    {
        std::sort(delays.begin(), delays.end());
        figures.p50 = delays[delays.size() / 2];
        figures.p99 = delays[std::min(delays.size() - 1, delays.size() * 99 / 100)];
    }
    return figures;
}

} // namespace avmpbench
