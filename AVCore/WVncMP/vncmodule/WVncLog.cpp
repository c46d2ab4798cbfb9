#include "vncmodule/WVncLog.h"

#include "log/Log.h"

namespace vnclog {

void WVncLog::write(int, const char* channelName, const char* text)
{
    // The framework log writes a line feed as CR LF.
    KES_LOGT("%s:%s.\n", channelName ? channelName : "noname", text ? text : "");
}

WVncLog& WVncLog::Instance()
{
    // Never destroyed: RFB channels of other static objects may still log while the process
    // ends.
    static WVncLog* logger = new WVncLog;
    return *logger;
}

} // namespace vnclog
