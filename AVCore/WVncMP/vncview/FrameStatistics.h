// The viewer's receive statistics: the times between update ends, summed up every five seconds
// as the frame rate and the spread of the intervals ("rcvframeinf").
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vncview {

class FrameStatistics
{
public:
    struct Record
    {
        double framerate = 0;
        double framevar = 0;
    };

    // One update end at now (milliseconds of the tick clock). When the five-second window it
    // falls in is over: the record of the window, and the next window starts at now.
    std::optional<Record> UpdateEnded(uint32_t now);

private:
    // Intervals between update ends, followed by the time of the latest one.
    std::vector<uint32_t> m_times;
    bool m_started = false;
    uint32_t m_windowStart = 0;
};

} // namespace vncview
