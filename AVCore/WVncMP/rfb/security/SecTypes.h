// RFB security type numbers and their names.
#pragma once

#include <vector>

namespace rfb {

constexpr int secTypeInvalid = 0;
constexpr int secTypeNone = 1;
constexpr int secTypeVncAuth = 2;
constexpr int secTypeRA2 = 5;
constexpr int secTypeRA2ne = 6;
constexpr int secTypeSSPI = 7;
constexpr int secTypeSSPIne = 8;

// Case ignored; 0 for an unknown name.
int secTypeFromName(const char* name);
// "None", "VncAuth", "RA2", "RA2ne", "SSPI", "SSPIne"; "[unknown secType]" otherwise.
const char* secTypeToName(int num);
// Comma-separated names in order; unknown names are dropped.
std::vector<int> parseSecTypeList(const char* text);

} // namespace rfb
