/*
 * Logs a frame rate from the time between two clock readings: Frame counts, Reading swaps in the
 * new reading and RateBetween does the division.
 */
#include "rfbvideo/FrameRateMeter.h"

#include "WVncMP/rfb/LogWriter.h"

#include <chrono>

namespace rfb {

std::optional<int> FrameRateMeter::RateBetween(int64_t lastMs, int64_t nowMs)
{
    // Readings at 1900 and 2100 give 70000 / 200 = 350; 2100 and 2900 share second 2 and give
    // none.
    if (lastMs / 1000 == nowMs / 1000)
        return std::nullopt;
    // Different seconds, so the readings differ; the time of day may still have gone back.
    return static_cast<int>(kRateNumerator / (nowMs - lastMs));
}

std::optional<int> FrameRateMeter::Reading(int64_t nowMs)
{
    int64_t lastMs = m_lastMs.load();
    do {
        // Checked on each try, because a failed exchange loads the currently stored reading into
        // lastMs.
        if (!RateBetween(lastMs, nowMs))
            return std::nullopt;
    } while (!m_lastMs.compare_exchange_weak(lastMs, nowMs));
    return RateBetween(lastMs, nowMs);
}

void FrameRateMeter::Frame(int* frames, LogWriter& log)
{
    if (++*frames % kFramesPerReading != 0)
        return;
    const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    if (const std::optional<int> rate = Reading(nowMs))
        log.info(m_szFormat, *rate);
}

} // namespace rfb
