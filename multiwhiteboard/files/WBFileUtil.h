// File helpers of the whiteboard: which files open as pictures, the file picker's filter, path
// splitting and the removal of a working folder.
#pragma once

#include <cstdint>
#include <string>

namespace multiwhiteboard {

// Flags of GetSupportFilter.
enum : uint32_t
{
    WB_FILTER_CONVERT = 1,
    WB_FILTER_PICTURE = 2,
    WB_FILTER_DOCUMENT = 4,
};

// Folder (up to and including the last "/", or empty), name and extension (after the last
// "."). False when the path has no ".".
bool GetFilePathInfo(const std::string& path, std::string* folder, std::string* name, std::string* ext);
// The text after the last "." lower-cased; the whole path lower-cased when it has none.
std::string GetFileExtLower(const std::string& path);
bool IsPictureFile(const std::string& path);
bool IsDocFile(const std::string& path);
bool IsConvertFile(const std::string& path);
// The extensions of the chosen sets, each set in ascending order, each followed by ";".
void GetSupportFilter(uint32_t flags, std::string* filter);
// Removes the folder and everything below it. Symbolic links are removed as links, never
// followed, so a link inside a working folder cannot reach files outside it. Nothing is reported.
void RemoveDirectory(const std::string& folder);
// The bytes of the regular files below the folder; links are not followed. 0 when it is none.
uint64_t RegularFileBytes(const std::string& folder);

} // namespace multiwhiteboard
