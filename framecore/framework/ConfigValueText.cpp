#include "framework/ConfigValueText.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace FRAMEWORKSDK {

namespace {

// The values come from the service back end, so the patterns are scanned by hand: a
// backtracking regex engine recurses once per digit and overflows the stack on long input.

// Skips "-?([1-9]\d*|0)" from p; null when that part does not match.
const char* ScanInteger(const char* p)
{
    if (*p == '-')
        ++p;
    if (*p == '0')
        return p + 1;
    if (*p < '1' || *p > '9')
        return nullptr;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

bool IsIntegerText(const char* text)
{
    const char* end = ScanInteger(text);
    return end && *end == '\0';
}

// An integer part as above, optionally followed by "." and at least one digit.
bool IsDecimalText(const char* text)
{
    const char* p = ScanInteger(text);
    if (!p)
        return false;
    if (*p == '\0')
        return true;
    if (*p != '.' || !std::isdigit(static_cast<unsigned char>(p[1])))
        return false;
    for (++p; std::isdigit(static_cast<unsigned char>(*p)); ++p)
    {
    }
    return *p == '\0';
}

} // namespace

bool ParseConfigBool(const char* text, bool* value)
{
    if (!text || !value)
        return false;
    const size_t length = std::strlen(text);
    if (length > 5)
        return false;
    char upper[6] = {};
    for (size_t i = 0; i < length; ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    if (std::strcmp(upper, "TRUE") == 0)
        *value = true;
    else if (std::strcmp(upper, "FALSE") == 0)
        *value = false;
    else
        return false;
    return true;
}

bool ParseConfigInt(const char* text, int64_t* value)
{
    if (!text || !value || !IsIntegerText(text))
        return false;
    errno = 0;
    const long long parsed = std::strtoll(text, nullptr, 10);
    // Out of range is refused rather than clamped: a clamped limit would be a wrong limit.
    if (errno == ERANGE)
        return false;
    *value = parsed;
    return true;
}

bool ParseConfigFloat(const char* text, double* value)
{
    if (!text || !value || !IsDecimalText(text))
        return false;
    *value = std::atof(text);
    return true;
}

} // namespace FRAMEWORKSDK
