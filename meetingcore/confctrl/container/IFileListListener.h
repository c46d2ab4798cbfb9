// The file-list events a meeting window hears: the file manager's changes of the shared list,
// passed on by the data container's dispatcher after its own list is in step. Main thread
// only; records live only for the call. Every operation does nothing by default.
#pragma once

#include "confproto/WFileListItem.h"
#include "wbase/WTypes.h"

#include <cstdint>

class IFileListListener
{
public:
    virtual void OnAddFile(const WFILELISTITEM& /*item*/) {}
    virtual void OnDelFile(const GUID& /*guid*/) {}
    virtual void OnAddDir(const WFILELISTITEM& /*item*/) {}
    virtual void OnDelDir(const GUID& /*guid*/) {}
    // name is null when the server sent none; result 0 is success.
    virtual void OnRenameRep(const GUID& /*guid*/, const wchar_t* /*name*/, uint16_t /*result*/) {}
    virtual void OnMoveFileRep(const GUID& /*guid*/, const GUID& /*parent*/, uint16_t /*result*/) {}

protected:
    ~IFileListListener() = default;
};
