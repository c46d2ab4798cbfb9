#include "log/Log.h"

#include <thread>

std::atomic<Kestrune::ILogMgr*> g_pLogMgr{nullptr};
std::atomic<int64_t> g_hLogger{0};

namespace Kestrune {

LogCallSlot g_logCallSlots[kLogCallSlots];

int NextLogCallSlot()
{
    static std::atomic<int> next{0};
    return next.fetch_add(1, std::memory_order_relaxed) % kLogCallSlots;
}

void WaitForLogCalls()
{
    // A statement counts itself before it reads a pointer: each slot seen at 0 once the pointers
    // are cleared holds no statement that can still reach the manager.
    for (LogCallSlot& slot : g_logCallSlots)
        while (slot.count.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
}

void LogMessageHolder::Printf(const char* format, ...)
{
    if (!m_pMessage)
        return;
    va_list args;
    va_start(args, format);
    m_pMessage->Format(format, args);
    va_end(args);
}

} // namespace Kestrune
