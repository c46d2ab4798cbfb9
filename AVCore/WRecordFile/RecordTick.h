// The millisecond tick that recorders and writers stamp and time recordings with: the base
// library's tick, or a test's own clock (which must be safe to call from several threads).
#pragma once

#include <cstdint>

namespace wrecordfile {

using TickSource = uint32_t (*)();

uint32_t RecordTick();
// Null restores the base library's tick.
void SetTickSourceForTesting(TickSource source);

} // namespace wrecordfile
