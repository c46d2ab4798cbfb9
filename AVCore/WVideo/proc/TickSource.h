// The millisecond tick the video pipeline paces, stamps and counts with. Production code uses
// the base library's tick; tests hand in their own clock so that pacing and time stamps can be
// checked exactly. Called from several threads: a test clock must be thread-safe.
#pragma once

#include "wbase/WClock.h"

#include <cstdint>

namespace WVideo {

using TickSource = uint32_t (*)();

inline constexpr TickSource kSystemTick = &WBASELIB::GetTickCount;

} // namespace WVideo
