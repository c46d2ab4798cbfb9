#include "filemanager/FileMgrLog.h"

#include "frameclient/FrameSdk.h"

#include <cstdarg>

namespace filemanager {

namespace {

// Level of ordinary lines; the shared module log is made at level 3, so they are written.
constexpr int kFileMgrLogLevel = 3;

} // namespace

void FileMgrLog(const char* format, ...)
{
    IWLog* log = FrameGetModuleWLog();
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    log->LogVA(kFileMgrLogLevel, format, args);
    va_end(args);
}

} // namespace filemanager
