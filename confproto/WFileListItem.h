// One entry of the meeting's shared file list, as the file manager, its notifications, the
// whiteboard and the application's file-list objects share it. Fixed layout (wide characters
// are 32-bit); texts are NUL-terminated within their arrays.
#pragma once

#include "wbase/WTypes.h"

#include <cstddef>
#include <cstdint>

struct WFILELISTITEM
{
    GUID guidFile;
    GUID guidParent; // the folder
    wchar_t szDisplayName[1040];
    wchar_t szFileName[1040];
    wchar_t szExtName[16];
    uint32_t dwFileSize;
    uint32_t dwCheckCode;
    uint32_t dwCreatorID;
    uint16_t wFileType; // 0 for a folder made by the client
    uint16_t wWidth;
    uint16_t wHeight;
    uint16_t wSubFileCount;
    wchar_t szFileUrl[512];
    uint16_t wServerAppID;
    char szServerAddrLink[512];
    uint8_t reserved[2];
};

static_assert(sizeof(wchar_t) == 4);
static_assert(offsetof(WFILELISTITEM, szDisplayName) == 32);
static_assert(offsetof(WFILELISTITEM, szFileName) == 4192);
static_assert(offsetof(WFILELISTITEM, szExtName) == 8352);
static_assert(offsetof(WFILELISTITEM, dwFileSize) == 8416);
static_assert(offsetof(WFILELISTITEM, wFileType) == 8428);
static_assert(offsetof(WFILELISTITEM, wSubFileCount) == 8434);
static_assert(offsetof(WFILELISTITEM, szFileUrl) == 8436);
static_assert(offsetof(WFILELISTITEM, wServerAppID) == 10484);
static_assert(offsetof(WFILELISTITEM, szServerAddrLink) == 10486);
static_assert(sizeof(WFILELISTITEM) == 11000);
