// The module's internal logging call: formats a line and hands it to the callback installed
// by WVideo_Initialize, or drops it when none is installed.
#pragma once

#include <cstdarg>

// Whether a log callback is installed: lines built only for the log (statistics records)
// are not built without one.
bool WVideoLogEnabled();
void WVideoLogV(const char* file, int line, const char* format, va_list args);
void WVideoLog(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#define WVIDEO_LOG(...) WVideoLog(__FILE__, __LINE__, __VA_ARGS__)
