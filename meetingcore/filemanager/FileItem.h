// One upload or download of the file manager: what the caller asked for, the list record sent
// to the server, and where its transfer stands.
#pragma once

#include "confproto/FileConvertState.h"
#include "confproto/WFileListItem.h"
#include "wbase/WNotify.h"

#include <cstdint>
#include <deque>
#include <string>

struct FileItem
{
    uint32_t dwFileID = 0;
    uint32_t dwFileMPID = 0; // 0 before the transfer starts
    bool bUpload = false;
    bool bDone = false;
    uint8_t errorCode = 0;
    bool bSaveInServer = false;
    std::string extension; // upper case
    WFILELISTITEM record{};
    WBASE_NOTIFY notify{};
    std::wstring localPath;
    std::wstring mainFileName; // uploads: the file inside a folder path
    uint16_t subFileCount = 0;
    uint8_t append = 0;
    std::wstring fileName; // downloads
    bool unattended = false; // downloads the user did not start
    // A sub-file request made before the transfer started, applied when it starts.
    int32_t pendingIndex = -1;
    int32_t pendingRange = 0;
    uint8_t pendingLimit = 0;
    bool bNeedConvert = false;
    std::string convertFormat;
    uint16_t dpiQuality = 0;
    std::deque<FileConvertState> convertReports; // oldest first
};
