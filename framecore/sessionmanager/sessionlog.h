// Module logging of the session layer (logger "TQNet"). Every statement of the layer goes
// through SESSION_LOG, so exactly one file knows how a line reaches the log manager.
#pragma once

namespace sessionlayer {

enum SessionLogLevel : int
{
    kLogTrace = 2,   // ordinary messages
    kLogWarning = 3,
    kLogError = 4,
};

// Cheap test made before any argument is formatted.
bool SessionLogEnabled(int level);
void SessionLogPrintf(int level, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Test hook: while set, every line of the layer (all levels) also goes to the sink, formatted.
using SessionLogSink = void (*)(int level, const char* text, void* user);
void SetSessionLogSinkForTesting(SessionLogSink sink, void* user);

} // namespace sessionlayer

#define SESSION_LOG(level, ...)                                                                  \
    do                                                                                           \
    {                                                                                            \
        if (::sessionlayer::SessionLogEnabled(level))                                            \
            ::sessionlayer::SessionLogPrintf(level, __FILE__, __LINE__, __VA_ARGS__);            \
    } while (0)
