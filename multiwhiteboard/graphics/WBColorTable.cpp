/*
 * Keeps the board's background palette in one constant table and looks it up both ways, by index
 * and by colour.
 */
#include "multiwhiteboard/graphics/WBColorTable.h"

#include <array>
#include <cstddef>

namespace multiwhiteboard {

namespace {

constexpr std::array<uint32_t, 6> kBkColors = {0xFFFFFF, 0xEBFAE6, 0xEBFAFA, 0xFAF3E1, 0xFAEBFA, 0x000000};

} // namespace

bool GetBkColorByIndex(int32_t index, uint32_t* color)
{
    if (index < 0 || static_cast<size_t>(index) >= kBkColors.size())
        return false;
    if (color)
        *color = kBkColors[static_cast<size_t>(index)];
    return true;
}

bool GetBkColorIndex(uint32_t color, int32_t* index)
{
    for (size_t i = 0; i < kBkColors.size(); ++i)
    {
        // All 32 bits must match, so a colour with a non-zero top byte is not found; 0xEBFAE6
        // gives 1.
        if (kBkColors[i] == color)
        {
            if (index)
                *index = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

int32_t GetRotateStep() { return 90; }

} // namespace multiwhiteboard
