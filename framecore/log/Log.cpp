#include "log/Log.h"

#include <thread>

std::atomic<Kestrune::ILogMgr*> g_pLogMgr{nullptr};
std::atomic<int64_t> g_hLogger{0};

namespace Kestrune {

std::atomic<int> g_nLogCallsInFlight{0};

void WaitForLogCalls()
{
    while (g_nLogCallsInFlight.load(std::memory_order_seq_cst) != 0)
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
