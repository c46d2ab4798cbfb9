// Paths, names and the wall clock shared by the per-module file logs and their housekeeping.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace FRAMEWORKSDK {

// Seconds since the epoch; tests replace it to cross midnight or age folders without waiting.
using WLogClock = std::function<time_t()>;
WLogClock DefaultWLogClock();

// The folder holding the day folders, ending in "/": folder + "/log/" (UTF-8) when a folder
// is given, else the documents folder + "log/". Never truncated.
std::string WLogRoot(const std::wstring& folder);
// "%04d-%02d-%02d" of the local date.
std::string WLogDayFolderName(const tm& local);
// The characters before the first non-ASCII one (or the end).
std::string WLogAsciiPrefix(const wchar_t* text);
std::string WLogAsciiPrefix(const wchar_t* text, size_t length);

} // namespace FRAMEWORKSDK
