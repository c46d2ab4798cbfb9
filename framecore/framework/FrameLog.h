// The framework's own log statements go through the program-wide logger pair at level 2.
#pragma once

#include "log/Log.h"

#define FRAME_LOGT(...) KES_LOGT(__VA_ARGS__)
