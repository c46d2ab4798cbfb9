// Writing the QoS statistics records: one compact JSON object a line, under the "AVQuality"
// logger at the ordinary level, so that tools can pick them out of the log by their title.
#pragma once

#include "log/LogJson.h"

#include <cstdint>

namespace avqos_transfer {

// Prints the finished record through the QoS logger; nothing without one.
void EmitStatsRecord(Kestrune::LogJson& record);

// Running sums of a statistics record: six reports are added up and written as their mean.
template <size_t N>
struct StatsSums
{
    static constexpr uint32_t kReportsPerRecord = 6;
    uint64_t sum[N] = {};
    uint32_t reports = 0;

    void Add(const uint32_t (&values)[N])
    {
        for (size_t i = 0; i < N; ++i)
            sum[i] += values[i];
        ++reports;
    }
    bool Full() const { return reports >= kReportsPerRecord; }
    uint32_t Mean(size_t i) const { return static_cast<uint32_t>(sum[i] / kReportsPerRecord); }
    void Clear() { *this = StatsSums(); }
};

} // namespace avqos_transfer
