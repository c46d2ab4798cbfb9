// The file manager component as its users see it: the meeting's shared file list on the file
// server, and uploads and downloads of single files. Per-file events go to the notify target
// given for the file (mode 5 only): the event code, then a 32-bit value whose low 16 bits are
// the item id and whose high 16 bits a state word. Results are 0 or an error code
// (E_POINTER, E_FAIL, E_UNEXPECTED) unless said otherwise.
#pragma once

#include "confproto/FileConvertState.h"
#include "confproto/FileMPDefs.h"
#include "confproto/IFileListNotify.h"
#include "confproto/WFileListItem.h"
#include "framework/IUnknown.h"
#include "wbase/WNotify.h"

#include <cstdint>

// {6A0F3C52-27D1-4E8B-9B3E-5C1D2E7F4A90}
inline constexpr IID IID_IFileManager = {0x6A0F3C52, 0x27D1, 0x4E8B, {0x9B, 0x3E, 0x5C, 0x1D, 0x2E, 0x7F, 0x4A, 0x90}};

// {B54ADC65-1B1A-4E08-9A17-18689E6F15AD}
inline constexpr CLSID CLSID_FileManager2 = {0xB54ADC65, 0x1B1A, 0x4E08, {0x9A, 0x17, 0x18, 0x68, 0x9E, 0x6F, 0x15, 0xAD}};

class IFileManager : public IUnknown
{
public:
    virtual HRESULT Init(IUnknown* sessionManager, const char* uploadFolder, const char* downloadFolder) = 0;
    virtual HRESULT Login(uint16_t appId, const char* serverAddr, const char* roomNodeId, int32_t terminalType,
                          int32_t roomId, uint8_t loginNameType, const char* userNodeId, const wchar_t* userName,
                          const char* userPassword, const char* roomPassword, IFileListNotify* notify) = 0;
    virtual HRESULT Logout() = 0;
    virtual HRESULT AddDir(const GUID* guid, const GUID* parent, const wchar_t* name) = 0;
    virtual HRESULT DeleteDir(const GUID* guid) = 0;
    virtual HRESULT DeleteFile(const GUID* guid) = 0;
    virtual HRESULT Rename(const GUID* guid, const wchar_t* name) = 0;
    virtual HRESULT MoveFile(const GUID* guid, const GUID* parent) = 0;
    // The item id, 0 when refused.
    virtual uint32_t StartSendFile(const GUID* guid, const wchar_t* localPath, const wchar_t* mainFileName,
                                   const WBASE_NOTIFY* notify) = 0;
    virtual uint32_t StartSendFile2(const WFILELISTITEM* item, const wchar_t* localPath, const wchar_t* mainFileName,
                                    const WBASE_NOTIFY* notify) = 0;
    virtual uint32_t StartSendFile3(const GUID* guid, const GUID* parent, const wchar_t* localPath,
                                    const wchar_t* displayName, uint8_t saveInServer, const char* convertFormat,
                                    uint16_t dpiQuality, const WBASE_NOTIFY* notify) = 0;
    virtual HRESULT GetFileSrvInfo(uint32_t itemId, uint32_t* checkCode, uint16_t* appId, char* addr,
                                   uint32_t addrSize) = 0;
    virtual HRESULT GetConvertState(uint32_t itemId, FileConvertState* out) = 0;
    virtual uint32_t StartRecvFile(const GUID* guid, uint32_t checkCode, uint16_t appId, const char* addrLink,
                                   const wchar_t* localPath, const wchar_t* fileName, uint8_t append,
                                   const WBASE_NOTIFY* notify) = 0;
    // The same for a download the user did not start (a whiteboard's pictures and page
    // backgrounds): the file transfer holds it to the lower limits of such downloads.
    virtual uint32_t StartRecvUnattendedFile(const GUID* guid, uint32_t checkCode, uint16_t appId,
                                             const char* addrLink, const wchar_t* localPath,
                                             const WBASE_NOTIFY* notify) = 0;
    // Files that such downloads wrote were removed: their bytes go back to the meeting's total.
    virtual void GiveBackUnattended(uint64_t bytes) = 0;
    virtual uint32_t GetSubFileCount(uint32_t itemId) = 0;
    virtual HRESULT GetSubFileInfo(uint32_t itemId, uint32_t index, FILEMP_SUBFILE_INFO* out) = 0;
    virtual HRESULT TransferSubFile(uint32_t itemId, int32_t index, int32_t range, uint8_t limit) = 0;
    virtual HRESULT StopFile(uint32_t itemId) = 0;
    virtual HRESULT StopFileByGuid(const GUID* guid) = 0;
    virtual HRESULT GetProgress(uint32_t itemId, uint64_t* total, uint64_t* transferred) = 0;
    virtual HRESULT GetFileUrl(uint32_t itemId, wchar_t* buffer, uint32_t capacity) = 0;
    virtual HRESULT GetErrorCode(uint32_t itemId) = 0;
    virtual uint8_t EnableSaveFileInServer() = 0;
    virtual HRESULT Refresh() = 0;

protected:
    ~IFileManager() = default;
};
