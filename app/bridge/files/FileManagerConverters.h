// What the file manager adaptor hands the core: GUIDs from their comma form, file-list items and
// sub-file records.
//
// The comma form of a GUID is eleven hexadecimal fields separated by ",": the first 32 bits, the
// two 16-bit parts, then the eight bytes in order. Each field is read as a base-16 number (leading
// text that is not hexadecimal ends it, an empty field is 0) and cut to its width; fields after
// the eleventh are ignored.
#pragma once

#include "bridge/files/SubFileObject.h"
#include "bridge/files/WFILELISTITEMObj.h"
#include "confproto/FileMPDefs.h"
#include "confproto/WFileListItem.h"

#include <QString>

#include <memory>

// False, and the GUID unchanged, for a null target or a text of fewer than eleven fields.
bool OCTOCPP_CommaGuid(const QString& source, GUID* target);
// Both GUIDs in the comma form; the texts as the file list's own converter writes them (whole
// when they fit their fields, else cut where the field ends, always ending in a zero); the
// numbers cut to the record's widths. False for a null object or target, or a GUID text that
// does not parse (the record is then not to be used).
bool OCTOCPP_WFILELISTITEM(const std::shared_ptr<WFILELISTITEMObj>& source, WFILELISTITEM* target);
// The object's path, sizes (cut to 32 bits) and main-file flag into the record, and back.
void OCTOCPP_SubFile(const ISubFileObject& source, FILEMP_SUBFILE_INFO* target);
void CPPTOOC_SubFile(const FILEMP_SUBFILE_INFO& source, ISubFileObject& target);
