// Shared helpers of the logging tests: private folders, a capturing writer, local times.
#pragma once

#include "log/ILogMgr.h"
#include "log/LogPlatform.h"

#include "TempDir.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace logtest {

namespace fs = std::filesystem;

// A private folder for one test, removed with everything in it.
class TempDir : public kes_test::TempDir
{
public:
    TempDir() : kes_test::TempDir("kes-log") {}
    // The folder with a trailing '/', as the log centre hands folders to loggers.
    std::string Folder() const { return Path().string() + "/"; }
};

// Records every line it is given; safe to read while a logger thread writes.
class CaptureWriter : public Kestrune::ILogWriter
{
public:
    void Write(const char* text, unsigned length, Kestrune::LogLevel level) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.emplace_back(text, length);
        m_levels.push_back(level);
        m_changed.notify_all();
    }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lines;
    }
    std::vector<Kestrune::LogLevel> Levels()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_levels;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lines.size();
    }
    // True once at least count lines arrived within the time-out.
    bool WaitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_lines.size() >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    std::vector<Kestrune::LogLevel> m_levels;
};

// Seconds since the epoch of a local time.
inline double LocalSeconds(int year, int month, int day, int hour, int minute, int second,
                           int micros = 0)
{
    struct tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return static_cast<double>(mktime(&t)) + micros / 1e6;
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files directly in a folder, sorted by name.
inline std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

inline std::string HostName()
{
    char host[257] = {};
    gethostname(host, sizeof(host) - 1);
    return host;
}

inline Kestrune::LoggerConfig MakeConfig(const std::string& name, const std::string& folder,
                                         uint32_t writers)
{
    Kestrune::LoggerConfig config;
    std::snprintf(config.szLoggerName, sizeof(config.szLoggerName), "%s", name.c_str());
    std::snprintf(config.szLogFolder, sizeof(config.szLogFolder), "%s", folder.c_str());
    config.dwWriterTypes = writers;
    return config;
}

// Freezes the logging clock for a scope.
class FrozenTime
{
public:
    explicit FrozenTime(double seconds) { Kestrune::SetLogTimeForTesting(seconds); }
    ~FrozenTime() { Kestrune::SetLogTimeForTesting(0); }
    void Set(double seconds) { Kestrune::SetLogTimeForTesting(seconds); }
};

} // namespace logtest
