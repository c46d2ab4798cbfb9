// A logger that keeps every line it receives, registered under a name for the tests.
#pragma once

#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/RfbLogger.h"

#include <string>
#include <vector>

struct LoggedLine
{
    int level;
    std::string channel;
    std::string text;
};

class CaptureLogger : public rfb::Logger
{
public:
    explicit CaptureLogger(const char* name) : rfb::Logger(name) { registerLogger(); }
    ~CaptureLogger() override { rfb::LogWriter::setLogParams("*::0"); }

    using rfb::Logger::write;
    void write(int level, const char* channelName, const char* text) override
    {
        lines.push_back({level, channelName, text});
    }

    std::vector<LoggedLine> lines;
};
