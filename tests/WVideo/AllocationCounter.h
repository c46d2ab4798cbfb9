// Counts the program's operator new calls on every thread while switched on, for the tests
// that check a media path allocates nothing per frame once warmed up.
#pragma once

#include <cstdint>

namespace wvideo_test {

void StartCountingAllocations();
// The count since the start; counting stops.
uint64_t StopCountingAllocations();

} // namespace wvideo_test
