// Items of the meeting's file list between the core's WFILELISTITEM and FileListItemObj. Source
// first, target second; a null target (or source object) answers false and changes nothing.
#pragma once

#include "bridge/objects/FileListItemObj.h"
#include "confproto/WFileListItem.h"

#include <memory>

// The numbers; each GUID's text appended to its string; each wide text up to its first zero
// character (within its field) and the address link up to its first zero byte (within its
// field), an empty or undecodable one leaving its string as it was.
bool CPPTOOC_FileListItem(const WFILELISTITEM& source,
                          const std::shared_ptr<FileListItemObj>& target);
// The numbers, cut to the record's widths; each GUID parsed, one that does not parse staying as
// it was. Each text is written whole when it fits its field, otherwise cut where the field ends
// (1,039 characters for the names, 15 for the extension, 511 for the URL, 511 bytes for the
// address link), never inside a character, and always followed by a zero inside the field. A
// text that cannot be encoded leaves its field all zero; a null text leaves it as it was.
bool OCTOCPP_FileListItem(const std::shared_ptr<FileListItemObj>& source, WFILELISTITEM* target);
