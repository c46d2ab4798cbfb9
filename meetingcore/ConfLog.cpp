#include "meetingcore/ConfLog.h"

#include "frameclient/FrameSdk.h"

#include <cstdarg>

void ConfLog(const char* format, ...)
{
    IWLog* log = FrameGetModuleWLog();
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    log->PrintVA(format, args);
    va_end(args);
}
