// Collects the lines that the code under test logs through the network library's logger pair.
#pragma once

#include "log/ILogMgr.h"
#include "log/LogMgr.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace proxytest {

class LogCapture final : public Kestrune::ILogWriter
{
public:
    LogCapture();
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void Write(const char* text, unsigned length, Kestrune::LogLevel level) override;

    std::string All();
    bool Contains(const std::string& text) { return All().find(text) != std::string::npos; }

private:
    std::mutex m_mutex;
    std::string m_text;
    std::unique_ptr<Kestrune::LogMgr> m_manager;
    int64_t m_logger = 0;
};

} // namespace proxytest
