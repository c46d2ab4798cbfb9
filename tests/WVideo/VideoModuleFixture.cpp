/*
 * Keeps the module's log messages in one process-wide list that tests can copy, clear and search
 * by substring. CaptureLog formats and appends a line, and the other functions read or empty the
 * list under the same mutex, so threads may log while a test looks.
 */
#include "VideoModuleFixture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace wvideo_test {

namespace {
std::mutex g_mutex;
std::vector<std::string> g_lines;
} // namespace

void CaptureLog(const char*, int, const char* format, ...)
{
    // A longer message is cut to 2047 characters and its terminator.
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard lock(g_mutex);
    g_lines.emplace_back(text);
}

std::vector<std::string> LoggedLines()
{
    std::lock_guard lock(g_mutex);
    return g_lines;
}

void ClearLoggedLines()
{
    std::lock_guard lock(g_mutex);
    g_lines.clear();
}

bool Logged(const std::string& text)
{
    std::lock_guard lock(g_mutex);
    for (const std::string& line : g_lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

size_t LoggedCount(const std::string& text)
{
    std::lock_guard lock(g_mutex);
    size_t n = 0;
    for (const std::string& line : g_lines)
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

} // namespace wvideo_test
