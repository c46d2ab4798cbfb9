// The recorder and the MP4 writer write through the module's logger ("TQRecord", attached by the
// module entry as the program-wide pair) at level 2.
#pragma once

#include "log/Log.h"

#define RECORD_LOG(...) KES_LOGT(__VA_ARGS__)
