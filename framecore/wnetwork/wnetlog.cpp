/*
 * Writes the transport's trace lines through the manager and logger pair held by CGlobalConfig.
 * The logging macro first asks whether a line is wanted and only then has it formatted and
 * written; the two steps each read the pair for themselves.
 */
#include "wnetwork/wnetlog.h"

#include "wnetwork/globalconfig.h"
#include "log/Log.h"

#include <cstdarg>

namespace WNET_NETWORK {

namespace {
constexpr Kestrune::LogLevel kNetLogLevel = Kestrune::LOGLEVEL_TRACE;
}

bool NetLogEnabled()
{
    const Kestrune::LogCallGuard call;
    Kestrune::ILogMgr* manager = CGlobalConfig::GetLogMgr();
    const int64_t logger = CGlobalConfig::GetLogger();
    return manager && logger != 0 && manager->GetLogLevel(logger) <= kNetLogLevel;
}

void NetLogWrite(const char* sourceFile, int line, const char* format, ...)
{
    const Kestrune::LogCallGuard call;
    Kestrune::ILogMgr* manager = CGlobalConfig::GetLogMgr();
    const int64_t logger = CGlobalConfig::GetLogger();
    // Tested again although the macro has already asked: WNET_SetLogMgr may have cleared the pair
    // between the two calls.
    if (!manager || logger == 0)
        return;
    Kestrune::ILogMessage* message =
        manager->CreateLogMessage(logger, kNetLogLevel, sourceFile, line);
    if (!message)
        return;
    va_list args;
    va_start(args, format);
    message->Format(format, args);
    va_end(args);
    delete message; // emits the line
}

} // namespace WNET_NETWORK
