// The 5-second window of a stream object's statistics record: it starts at the first frame
// and restarts after each record.
#pragma once

#include "log/LogJson.h"

#include <cstdint>

namespace WVideo {

class CStatsPeriod
{
public:
    static constexpr uint32_t kPeriodMs = 5000;

    // Counts one frame of the given bytes at now; true when a record is due, with the window's
    // length in *elapsed. The caller writes its record and then calls Restart.
    bool Add(uint32_t now, uint32_t bytes, uint32_t* elapsed)
    {
        if (!m_bStarted) {
            m_bStarted = true;
            m_nStart = now;
        }
        ++m_nFrames;
        m_nBytes += bytes;
        *elapsed = now - m_nStart;
        return *elapsed >= kPeriodMs;
    }
    void Restart(uint32_t now)
    {
        m_nStart = now;
        m_nFrames = 0;
        m_nBytes = 0;
    }
    uint32_t Frames() const { return m_nFrames; }
    uint64_t Bytes() const { return m_nBytes; }

private:
    bool m_bStarted = false;
    uint32_t m_nStart = 0;
    uint32_t m_nFrames = 0;
    uint64_t m_nBytes = 0;
};

// Prints a finished record through the module's log.
void EmitVideoRecord(Kestrune::LogJson& record);

} // namespace WVideo
