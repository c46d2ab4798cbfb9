// What the file manager reports about the meeting's shared file list and about its login to
// the file server. Raised on the application's main thread; records and texts live only for
// the call. Every operation answers 0 when it took the event.
#pragma once

#include "confproto/WFileListItem.h"
#include "wbase/WTypes.h"

#include <cstdint>

class IFileListNotify
{
public:
    virtual ~IFileListNotify() = default;

    virtual HRESULT OnAddFile(const WFILELISTITEM* item) = 0;
    virtual HRESULT OnDelFile(const GUID* guid) = 0;
    virtual HRESULT OnAddDir(const WFILELISTITEM* item) = 0;
    virtual HRESULT OnDelDir(const GUID* guid) = 0;
    // result 0: the file was renamed.
    virtual HRESULT OnRenameRep(const GUID* guid, const wchar_t* name, uint16_t result) = 0;
    // result 0: the file was moved.
    virtual HRESULT OnMoveFileRep(const GUID* guid, const GUID* parent, uint16_t result) = 0;
    // result 0 success, 2 the session could not be created, 3 the session closed; other
    // values are refusals of the file server.
    virtual HRESULT OnLoginResult(uint32_t userId, uint8_t right, int8_t saveFileEnabled, uint32_t result) = 0;
};
