/*
 * Converts a file list entry between the fixed-size record WFILELISTITEM and the value object
 * FileListItemObj, in both directions. The two public functions refuse null pointers, then convert
 * the ids, the texts and the numbers in turn. The numbers go through one shared field list, so
 * both directions cover the same fields. Texts are bounded by the size of the record's arrays:
 * reading stops at the array's end, and writing cuts what does not fit.
 */
#include "bridge/FileListConverters.h"

#include "bridge/FieldCopy.h"
#include "bridge/GuidConverters.h"
#include "bridge/TextConverters.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

namespace
{

// The functor decides the direction, ToObject or ToRecord, so the record's field is the first
// argument either way. A number added here is carried both ways.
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

// The length is capped at N, so a field filled to its last element with no ending zero is still
// read within its bounds.
template <size_t N> void ReadWideField(const wchar_t (&field)[N], QString* target)
{
    CPPTOOC_WString(std::wstring_view(field, wcsnlen(field, N)), target);
}

// The whole field zeroed, then as many characters as leave room for the ending zero.
template <size_t N> void WriteWideField(const QString& text, wchar_t (&field)[N])
{
    // A null text keeps what the field holds, while an empty one clears it.
    if (text.isNull())
        return;
    std::fill(std::begin(field), std::end(field), L'\0');
    // Malformed UTF-16 leaves the field empty, not with its former text.
    if (!text.isValidUtf16())
        return;
    const QList<uint> characters = text.toUcs4();
    const auto count = std::min<qsizetype>(characters.size(), N - 1);
    for (qsizetype i = 0; i < count; ++i)
        field[i] = static_cast<wchar_t>(characters[i]);
}

template <size_t N> void WriteUtf8Field(const QString& text, char (&field)[N])
{
    if (text.isNull())
        return;
    std::fill(std::begin(field), std::end(field), '\0');
    if (!text.isValidUtf16())
        return;
    const QByteArray bytes = text.toUtf8();
    // bytes[count] is the first byte left out. With N = 4, "abé" is 61 62 C3 A9: count starts at
    // 3, A9 is a continuation byte, so count drops to 2 and "ab" is stored.
    auto count = std::min<qsizetype>(bytes.size(), N - 1);
    // A cut inside a character moves back to the character's first byte.
    if (count < bytes.size())
        while (count > 0 && (static_cast<unsigned char>(bytes[count]) & 0xC0) == 0x80)
            --count;
    std::memcpy(field, bytes.constData(), static_cast<size_t>(count));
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
    CPPTOOC_String(std::string(link, strnlen(link, sizeof source.szServerAddrLink)),
                   &item.strFileServerAddrLink);
    return true;
}

// True does not mean that every text went over whole, since long ones are cut. Null texts leave
// the target's own in place, so the target must hold meaningful contents beforehand.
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
