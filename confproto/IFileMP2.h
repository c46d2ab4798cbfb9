// The file-transfer component's interface: one upload or download per start call, answered
// afterwards by the file id the start returned. Events reach the notify record given to the
// start (mode 5 only), on the transfer's own thread; an owner must not stop a transfer from
// inside that callback's thread (hand the stop to another thread).
#pragma once

#include "confproto/FileMPDefs.h"

#include "framework/IUnknown.h"
#include "wbase/WNotify.h"
#include "wbase/WTypes.h"

#include <cstdint>

// {32EB6143-FE08-4321-B11F-05B8EE9DB18A}
inline constexpr CLSID CLSID_FileMP2 = {0x32EB6143, 0xFE08, 0x4321, {0xB1, 0x1F, 0x05, 0xB8, 0xEE, 0x9D, 0xB1, 0x8A}};
// {9BCA0C14-FCFC-414F-9EDC-DFEC8233E890}
inline constexpr IID IID_IFileMP2 = {0x9BCA0C14, 0xFCFC, 0x414F, {0x9E, 0xDC, 0xDF, 0xEC, 0x82, 0x33, 0xE8, 0x90}};

// The file id of a start that did not start.
constexpr uint32_t FILEMP_INVALID_FILEID = 0;

class IFileMP2 : public IUnknown
{
public:
    // pSessionManager: an object that answers ISessionManager. E_POINTER when null.
    virtual HRESULT Initialize(IUnknown* pSessionManager) = 0;
    // Uploads a file or a folder tree. 0 when a pointer argument is null or the start failed,
    // else the new file id.
    virtual uint32_t StartSendFile(const GUID* pGuid, uint32_t dwUserID, uint32_t dwCheckCode, uint16_t wAppID,
                                   const char* szAddrLink, uint8_t bEncrypt, const wchar_t* szLocalPath,
                                   const wchar_t* szDisplayName, const char* szTempFolder,
                                   const WBASE_NOTIFY* pNotify) = 0;
    // Downloads a file or a tree into the local folder; szFileName names a single-file download.
    // bUnattended: a download the user did not start (a whiteboard's pictures), held to the
    // lower unpacking ceiling and the total of such downloads.
    virtual uint32_t StartRecvFile(const GUID* pGuid, uint32_t dwUserID, uint32_t dwCheckCode, uint16_t wAppID,
                                   const char* szAddrLink, const wchar_t* szLocalFolder, const wchar_t* szFileName,
                                   uint8_t bSkipExisting, const char* szTempFolder, const WBASE_NOTIFY* pNotify,
                                   uint8_t bUnattended) = 0;
    // 0 for an unknown id.
    virtual uint32_t GetSubFileCount(uint32_t dwFileID) = 0;
    // E_FAIL for an unknown id, E_POINTER for a null record, E_INVALIDARG for an index out of range.
    virtual HRESULT GetSubFileInfo(uint32_t dwFileID, uint32_t dwIndex, FILEMP_SUBFILE_INFO* pInfo) = 0;
    // Moves the transfer's attention to one sub-file and its neighbours. E_FAIL for an unknown id.
    virtual HRESULT TransferSubFile(uint32_t dwFileID, uint32_t dwIndex, uint32_t dwRange, uint8_t bLimitRange) = 0;
    // Ends and forgets the transfer; 0 always.
    virtual HRESULT StopFile(uint32_t dwFileID) = 0;
    // Either pointer may be null. E_FAIL for an unknown id.
    virtual HRESULT GetProgress(uint32_t dwFileID, uint32_t* pTotal, uint32_t* pTransferred) = 0;
    // The URL as wide text with its NUL. E_FAIL for an unknown id; E_OUTOFMEMORY when it does
    // not fit the capacity (in characters) or is 512 bytes or longer.
    virtual HRESULT GetFileUrl(uint32_t dwFileID, wchar_t* szUrl, uint32_t dwCapacity) = 0;
    // The transfer's error code (FileMPDefs.h), 0 for an unknown id.
    virtual uint32_t GetErrorCode(uint32_t dwFileID) = 0;
    // The meeting whose downloads nobody asked for the later starts count against: its budget
    // lasts for the life of the program, across every entry into the meeting. Before the first
    // call they count against a budget of this component's own.
    virtual HRESULT SetMeeting(uint32_t dwMeetingID) = 0;
    // Files that downloads nobody asked for wrote were removed: their bytes go back to the
    // meeting's budget.
    virtual HRESULT GiveBackUnattended(uint64_t qwBytes) = 0;

protected:
    ~IFileMP2() = default;
};
