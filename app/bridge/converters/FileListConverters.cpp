/*
 * Converts a file-list item field by field between the fixed-size record and the object with its
 * QString texts. Texts and GUIDs go through helpers chosen by direction, while the numbers share
 * one list, CopyNumberFields. Both functions test their pointers before the first write and after
 * that answer true, whatever the helpers report for a single text or GUID.
 */
#include "bridge/converters/FileListConverters.h"

#include "bridge/converters/FieldCopy.h"
#include "bridge/converters/GuidConverters.h"
#include "bridge/converters/TextConverters.h"
#include "bridge/converters/WideFields.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

namespace
{

// Names the number pairs once for both directions. The record comes first in both calls and the
// Copy object decides which side is written, so Record or Object may be deduced as a const type.
template <class Record, class Object, class Copy>
void CopyNumberFields(Record& record, Object& object, Copy copy)
{
    copy(record.dwFileSize, object.dwFileSize);
    copy(record.dwCheckCode, object.dwCheckCode);
    copy(record.dwCreatorID, object.dwCreatorID);
    copy(record.wFileType, object.wFileType);
    copy(record.wWidth, object.wFileWidth);
    copy(record.wHeight, object.wFileHeight);
    copy(record.wSubFileCount, object.wSubFileCount);
    copy(record.wServerAppID, object.wFileServerAppID);
}

} // namespace

bool CPPTOOC_FileListItem(const WFILELISTITEM& source,
                          const std::shared_ptr<FileListItemObj>& target)
{
    if (!target)
        return false;
    FileListItemObj& item = *target;
    CPPTOOC_Guid(source.guidFile, &item.guidFile);
    CPPTOOC_Guid(source.guidParent, &item.guidParent);
    ReadWideField(source.szDisplayName, &item.strFileDisplayName);
    ReadWideField(source.szFileName, &item.strFileName);
    ReadWideField(source.szExtName, &item.strFileExName);
    CopyNumberFields(source, item, ToObject{});
    ReadWideField(source.szFileUrl, &item.strFileUrl);
    const char* link = source.szServerAddrLink;
    // The bound must come from the array itself, since sizeof link would be the size of a pointer.
    // It keeps strnlen inside a field that is full and has no zero byte.
    CPPTOOC_String(std::string(link, strnlen(link, sizeof source.szServerAddrLink)),
                   &item.strFileServerAddrLink);
    return true;
}

bool OCTOCPP_FileListItem(const std::shared_ptr<FileListItemObj>& source, WFILELISTITEM* target)
{
    if (!source || !target)
        return false;
    const FileListItemObj& item = *source;
    OCTOCPP_Guid(item.guidFile, &target->guidFile);
    OCTOCPP_Guid(item.guidParent, &target->guidParent);
    WriteWideField(item.strFileDisplayName, target->szDisplayName);
    WriteWideField(item.strFileName, target->szFileName);
    WriteWideField(item.strFileExName, target->szExtName);
    CopyNumberFields(*target, item, ToRecord{});
    WriteWideField(item.strFileUrl, target->szFileUrl);
    WriteUtf8Field(item.strFileServerAddrLink, target->szServerAddrLink);
    return true;
}
