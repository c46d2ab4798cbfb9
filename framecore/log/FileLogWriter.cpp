/*
 * Appends log lines to a file whose path carries the local date, logger name, host and opening
 * time. Each write runs the date check, the open test and the size check in that order, so a
 * changeover comes before a line and never splits it. The base class decides when to close and
 * open; the derived class does the file work and resets the shared byte count. Nothing here locks,
 * so calls must come one at a time.
 */
#include "log/FileLogWriter.h"
#include "wbase/WSysUtil.h"

#include "log/LogPlatform.h"

#include <climits>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace Kestrune {

namespace {
constexpr size_t kMaxLine = 4096;
} // namespace

void CPFileLogWriter::Write(const char* text, unsigned length, LogLevel)
{
    if (!text)
        return;
    CheckDate();
    if (!IsOpen())
        return;
    CheckFileSize();
    // Tested before the write, so a file may pass the limit by its last line.
    unsigned written;
    if (m_config.bScramble)
    {
        char scrambled[kMaxLine];
        // A scrambled line is cut at the 4096 bytes of the stack buffer; a plain one is not.
        const unsigned n = length < kMaxLine ? length : static_cast<unsigned>(kMaxLine);
        ScrambleLogBytes(text, scrambled, n, m_config.byScrambleMask);
        written = WriteData(scrambled, n);
    }
    else
        written = WriteData(text, length);
    m_nBytesWritten += written;
}

void CPFileLogWriter::CheckFileSize()
{
    if (m_nBytesWritten >= kMaxFileBytes)
    {
        Close();
        Open();
    }
}

void CPFileLogWriter::CheckDate()
{
    const LogPlatformOps& ops = LogOps();
    const time_t now = static_cast<time_t>(ops.GetTime());
    if (now == m_nLastSecond)
        return;
    struct tm local{};
    if (!ops.LocalTime(&now, &local))
        return;
    // 5 March 2024 gives 124 * 10000 + 2 * 100 + 5 = 1240205. The starting key 0 matches no date,
    // so the first line opens the file.
    const int64_t dayKey =
        static_cast<int64_t>(local.tm_year) * 10000 + local.tm_mon * 100 + local.tm_mday;
    if (dayKey != m_nDayKey)
    {
        Close();
        Open();
    }
    // Remember the second only with a file open, so the next line retries a failed open.
    if (IsOpen())
    {
        m_nDayKey = dayKey;
        m_nLastSecond = now;
    }
}

LinuxFileLogWriter::~LinuxFileLogWriter() { Close(); }

void LinuxFileLogWriter::Open()
{
    if (m_pFile)
        return;
    const LogPlatformOps& ops = LogOps();
    std::string path;
    GetLogRootFolder(m_config, &path);
    mkdir(path.c_str(), 0700); // an existing folder is fine; a missing one fails the open

    const time_t now = static_cast<time_t>(ops.GetTime());
    struct tm local{};
    if (!ops.LocalTime(&now, &local))
        return;
    char part[64];
    // Appended without a separator, so the root folder must end in a slash.
    std::snprintf(part, sizeof(part), "%04d-%02d-%02d/", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    path += part;
    mkdir(path.c_str(), 0700);

    char host[257] = {};
    // The last byte stays zero, which terminates even a cut host name.
    gethostname(host, sizeof(host) - 1);
    path.append(m_config.szLoggerName, strnlen(m_config.szLoggerName, sizeof(m_config.szLoggerName)));
    path += '-';
    path += host;
    std::snprintf(part, sizeof(part), "-%02d-%02d-%02d.log", local.tm_hour, local.tm_min,
                  local.tm_sec);
    path += part;

    m_pFile = FrameOpenPrivateFile(path.c_str()); // log lines are the user's alone
    if (m_pFile)
    {
        m_nBytesWritten = 0;
        m_path = std::move(path);
    }
}

void LinuxFileLogWriter::Close()
{
    if (!m_pFile)
        return;
    std::fflush(m_pFile);
    std::fclose(m_pFile);
    m_pFile = nullptr;
    m_nBytesWritten = 0;
    m_path.clear();
}

unsigned LinuxFileLogWriter::WriteData(const void* data, unsigned length)
{
    if (!m_pFile)
        return 0;
    const size_t written = std::fwrite(data, 1, length, m_pFile);
    std::fflush(m_pFile);
    return static_cast<unsigned>(written);
}

} // namespace Kestrune
