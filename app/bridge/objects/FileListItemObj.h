// One file or folder of the meeting's file list: the application's copy of the core's
// WFILELISTITEM. GUIDs are held as text ("bridge/converters/GuidConverters.h"); the record's sizes
// and ids, 32 bits there, are held widened.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QString>

struct FileListItemObj : ValueObject
{
    QString guidFile = NewText();
    QString guidParent = NewText();
    QString strFileDisplayName = NewText();
    QString strFileName = NewText();
    QString strFileExName = NewText();
    quint64 dwFileSize = 0;
    quint64 dwCheckCode = 0;
    quint64 dwCreatorID = 0;
    quint16 wFileType = 0;
    quint16 wFileWidth = 0;
    quint16 wFileHeight = 0;
    quint16 wSubFileCount = 0;
    QString strFileUrl = NewText();
    quint16 wFileServerAppID = 0;
    QString strFileServerAddrLink = NewText(); // UTF-8 in the record
};
