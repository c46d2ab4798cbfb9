// The statistics records of the audio filter library: "audioenc" of the encode chain,
// "audiodec" of an encoded source (both over windows of at least five seconds) and
// "audiostuck" of a source's interruptions. Written at level 2 through the program logger.
#pragma once

#include <cstdint>

namespace audio_filter {

// The window of a coding record: packets, their energy and bytes since its start.
class CodingStatsWindow
{
public:
    // title "audioenc" or "audiodec", rateKey "encbr" or "decbr".
    CodingStatsWindow(const char* title, const char* rateKey) : m_pTitle(title), m_pRateKey(rateKey) {}

    // Counts one packet; once more than 4999 ms have passed since the window began, logs
    // {"title", "codid", rate in kbit/s, "aveng"} and starts a new window.
    void Add(int32_t codecId, int32_t energy, uint32_t bytes);

private:
    const char* m_pTitle;
    const char* m_pRateKey;
    bool m_bStarted = false;
    uint32_t m_nStartTick = 0;
    uint32_t m_nPackets = 0;
    uint32_t m_nEnergySum = 0;
    uint32_t m_nBytes = 0;
};

// Interruptions of a play-out source, reported at most every five seconds.
class StuckReport
{
public:
    // One interruption ended after durationMs: counted, and logged with those before it when
    // no report was made yet or the last one is more than 4999 ms old.
    void Add(uint32_t sourceId, uint32_t durationMs);

private:
    bool m_bReported = false;
    uint32_t m_nReportTick = 0;
    uint32_t m_nCount = 0;
    uint32_t m_nTime = 0;
};

} // namespace audio_filter
