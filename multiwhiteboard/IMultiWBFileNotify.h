// File events of the whiteboard file manager as the core container hears them, on the worker
// thread. Each names the board the file belongs to; a board that is gone makes it a no-op.
#pragma once

#include "wbase/WTypes.h"

#include <cstdint>

namespace multiwhiteboard {

class IMultiWBFileNotify
{
public:
    // subFilePath: the local path of the received sub-file (UTF-8).
    virtual void OnGetSubFile(uint32_t boardId, const GUID& file, uint32_t index, const char* subFilePath) = 0;
    // error: the transfer's FILEMP_ERROR_ code (FILEMP_ERROR_WRITE: the file could not be
    // written whole here, and was removed).
    virtual void OnFileError(uint32_t boardId, const GUID& file, bool sending, uint32_t error) = 0;
    virtual void OnFileFinished(uint32_t boardId, const GUID& file, bool sending) = 0;
    virtual void OnFileProgress(uint32_t boardId, const GUID& file, bool sending, uint32_t total, uint32_t done) = 0;
    // Where a sent file is stored, for the room; false when the board or the session is gone.
    virtual bool OnFileSrvInfo(uint32_t boardId, const GUID& file, uint32_t checkCode, uint16_t appId,
                               const char* address) = 0;

protected:
    ~IMultiWBFileNotify() = default;
};

} // namespace multiwhiteboard
