// Board background colours (0x00BBGGRR, six entries) and the board's rotation step.
#pragma once

#include <cstdint>

namespace multiwhiteboard {

// True and the colour for indexes 0 to 5; false (out untouched) for any other.
bool GetBkColorByIndex(int32_t index, uint32_t* color);
// True and the first index holding the colour; false when none does.
bool GetBkColorIndex(uint32_t color, int32_t* index);
// Degrees a board turns by, either way.
int32_t GetRotateStep();

} // namespace multiwhiteboard
