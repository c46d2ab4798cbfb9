// Any bytes as the JSON form of a value: refused or parsed, never a crash or an over-read; and
// what parses writes out as text that parses back to the same value.
#include "platform/defaults/PlistJson.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = platform::ParsePlistJson(text);
    if (!value)
        return 0;
    auto again = platform::ParsePlistJson(platform::WritePlistJson(*value));
    if (!again || !(*again == *value))
        std::abort();
    return 0;
}
