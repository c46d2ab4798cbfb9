// The "enc framerate" and "dec framerate" log lines: every 60th frame the time of day is read
// and, when its whole second differs from the last such reading, a rate is logged. The last
// reading is one process-wide value per direction, shared by every encoder (or decoder) of
// the process, which may run on different connections' threads: it is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace rfb {

class LogWriter;

class FrameRateMeter
{
public:
    // format takes the rate as its one %d.
    constexpr explicit FrameRateMeter(const char* format) : m_szFormat(format) {}

    // Counts one frame of a codec instance (*frames is its own counter) and logs on log at
    // info level when a reading is due and the second changed.
    void Frame(int* frames, LogWriter& log);
    // The reading part of Frame, at a given time of day in milliseconds: the rate to log, if any.
    std::optional<int> Reading(int64_t nowMs);
    // The rate a reading at nowMs logs after the one at lastMs; none when both lie in the same
    // second (nothing is logged and the earlier reading stays).
    static std::optional<int> RateBetween(int64_t lastMs, int64_t nowMs);

    static constexpr int kFramesPerReading = 60;
    // The logged figure is this divided by the milliseconds between two readings.
    static constexpr int kRateNumerator = 70000;

private:
    const char* m_szFormat;
    std::atomic<int64_t> m_lastMs{0};
};

} // namespace rfb
