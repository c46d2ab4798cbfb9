// Levels and the logger configuration record shared by every log statement, logger and writer.
#pragma once

#include <cstdint>

namespace Kestrune {

// A logger at level N writes statements of level N and above. Values outside 1..5 are kept as
// given by callers and compared as signed integers.
enum LogLevel : int
{
    LOGLEVEL_INFO = 1,    // most verbose
    LOGLEVEL_TRACE = 2,   // ordinary messages; default level of a registered logger
    LOGLEVEL_WARNING = 3,
    LOGLEVEL_ERROR = 4,   // the emitting call waits until every writer has the line
    LOGLEVEL_FATAL = 5,   // waits like ERROR; the level of a logger the manager does not know
};

// "INFO" … "FATAL"; "" outside 1..5.
const char* GetLogLevelName(LogLevel level);
// 'I', 'T', 'W', 'E', 'F'; '?' outside 1..5.
char GetLogLevelLetter(LogLevel level);

// Bits of LoggerConfig::dwWriterTypes, one per built-in writer.
enum : uint32_t
{
    LOG_WRITER_FILE = 1,
    LOG_WRITER_CONSOLE = 2,
    LOG_WRITER_DEBUG = 4,
};

// Every byte of a scrambled log file is XORed with this value unless a configuration names
// another one; keeping one value for every client lets one tool read all their files.
constexpr uint8_t kDefaultLogScrambleMask = 0xA7;

// Configuration of one logger; copied whole by the logger and by the writers that need it.
struct LoggerConfig
{
    // Folder in which the file writer creates "log/"; "" means the executable's folder.
    char szLogFolder[256] = {};
    // Key of the manager's name map and first part of the log file names.
    char szLoggerName[64] = {};
    uint32_t dwWriterTypes = LOG_WRITER_FILE;
    bool bScramble = false;
    uint8_t byScrambleMask = kDefaultLogScrambleMask;
};

} // namespace Kestrune
