/*
 * Looks up a level's name or letter in one table indexed from LOGLEVEL_INFO, so level 3 reads
 * entry 2; IsKnown guards both lookups.
 */
#include "log/LogTypes.h"

namespace Kestrune {

namespace {
constexpr const char* kLevelNames[] = {"INFO", "TRACE", "WARNING", "ERROR", "FATAL"};
bool IsKnown(LogLevel level) { return level >= LOGLEVEL_INFO && level <= LOGLEVEL_FATAL; }
} // namespace

const char* GetLogLevelName(LogLevel level)
{
    return IsKnown(level) ? kLevelNames[level - LOGLEVEL_INFO] : "";
}

char GetLogLevelLetter(LogLevel level)
{
    return IsKnown(level) ? kLevelNames[level - LOGLEVEL_INFO][0] : '?';
}

} // namespace Kestrune
