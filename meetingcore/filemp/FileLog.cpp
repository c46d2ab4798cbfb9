#include "filemp/FileLog.h"

#include "frameclient/FrameSdk.h"

#include <cstdarg>

namespace {
// Every line of the transfer is written at this level of the module log.
constexpr int kFileLogLevel = 3;
} // namespace

void FileMPLog(const char* format, ...)
{
    IWLog* log = FrameGetModuleWLog();
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    log->LogVA(kFileLogLevel, format, args);
    va_end(args);
}
