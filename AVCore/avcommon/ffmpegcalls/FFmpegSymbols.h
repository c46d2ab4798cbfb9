// The libraries, each opened on its first use, that every call's definition forwards to.
#pragma once

#include "ffmpegcalls/FFmpegCalls.h"
#include "wbase/LazyLibrary.h"

namespace ffmpegcalls {

WBASELIB::LazyLibrary& Library(FFmpegLibrary library);

} // namespace ffmpegcalls
