// A log manager that keeps every line in memory, installed as the program-wide logger pair for
// the life of the object.
#pragma once

#include "log/Log.h"
#include "log/LogMessage.h"

#include <mutex>
#include <string>
#include <vector>

namespace frametest {

// What a capture and its router share: one logger id that logs everything, and no writers.
class CaptureLogBase : public Kestrune::ILogMgr
{
public:
    static constexpr int64_t kLoggerId = 7;

    int64_t AddLogger(const Kestrune::LoggerConfig*, Kestrune::LogLevel) override { return 0; }
    void RemoveLogger(int64_t) override {}
    bool AddLogWriter(int64_t, Kestrune::ILogWriter*) override { return false; }
    bool RemoveLogWriter(int64_t, Kestrune::ILogWriter*) override { return false; }
    bool AddLogWriterByName(const char*, Kestrune::ILogWriter*) override { return false; }
    bool RemoveLogWriterByName(const char*, Kestrune::ILogWriter*) override { return false; }
    void SetLogLevel(int64_t, Kestrune::LogLevel) override {}
    Kestrune::LogLevel GetLogLevel(int64_t id) override
    {
        return id == kLoggerId ? Kestrune::LOGLEVEL_TRACE : Kestrune::LOGLEVEL_FATAL;
    }
    void SetLogSaveDays(int) override {}
    Kestrune::ILogMessage* CreateLogMessage(int64_t id, Kestrune::LogLevel level, const char* sourceFile,
                                            int line) override
    {
        return new Kestrune::LogMessage(this, "", id, level, sourceFile, line);
    }
    void SetModuleName(const char*) override {}
};

class CaptureLogMgr;

// What the program-wide logger pair points to while a capture is installed. Threads of other
// tests' components (the framework's log housekeeping, for one) may have read that pointer just
// before a capture ends and write through it after: the router is never destroyed, and hands a
// line to the capture only under its lock, which the capture's end takes too.
class CaptureLogRouter final : public CaptureLogBase
{
public:
    static CaptureLogRouter& Instance()
    {
        static CaptureLogRouter* router = new CaptureLogRouter;
        return *router;
    }

    inline void WriteLog(int64_t id, const char* text, unsigned length, Kestrune::LogLevel level) override;

    // The capture that takes the lines from now on; returns the one that took them before.
    CaptureLogMgr* Swap(CaptureLogMgr* capture)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        CaptureLogMgr* previous = m_current;
        m_current = capture;
        return previous;
    }

private:
    CaptureLogRouter() = default;

    std::mutex m_mutex;
    CaptureLogMgr* m_current = nullptr;
};

class CaptureLogMgr final : public CaptureLogBase
{
public:
    // Installed only once every member exists: a logging thread may use it at once.
    CaptureLogMgr()
    {
        m_previousCapture = CaptureLogRouter::Instance().Swap(this);
        m_previousMgr = g_pLogMgr.exchange(&CaptureLogRouter::Instance());
        m_previousLogger = g_hLogger.exchange(kLoggerId);
    }
    ~CaptureLogMgr()
    {
        g_pLogMgr.store(m_previousMgr);
        g_hLogger.store(m_previousLogger);
        CaptureLogRouter::Instance().Swap(m_previousCapture);
    }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lines;
    }
    // Lines that contain text.
    size_t Count(const std::string& text)
    {
        size_t n = 0;
        for (const auto& line : Lines())
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    void WriteLog(int64_t id, const char* text, unsigned length, Kestrune::LogLevel) override
    {
        if (id != kLoggerId)
            return;
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.emplace_back(text, length);
    }

private:
    CaptureLogMgr* m_previousCapture;
    Kestrune::ILogMgr* m_previousMgr;
    int64_t m_previousLogger;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

void CaptureLogRouter::WriteLog(int64_t id, const char* text, unsigned length, Kestrune::LogLevel level)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_current)
        m_current->WriteLog(id, text, length, level);
}

} // namespace frametest
