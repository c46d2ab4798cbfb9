/*
 * Answers lookups over two fixed arrays, where a row's position is its index. Going from encoding
 * number to index is a linear search, which the name lookup reuses. Failures come back as sentinel
 * values, not exceptions, so callers test the result before using it.
 */
#include "viewerprefs/ProfileTables.h"

#include "log/Log.h"

#include <cstdio>

namespace viewerprefs
{

namespace
{

struct EncodingRow
{
    const char* name;
    int32_t type;
};

// Reordering rows changes the index each encoding answers to; a row left out would be zero-filled,
// with a null name.
constexpr EncodingRow kEncodings[ProfileTables::kEncodingCount] = {
    {"ZRLE", 16},   {"Tight", 7}, {"Zlib", 6}, {"ZlibHex", 8},
    {"Hextile", 5}, {"CoRRE", 4}, {"RRE", 2},  {"Raw", 0},
};

// Alt_L, Meta_L, Control_L, Shift_L, Super_L.
constexpr uint32_t kModifierKeysyms[ProfileTables::kModifierPreferenceCount] = {
    0xFFE9, 0xFFE7, 0xFFE3, 0xFFE1, 0xFFEB};

} // namespace

int32_t ProfileTables::EncodingTypeAtIndex(int index)
{
    return index >= 0 && index < kEncodingCount ? kEncodings[index].type : -1;
}

int ProfileTables::IndexForEncodingType(int32_t encodingType)
{
    for (int index = 0; index < kEncodingCount; ++index)
        if (kEncodings[index].type == encodingType)
            return index;
    KES_LOGW("Bad encoding type given, no corresponding index\n");
    return -1;
}

std::string ProfileTables::NameForEncodingType(int32_t encodingType)
{
    const int index = IndexForEncodingType(encodingType);
    return index < 0 ? std::string() : kEncodings[index].name;
}

uint32_t ProfileTables::ModifierCodeForPreference(int64_t preference)
{
    // The stored number is read as a short, as the key pop-ups wrote it.
    const int16_t index = static_cast<int16_t>(preference);
    // The cast keeps the low 16 bits: 65537 becomes 1 and gives 0xFFE7, while 40000 turns negative
    // and is refused.
    if (index >= 0 && index < kModifierPreferenceCount)
        return kModifierKeysyms[index];
    KES_LOGW("Invalid modifier code\n");
    return 0;
}

int ProfileTables::TagForModifierIndex(int index)
{
    if (index >= 0 && index < kModifierPreferenceCount)
        return index;
    KES_LOGW("Unsupported modifier index tag %d\n", index);
    return -1;
}

std::string ButtonKey(const char* pattern, int button)
{
    char key[64];
    // The pattern must take one int; keys beyond 63 characters are cut.
    std::snprintf(key, sizeof(key), pattern, button);
    return key;
}

} // namespace viewerprefs
