#include "wmultiavmp/commands/MediaText.h"

#include <cstdlib>

namespace wmultiavmp {

std::string IntToString(int32_t value)
{
    return std::to_string(value);
}

std::string UIntToString(uint32_t value)
{
    return std::to_string(value);
}

int32_t StringToInt(const char* text)
{
    // strtol instead of atoi: an out-of-range text must not be undefined behaviour.
    return text ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : 0;
}

uint32_t StringToUInt(const char* text)
{
    return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 0;
}

uint8_t StringToUInt8(const char* text)
{
    return static_cast<uint8_t>(StringToInt(text));
}

} // namespace wmultiavmp
