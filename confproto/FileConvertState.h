// One conversion report of the file server: where the conversion of an uploaded file stands
// and, once it succeeded, where the converted file lives. Fixed layout; texts are byte strings,
// NUL-terminated within their arrays.
#pragma once

#include "wbase/WTypes.h"

#include <cstddef>
#include <cstdint>

struct FileConvertState
{
    static constexpr int32_t kStatusSuccess = 2;

    GUID guidFile;
    int32_t nConvertStatus;
    int32_t nRemainTime;
    int32_t nFileSize;
    int32_t nSubFileCount;
    int32_t nWidth;
    int32_t nHeight;
    char szExtName[16];
    int32_t nCheckCode;
    int32_t nQueueFiles;
    int32_t nServerAppID;
    char szFileUrl[512];
    char szServerAddrLink[512];
};

static_assert(offsetof(FileConvertState, nConvertStatus) == 16);
static_assert(offsetof(FileConvertState, szExtName) == 40);
static_assert(offsetof(FileConvertState, nCheckCode) == 56);
static_assert(offsetof(FileConvertState, nServerAppID) == 64);
static_assert(offsetof(FileConvertState, szFileUrl) == 68);
static_assert(offsetof(FileConvertState, szServerAddrLink) == 580);
static_assert(sizeof(FileConvertState) == 1092);
