#include "filemp/FileLog.h"

#include <cstdarg>
#include <mutex>

namespace {
// Every line of the transfer is written at this level of the module log.
constexpr int kFileLogLevel = 3;

std::mutex g_logMutex;
IWLog* g_pLog = nullptr;
} // namespace

void FileMPSetLog(IWLog* log)
{
    if (log)
        log->AddRef();
    IWLog* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_logMutex);
        old = g_pLog;
        g_pLog = log;
    }
    if (old)
        old->Release();
}

void FileMPLog(const char* format, ...)
{
    IWLog* log = nullptr;
    {
        // A reference for the time of the write, so a log replaced meanwhile stays alive.
        std::lock_guard<std::mutex> guard(g_logMutex);
        log = g_pLog;
        if (log)
            log->AddRef();
    }
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    log->LogVA(kFileLogLevel, format, args);
    va_end(args);
    log->Release();
}
