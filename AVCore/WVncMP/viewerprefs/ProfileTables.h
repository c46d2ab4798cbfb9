// The lookup tables of connection profiles: the eight encodings a profile orders (index, name,
// RFB encoding number) and the keysym each modifier preference sends. A value outside a table
// is logged with its text and answered with the value named below, so an edited defaults file
// cannot stop the viewer.
#pragma once

#include <cstdint>
#include <string>

namespace viewerprefs
{

class ProfileTables
{
public:
    static constexpr int kEncodingCount = 8;
    static constexpr int kModifierPreferenceCount = 5;

    // The RFB encoding number at a table index (0 ZRLE 16 … 7 Raw 0); -1 outside the table.
    // Index 3 ("ZlibHex", 8) is a stored value and a name only: profiles never reach the wire.
    static int32_t EncodingTypeAtIndex(int index);
    // The table index of an encoding number; -1 (logged) for one not in the table.
    static int IndexForEncodingType(int32_t encodingType);
    // The encoding's name; empty for one not in the table.
    static std::string NameForEncodingType(int32_t encodingType);
    // The keysym for a modifier preference 0–4 (its short value); 0 (logged) otherwise.
    static uint32_t ModifierCodeForPreference(int64_t preference);
    // The stored number of a key pop-up's item index 0–4; -1 (logged) otherwise.
    static int TagForModifierIndex(int index);
};

// The key of a per-button setting ("…ForButton%d") for button 2 or 3.
std::string ButtonKey(const char* pattern, int button);

} // namespace viewerprefs
