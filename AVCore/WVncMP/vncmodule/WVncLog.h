// Routes every log line of the RFB library into the framework log: one process-wide logger
// named "WVNCLOG", registered with the RFB library's logger list by the module's first-use
// set-up.
#pragma once

#include "WVncMP/rfb/RfbLogger.h"

namespace vnclog {

class WVncLog : public rfb::Logger
{
public:
    static constexpr const char* kName = "WVNCLOG";

    WVncLog() : rfb::Logger(kName) {}

    // "<channel>:<text>." and CR LF at level 2, when the framework log takes that level; the
    // RFB level is not used. A line without a channel name is logged as "noname".
    void write(int level, const char* channelName, const char* text) override;
    using rfb::Logger::write;

    // The process-wide instance.
    static WVncLog& Instance();
};

} // namespace vnclog
