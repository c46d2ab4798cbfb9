#include "viewerinput/KeySyms.h"

#include <array>

namespace vncview::input {

namespace {

using Table = std::array<uint32_t, 256>;

constexpr Table Identity(uint32_t base)
{
    Table t{};
    for (uint32_t i = 0; i < 256; ++i)
        t[i] = base | i;
    return t;
}

// Characters up to 255.
constexpr Table MakeLowTable()
{
    Table t = Identity(0);
    t[9] = 0xFF09;   // Tab
    t[13] = 0xFF0D;  // Return
    t[25] = 0xFF09;  // back-tab
    t[27] = 0xFF1B;  // Escape
    t[127] = 0xFF08; // BackSpace
    return t;
}

// The function-key range 0xF700-0xF7FF by its low byte.
constexpr Table MakeFunctionTable()
{
    Table t = Identity(0xF700);
    t[0x00] = 0xFF52; // Up
    t[0x01] = 0xFF54; // Down
    t[0x02] = 0xFF51; // Left
    t[0x03] = 0xFF53; // Right
    for (uint32_t f = 0; f < 12; ++f)
        t[0x04 + f] = 0xFFBE + f; // F1-F12; F13 and above pass unchanged
    t[0x27] = 0xFF63; // Insert
    t[0x28] = 0xFFFF; // forward delete
    t[0x29] = 0xFF50; // Home
    t[0x2B] = 0xFF57; // End
    t[0x2C] = 0xFF55; // Page Up
    t[0x2D] = 0xFF56; // Page Down
    return t;
}

constexpr Table kLowTable = MakeLowTable();
constexpr Table kFunctionTable = MakeFunctionTable();

} // namespace

uint32_t KeySymForCharacter(uint16_t character)
{
    if (character <= 0xFF)
        return kLowTable[character];
    if ((character >> 8) == 0xF7)
        return kFunctionTable[character & 0xFF];
    return character;
}

} // namespace vncview::input
