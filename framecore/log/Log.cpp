#include "log/Log.h"

std::atomic<Kestrune::ILogMgr*> g_pLogMgr{nullptr};
std::atomic<int64_t> g_hLogger{0};

namespace Kestrune {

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
