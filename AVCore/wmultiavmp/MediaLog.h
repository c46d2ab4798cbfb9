// The media sessions write through the module's logger ("TQAVNet", attached by the module entry
// as the program-wide pair) at level 2; every text carries its severity as a prefix ("INF:",
// "WAR:", "ERR:").
#pragma once

#include "log/Log.h"

#define AVMP_LOG(...) KES_LOGT(__VA_ARGS__)
