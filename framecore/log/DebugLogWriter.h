// The debugger-output writer. The client sends no lines to a debugger: they are discarded.
#pragma once

#include "log/ILogMgr.h"

namespace Kestrune {

class LinuxDebugLogWriter final : public ILogWriter
{
public:
    explicit LinuxDebugLogWriter(const LoggerConfig& config) : m_config(config) {}
    void Write(const char*, unsigned, LogLevel) override {}

private:
    [[maybe_unused]] LoggerConfig m_config;
};

} // namespace Kestrune
