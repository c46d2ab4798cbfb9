/*
 * Builds the log root, the day folder names and the ASCII form of names and text. Writer and
 * housekeeping both get the root from WLogRoot, so they work on the same tree.
 */
#include "framework/WLogFiles.h"

#include "wbase/WSysUtil.h"

#include <cstdio>
#include <cwchar>
#include <vector>

namespace FRAMEWORKSDK {

WLogClock DefaultWLogClock()
{
    return [] { return time(nullptr); };
}

std::string WLogRoot(const std::wstring& folder)
{
    if (!folder.empty())
    {
        // A UTF-8 character takes at most 4 bytes; one more for the terminator, so the
        // conversion never cuts a non-ASCII home path short.
        std::vector<char> utf8(folder.size() * 4 + 1);
        if (WBASELIB::WCharToUTF8(folder.c_str(), utf8.data(), static_cast<unsigned>(utf8.size())) > 0)
            return std::string(utf8.data()) + "/log/";
    }
    // Also reached when the conversion of a given folder yields nothing.
    return std::string(GetDocumentsPath()) + "log/";
}

std::string WLogDayFolderName(const tm& local)
{
    char name[32];
    // tm counts years from 1900 and months from 0, so 124, 0, 5 becomes "2024-01-05".
    std::snprintf(name, sizeof(name), "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return name;
}

std::string WLogAsciiPrefix(const wchar_t* text, size_t length)
{
    std::string out;
    out.reserve(length);
    // The unsigned cast turns a negative wchar_t into a large value, which ends the prefix like
    // other non-ASCII characters.
    for (size_t i = 0; i < length && text[i] != 0 && static_cast<unsigned long>(text[i]) < 0x80; ++i)
        out.push_back(static_cast<char>(text[i]));
    return out;
}

std::string WLogAsciiPrefix(const wchar_t* text)
{
    return text ? WLogAsciiPrefix(text, std::wcslen(text)) : std::string();
}

} // namespace FRAMEWORKSDK
