// Platform operations of the logging library (clock, local time, names, folders), as one
// process-wide table, plus the folder layout shared by the file writer and the housekeeping.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace Kestrune {

struct LoggerConfig;

struct LogPlatformOps
{
    double (*GetTime)(); // seconds since the epoch, microseconds as the fraction
    struct tm* (*LocalTime)(const time_t* seconds, struct tm* out);
    const char* (*GetFileName)(const char* path); // after the last '/', else the whole path
    uint32_t (*GetThreadId)();
    int (*FormatV)(char* buffer, size_t size, const char* format, va_list args);
    int (*FormatVW)(wchar_t* buffer, size_t size, const wchar_t* format, va_list args);
    const char* (*GetExeDir)(); // ends in '/'; "" when it cannot be read
    bool (*IsColorTerminal)();
    // Names of the real subfolders (no files, no links) of a folder ending in '/'.
    void (*ListSubDirs)(const char* folder, std::vector<std::string>* names);
    // Deletes a folder and everything in it without following links.
    void (*RemoveDirTree)(const char* folder);
    void (*SleepMs)(int ms);
};

// Installs this platform's table and writer factory; repeated calls are harmless.
void InstallLogPlatform();
// Deletes the platform's writer factory and clears the table; call when no logger is left.
void RemoveLogPlatform();
// Replaces the installed table (another platform, or a test's fake); the table must outlive its
// use. InstallLogPlatform puts this platform's table back.
void SetLogPlatformOps(const LogPlatformOps* ops);
// The installed table, or null.
const LogPlatformOps* GetLogPlatformOps();
// The installed table, or this platform's when none is installed.
const LogPlatformOps& LogOps();

// The folder holding a logger's day folders: szLogFolder (the executable's folder when empty)
// followed by "log/". False when the executable's folder was needed and is unknown; the path
// is then relative.
bool GetLogRootFolder(const LoggerConfig& config, std::string* root);

// XORs every byte with the mask; applying it twice gives the bytes back. in may equal out.
void ScrambleLogBytes(const void* in, void* out, size_t length, uint8_t mask);

// Test seam: GetTime answers this fixed time (seconds since the epoch); 0 restores the clock.
void SetLogTimeForTesting(double seconds);

} // namespace Kestrune
