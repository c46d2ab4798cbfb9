// The typed readings of a configuration value text. Each reading accepts the whole text or
// nothing, and leaves the output untouched when it refuses.
#pragma once

#include <cstdint>

namespace FRAMEWORKSDK {

// "true" / "false" in any mix of ASCII case; anything else (blanks included) is refused.
bool ParseConfigBool(const char* text, bool* value);
// ^-?([1-9]\d*|0)$ within the signed 64-bit range.
bool ParseConfigInt(const char* text, int64_t* value);
// ^-?([1-9]\d*\.\d+|0\.\d+|[1-9]\d*|0)$, converted with atof.
bool ParseConfigFloat(const char* text, double* value);

} // namespace FRAMEWORKSDK
