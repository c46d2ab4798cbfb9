#include "vnchost/HostKeyTable.h"

#include <array>
#include <utility>

namespace vnchost
{
namespace
{

using Entry = std::pair<uint32_t, uint32_t>; // keysym, the key's unshifted keysym

constexpr uint32_t kShiftL = 0xFFE1;
constexpr uint32_t kControlL = 0xFFE3;
constexpr uint32_t kAltL = 0xFFE9;
constexpr uint32_t kSuperL = 0xFFEB;

constexpr std::array<Entry, kHostKeyTableSize> BuildTable()
{
    std::array<Entry, kHostKeyTableSize> table{};
    size_t n = 0;
    for (uint32_t c = 'a'; c <= 'z'; ++c)
    {
        table[n++] = {c - 'a' + 'A', c};
        table[n++] = {c, c};
    }
    for (uint32_t c = '0'; c <= '9'; ++c)
        table[n++] = {c, c};
    // The shifted symbols of the digit keys 1..9, 0 on a US layout.
    constexpr char shiftedDigits[] = "!@#$%^&*()";
    constexpr char digitOfShifted[] = "1234567890";
    for (size_t i = 0; i < 10; ++i)
        table[n++] = {static_cast<uint32_t>(shiftedDigits[i]),
                      static_cast<uint32_t>(digitOfShifted[i])};
    constexpr char punctuation[] = "-_=+`~[{]};:'\",<.>/?\\|";
    for (size_t i = 0; i + 1 < sizeof(punctuation); i += 2)
    {
        table[n++] = {static_cast<uint32_t>(punctuation[i]), static_cast<uint32_t>(punctuation[i])};
        table[n++] = {static_cast<uint32_t>(punctuation[i + 1]),
                      static_cast<uint32_t>(punctuation[i])};
    }
    table[n++] = {0x20, 0x20};
    // Return, Delete, Tab, Escape, Caps Lock, Num Lock, Scroll Lock, Pause, BackSpace, Insert,
    // Up, Down, Left, Right, Page Up, Page Down, Home, End.
    constexpr uint32_t own[] = {0xFF0D, 0xFFFF, 0xFF09, 0xFF1B, 0xFFE5, 0xFF7F, 0xFF14, 0xFF13,
                                0xFF08, 0xFF63, 0xFF52, 0xFF54, 0xFF51, 0xFF53, 0xFF55, 0xFF56,
                                0xFF50, 0xFF57,
                                // keypad Enter, decimal, add, subtract, multiply, divide
                                0xFF8D, 0xFFAE, 0xFFAB, 0xFFAD, 0xFFAA, 0xFFAF};
    for (uint32_t keysym : own)
        table[n++] = {keysym, keysym};
    for (uint32_t keysym = 0xFFB0; keysym <= 0xFFB9; ++keysym) // keypad 0..9
        table[n++] = {keysym, keysym};
    for (uint32_t keysym = 0xFFBE; keysym <= 0xFFC9; ++keysym) // F1..F12
        table[n++] = {keysym, keysym};
    table[n++] = {0xFFE1, kShiftL};
    table[n++] = {0xFFE2, kShiftL};
    table[n++] = {0xFFE3, kControlL};
    table[n++] = {0xFFE4, kControlL};
    table[n++] = {0xFFE7, kAltL}; // Meta
    table[n++] = {0xFFE8, kAltL};
    table[n++] = {0xFFE9, kSuperL}; // Alt
    table[n++] = {0xFFEA, kSuperL};
    return n == kHostKeyTableSize ? table : throw "key table size";
}

constexpr std::array<Entry, kHostKeyTableSize> kTable = BuildTable();

} // namespace

std::optional<uint32_t> LookUpHostKey(uint32_t keysym)
{
    for (const Entry& entry : kTable)
    {
        if (entry.first == keysym)
            return entry.second;
    }
    return std::nullopt;
}

} // namespace vnchost
