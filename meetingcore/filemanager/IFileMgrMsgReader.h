// What the file server tells the file manager: one operation per reply of the file-list
// exchange. Each answers whether it took the reply. Pointers are valid only for the call.
// Results are the server's 32-bit result codes (0 success), -1 when the reply carried none.
#pragma once

#include "confproto/FileConvertState.h"
#include "confproto/WFileListItem.h"
#include "wbase/WTypes.h"

#include <cstdint>

class IFileMgrMsgReader
{
public:
    virtual bool OnLoginRep(uint32_t userId, uint16_t result, uint8_t right, uint8_t enableSaveFile) = 0;
    // addrLink is null when the reply carried none.
    virtual bool OnSendFileRep(const GUID* guid, int32_t result, uint32_t checkCode, uint16_t appId,
                               const char* addrLink) = 0;
    virtual bool OnAddFileRep(const GUID* guid, int32_t result) = 0;
    virtual bool OnAddFile(const WFILELISTITEM* item) = 0;
    virtual bool OnDeleteFileRep(const GUID* guid, int32_t result) = 0;
    virtual bool OnDeleteFile(const GUID* guid) = 0;
    virtual bool OnAddDir(const WFILELISTITEM* item) = 0;
    virtual bool OnDeleteDir(const GUID* guid) = 0;
    virtual bool OnAddDirRep(const GUID* guid, int32_t result) = 0;
    virtual bool OnDeleteDirRep(const GUID* guid, int32_t result) = 0;
    // name is null when the reply carried none.
    virtual bool OnRenameRep(const GUID* guid, const wchar_t* name, int32_t result) = 0;
    virtual bool OnMoveFileRep(const GUID* guid, const GUID* parent, int32_t result) = 0;
    virtual bool OnConvertFile(const FileConvertState* state) = 0;
    virtual bool OnRecvFileRep(const GUID* guid, int32_t result, uint32_t checkCode, uint16_t appId,
                               const char* addrLink) = 0;

protected:
    ~IFileMgrMsgReader() = default;
};
