// Property-list values in JSON text, the form of the application's resources and of the
// settings file: integers stay integers and doubles keep a fraction ("5.0"), so every kind reads
// back as the kind it was written. JSON has no empty value: a null reads as nothing.
#pragma once

#include "platform/defaults/PlistValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform
{

// Containers nested deeper than this are refused: the text comes from files users can edit.
inline constexpr int kMaxPlistJsonDepth = 64;

// The value of the text, or none (and the reason in error) when it is not JSON or too deep.
std::optional<PlistValue> ParsePlistJson(std::string_view text, std::string* error = nullptr);
std::optional<PlistValue> ReadPlistJsonFile(const std::string& path, std::string* error = nullptr);

// Compact JSON; a missing value is written as null.
std::string WritePlistJson(const PlistValue& value);

} // namespace platform
