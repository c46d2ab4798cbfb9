#include "meetingcore/ConfLog.h"

#include "frameclient/FrameSdk.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The lines logged while there was no module log. Only the first kConfLogPendingBytes are kept:
// the start's own lines come first, and a core that never starts must not make the process
// hold all it says.
class PendingLines
{
public:
    void Add(const char* format, va_list args)
    {
        char line[4096];
        const int length = std::vsnprintf(line, sizeof line, format, args);
        if (length < 0)
            return;
        const size_t kept = std::min(static_cast<size_t>(length), sizeof line - 1);
        std::lock_guard guard(m_mutex);
        // Once one is lost, later ones are too: what is written has no gap inside.
        if (m_dropped != 0 || m_bytes + kept > kConfLogPendingBytes)
        {
            ++m_dropped;
            return;
        }
        m_bytes += kept;
        m_lines.emplace_back(line, kept);
    }

    void WriteTo(IWLog& log)
    {
        std::vector<std::string> lines;
        size_t dropped = 0;
        {
            std::lock_guard guard(m_mutex);
            lines.swap(m_lines);
            dropped = m_dropped;
            m_bytes = 0;
            m_dropped = 0;
        }
        for (const std::string& line : lines)
            log.PrintA("%s", line.c_str());
        if (dropped != 0)
            log.PrintA("%zu more lines logged before this log opened were dropped.\n", dropped);
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    size_t m_bytes = 0;
    size_t m_dropped = 0;
};

PendingLines& Pending()
{
    static PendingLines lines;
    return lines;
}

} // namespace

void ConfLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (IWLog* log = FrameGetModuleWLog())
        log->PrintVA(format, args);
    else
        Pending().Add(format, args);
    va_end(args);
}

void ConfLogWritePending()
{
    if (IWLog* log = FrameGetModuleWLog())
        Pending().WriteTo(*log);
}
