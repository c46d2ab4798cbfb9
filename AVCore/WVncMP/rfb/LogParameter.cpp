/*
 * Turns the text of the "Log" parameter into routing calls on LogWriter, one for each
 * comma-separated item.
 */
#include "WVncMP/rfb/LogParameter.h"

#include "WVncMP/rfb/LogWriter.h"

#include <sstream>
#include <string>

namespace rfb {

LogParameter logParams;

LogParameter::LogParameter()
    : StringParameter("Log",
                      "Specifies which log output should be directed to which target logger, and "
                      "the level of output to log. Format is <log>:<target>:<level>[, ...].",
                      "")
{
}

bool LogParameter::setParam(const char* value)
{
    if (immutable())
        return true;
    LogWriter::setLogParams("*::0");
    // Stored before the items are applied, so a text with a failing item still becomes the
    // parameter's value.
    StringParameter::setParam(value);

    std::istringstream items(getValue());
    std::string item;
    while (std::getline(items, item, ',')) {
        // Empty items are skipped: "a::1,,b::2" applies two.
        if (item.empty())
            continue;
        if (!LogWriter::setLogParams(item.c_str()))
            return false;
    }
    return true;
}

} // namespace rfb
