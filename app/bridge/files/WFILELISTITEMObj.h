// One item of the meeting's file list as the file panel hands it to an upload that keeps the file
// on the server: the application's form of the core's WFILELISTITEM. GUIDs are texts in the
// comma form ("bridge/files/FileManagerConverters.h"). Nothing is set when it is made: the
// texts are null and the numbers 0.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QString>
#include <QtGlobal>

struct WFILELISTITEMObj : ValueObject
{
    QString guidFile;
    QString guidParent;
    QString fileDisplayName;
    QString fileName;
    QString fileExName;
    QString fileUrl;
    QString fileServerAddrLink;
    qint64 fileSize = 0;
    qint64 checkCode = 0;
    qint64 creatorID = 0;
    int fileType = 0;
    int fileWidth = 0;
    int fileHeight = 0;
    int subFileCount = 0;
    int fileServerAppID = 0;
};
