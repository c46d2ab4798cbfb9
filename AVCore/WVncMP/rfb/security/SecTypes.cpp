/*
 * Translates between security type numbers and names and parses comma-separated lists of names.
 * Looking up a name walks kNamed and asks secTypeToName() for each spelling, so a new type needs
 * both an entry in that array and a case in the switch.
 */
#include "WVncMP/rfb/security/SecTypes.h"

#include <string>
#include <strings.h>

namespace rfb {

namespace {
constexpr int kNamed[] = {secTypeNone, secTypeVncAuth, secTypeRA2, secTypeRA2ne, secTypeSSPI,
                          secTypeSSPIne};
} // namespace

const char* secTypeToName(int num)
{
    switch (num) {
    case secTypeNone: return "None";
    case secTypeVncAuth: return "VncAuth";
    case secTypeRA2: return "RA2";
    case secTypeRA2ne: return "RA2ne";
    case secTypeSSPI: return "SSPI";
    case secTypeSSPIne: return "SSPIne";
    default: return "[unknown secType]";
    }
}

int secTypeFromName(const char* name)
{
    for (int num : kNamed) {
        if (strcasecmp(name, secTypeToName(num)) == 0)
            return num;
    }
    return secTypeInvalid;
}

std::vector<int> parseSecTypeList(const char* text)
{
    std::vector<int> result;
    std::string rest = text ? text : "";
    size_t start = 0;
    // The <= lets an empty last item be handled too. "None,VncAuth" has 12 characters: items start
    // at 0 and 5, then start becomes 13 and the loop ends. Blanks are not trimmed, and repeated
    // names stay repeated.
    while (start <= rest.size()) {
        size_t comma = rest.find(',', start);
        if (comma == std::string::npos)
            comma = rest.size();
        const int num = secTypeFromName(rest.substr(start, comma - start).c_str());
        if (num != secTypeInvalid)
            result.push_back(num);
        start = comma + 1;
    }
    return result;
}

} // namespace rfb
