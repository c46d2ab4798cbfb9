/*
 * Translates the panel's values into the core's plain records before a call, and a sub-file record
 * back after it. GUID texts are split and read field by field; the item converter relies on that
 * for both of its GUIDs and fails with them. Other numbers are cut by plain casts, with no range
 * check.
 */
#include "bridge/files/FileManagerConverters.h"

#include "bridge/converters/WideFields.h"
#include "bridge/objects/ValueObject.h"

#include <QStringList>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace
{

constexpr qsizetype kGuidFields = 11;

// Reads with strtoull in base 16, so "1F" gives 31, "12xy" gives 18 and an empty field 0. A number
// too large for 64 bits comes back as the largest one, which the callers' casts turn into all
// ones.
uint64_t HexField(const QString& field)
{
    const std::string text = field.toStdString();
    return std::strtoull(text.c_str(), nullptr, 16);
}

} // namespace

bool OCTOCPP_CommaGuid(const QString& source, GUID* target)
{
    if (!target)
        return false;
    const QStringList fields = source.split(QLatin1Char(','));
    if (fields.size() < kGuidFields)
        return false;
    GUID guid{};
    guid.Data1 = static_cast<uint32_t>(HexField(fields[0]));
    guid.Data2 = static_cast<uint16_t>(HexField(fields[1]));
    guid.Data3 = static_cast<uint16_t>(HexField(fields[2]));
    // Fields 3 to 10 fill the eight bytes, so the last index read is 10, the highest that the size
    // check guarantees. A field of "1FF" keeps only FF.
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<uint8_t>(HexField(fields[3 + i]));
    *target = guid;
    return true;
}

bool OCTOCPP_WFILELISTITEM(const std::shared_ptr<WFILELISTITEMObj>& source, WFILELISTITEM* target)
{
    if (!source || !target)
        return false;
    const WFILELISTITEMObj& item = *source;
    // Parsed straight into the record: when only the parent text fails, guidFile has already been
    // replaced.
    if (!OCTOCPP_CommaGuid(item.guidFile, &target->guidFile) ||
        !OCTOCPP_CommaGuid(item.guidParent, &target->guidParent))
        return false;
    WriteWideField(item.fileDisplayName, target->szDisplayName);
    WriteWideField(item.fileName, target->szFileName);
    WriteWideField(item.fileExName, target->szExtName);
    // The casts keep the low bits: a size of 4294967297 arrives as 1.
    target->dwFileSize = static_cast<uint32_t>(item.fileSize);
    target->dwCheckCode = static_cast<uint32_t>(item.checkCode);
    target->dwCreatorID = static_cast<uint32_t>(item.creatorID);
    target->wFileType = static_cast<uint16_t>(item.fileType);
    target->wWidth = static_cast<uint16_t>(item.fileWidth);
    target->wHeight = static_cast<uint16_t>(item.fileHeight);
    target->wSubFileCount = static_cast<uint16_t>(item.subFileCount);
    WriteWideField(item.fileUrl, target->szFileUrl);
    target->wServerAppID = static_cast<uint16_t>(item.fileServerAppID);
    WriteUtf8Field(item.fileServerAddrLink, target->szServerAddrLink);
    return true;
}

void OCTOCPP_SubFile(const ISubFileObject& source, FILEMP_SUBFILE_INFO* target)
{
    if (!target)
        return;
    WriteWideField(source.wszFilePath(), target->szFullPath);
    target->dwSize = static_cast<uint32_t>(source.dwFileSize());
    target->dwTransferred = static_cast<uint32_t>(source.dwTransferedSize());
    target->bMainName = source.bMainFile() ? 1 : 0;
}

void CPPTOOC_SubFile(const FILEMP_SUBFILE_INFO& source, ISubFileObject& target)
{
    QString path = NewText();
    ReadWideField(source.szFullPath, &path);
    target.setWszFilePath(path);
    target.setDwFileSize(source.dwSize);
    target.setDwTransferedSize(source.dwTransferred);
    target.setBMainFile(source.bMainName != 0);
}
