// The "Log" parameter: a comma-separated list of "<channel>:<logger>:<level>" items that routes
// the log channels. Setting it first silences every channel, then applies the items in order.
#pragma once

#include "WVncMP/rfb/Configuration.h"

namespace rfb {

class LogParameter : public StringParameter
{
public:
    LogParameter();

    using StringParameter::setParam;
    // The first item that fails ends the operation with false; items before it stay applied.
    bool setParam(const char* value) override;
};

extern LogParameter logParams;

} // namespace rfb
