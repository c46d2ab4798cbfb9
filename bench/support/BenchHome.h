// A private HOME for a benchmark program whose framework writes its logs and settings below
// HOME: made below /tmp once per process and removed when the program ends, whether by a return
// from main or exit(), by an uncaught exception, or by SIGINT, SIGTERM or SIGHUP (a benchmark
// stopped by hand, an end process stopped by its parent), so that no run leaves it behind.
#pragma once

#include <string>

namespace benchsupport {

// Sets HOME to a fresh folder /tmp/<name>-XXXXXX on the first call and returns it; later calls
// return the same folder. Empty (HOME unchanged) when no folder could be made. Call it from
// the main thread before the program starts threads of its own: the signals it handles are
// blocked in the calling thread and so in every thread started after it.
const std::string& UsePrivateHome(const char* name);

} // namespace benchsupport
