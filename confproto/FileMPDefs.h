// What a file transfer reports and what it is made of: the events raised to its owner, the
// per-transfer error codes, and the sub-file records that describe one file of a sent or
// received tree.
#pragma once

#include <cstdint>
#include <cstring>

// Events, delivered through a mode-5 WBASE_NOTIFY as
// callback(notify id, event, (event parameter << 16) | (file id & 0xFFFF), 0, user value).
enum : uint32_t
{
    FILEMP_EVENT_FAILED = 4097,          // stopped for good; GetErrorCode tells why
    FILEMP_EVENT_FINISHED = 4098,        // every sub-file is transferred
    FILEMP_EVENT_SUBFILE_FINISHED = 4099, // parameter: the sub-file index
    FILEMP_EVENT_FILEURL = 4100,         // the server accepted the login; the URL is known
    FILEMP_EVENT_PROGRESS = 4101,        // periodic tick
    FILEMP_EVENT_CANSEND = 4112,
    FILEMP_EVENT_CONVERTSTATE = 4113, // raised by the file manager, same parameter layout
};

// Sub-files travel as they are, or (any other value) as gzip-compressed copies.
constexpr uint8_t FILE_ENCRYPT_NONE = 0;

// Error codes of a transfer (0 while nothing failed).
enum : uint32_t
{
    FILEMP_ERROR_NONE = 0,
    FILEMP_ERROR_SERVER_REFUSED = 1,   // a failure result not listed below
    FILEMP_ERROR_SESSION_CREATE = 2,   // the control session could not be made
    FILEMP_ERROR_SESSION_CLOSED = 3,   // control session lost, or Bye, before the end
    FILEMP_ERROR_NO_SOURCE = 4,        // nothing to send, or a file that cannot be opened or read
    FILEMP_ERROR_PACKING = 5,          // a compression or decompression task failed
    FILEMP_ERROR_WRITE = 6,            // receiving: writing the target failed
    FILEMP_ERROR_RESULT_8198 = 7,
    FILEMP_ERROR_RESULT_4103 = 8,
    FILEMP_ERROR_RESULT_4099 = 9,
    FILEMP_ERROR_RESULT_4102 = 10,
    FILEMP_ERROR_RESULT_4101 = 11,
    FILEMP_ERROR_INTERNAL = 12,        // also: outside the format (counts, sizes, names)
    FILEMP_ERROR_RESULT_8193 = 13,
};

// Server results in replies: 0 success; 8199 (download requests only) means ask again.
constexpr uint16_t FILEMP_RESULT_OK = 0;
constexpr uint16_t FILEMP_RESULT_NOT_READY = 8199;

// The transfer error code that a failure result of the server stands for.
constexpr uint32_t FileMPErrorFromResult(uint16_t result)
{
    switch (result)
    {
    case 8198: return FILEMP_ERROR_RESULT_8198;
    case 4103: return FILEMP_ERROR_RESULT_4103;
    case 4099: return FILEMP_ERROR_RESULT_4099;
    case 4102: return FILEMP_ERROR_RESULT_4102;
    case 4101: return FILEMP_ERROR_RESULT_4101;
    case 4100:
    case 4104:
    case 8194:
    case 8195:
    case 8196:
    case 8197: return FILEMP_ERROR_INTERNAL;
    case 8193: return FILEMP_ERROR_RESULT_8193;
    default: return FILEMP_ERROR_SERVER_REFUSED;
    }
}

// Longest relative sub-file name in bytes, without its NUL; longer names are refused, never cut.
constexpr uint32_t FILEMP_MAX_NAME = 1040;
// Longest local path in bytes, without its NUL.
constexpr uint32_t FILEMP_MAX_PATH = 4095;

// One sub-file of a transfer (a file is one sub-file; a folder has one per regular file).
struct FILEMP_SUBFILE
{
    uint32_t dwChannelID;   // the channel carrying it now, 0 when none
    uint32_t dwChannelTag;  // the server's tag of that channel, 0 when none
    uint32_t dwIndex;       // position in the list (u16 on the wire)
    uint32_t dwSize;        // bytes
    uint32_t dwTransferred; // equals dwSize once complete
    uint8_t bReady;         // compressed sending: the compressed copy exists
    uint8_t bCompressed;
    uint8_t bMainName;      // the name is the transfer's display name
    char szName[FILEMP_MAX_NAME + 1]; // relative, "/" separated, UTF-8
};

// Puts a name of `length` bytes into the record's name field with its NUL. False, leaving the
// record as it was, when the name does not fit the field: names are refused, never cut.
inline bool SetSubFileName(FILEMP_SUBFILE& sub, const char* name, size_t length)
{
    if (!name || length > FILEMP_MAX_NAME)
        return false;
    std::memcpy(sub.szName, name, length);
    sub.szName[length] = 0;
    return true;
}

// What GetSubFileInfo answers about one sub-file.
struct FILEMP_SUBFILE_INFO
{
    wchar_t szFullPath[4096]; // the transfer's local folder followed by the relative name
    uint32_t dwSize;
    uint32_t dwTransferred;
    uint8_t bMainName;
};
