// Decimal text forms of the media keys: media ids and user ids travel as text and are compared
// byte for byte; their numbers come back through these helpers.
#pragma once

#include <cstdint>
#include <string>

namespace wmultiavmp {

std::string IntToString(int32_t value);
std::string UIntToString(uint32_t value);
// 0 for a null or empty text; digits stop at the first non-digit.
int32_t StringToInt(const char* text);
uint32_t StringToUInt(const char* text);
// The low 8 bits of the decimal value.
uint8_t StringToUInt8(const char* text);

} // namespace wmultiavmp
