// Prints lines to the standard error stream, coloured by level; holds no state, never flushes.
#pragma once

#include "log/ILogMgr.h"

namespace Kestrune {

class LinuxConsoleLogWriter final : public ILogWriter
{
public:
    void Write(const char* text, unsigned length, LogLevel level) override;
};

} // namespace Kestrune
