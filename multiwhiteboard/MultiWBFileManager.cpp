/*
 * Answers file requests with a refusal. Adding and sending go through Refuse, which logs the
 * operation and returns false, while lookups fail without a log line and reset the list, count or
 * path they were given.
 */
#include "multiwhiteboard/MultiWBFileManager.h"

#include "multiwhiteboard/WBLog.h"

namespace multiwhiteboard {

namespace {

bool Refuse(const char* operation, uint32_t boardId)
{
    // Operations that name a file but no board pass 0 here, so "board 0" in the log stands for no
    // board.
    WBLog("MultiWBFileManager::%s board %u refused: file transfer is not available.", operation, boardId);
    return false;
}

} // namespace

bool MultiWBFileManager::AddLocalMainFile(uint32_t boardId, const GUID&, bool, uint16_t, const char*, const char*,
                                          const char*, const char*, uint16_t, uint16_t)
{
    return Refuse("AddLocalMainFile", boardId);
}

bool MultiWBFileManager::AddLocalFile(uint32_t boardId, const GUID&, bool, const char*, const char*)
{
    return Refuse("AddLocalFile", boardId);
}

bool MultiWBFileManager::AddRemoteFile(uint32_t boardId, const GUID&, bool, bool, const char*, uint16_t, uint32_t)
{
    return Refuse("AddRemoteFile", boardId);
}

bool MultiWBFileManager::TransferDocPages(const GUID&, uint32_t)
{
    return Refuse("TransferDocPages", 0);
}

bool MultiWBFileManager::SendFile(const GUID&, bool)
{
    return Refuse("SendFile", 0);
}

bool MultiWBFileManager::GetWBFiles(uint32_t, std::vector<WBFileRecord>* files)
{
    // Emptied even though the answer is false, so a list reused from an earlier call shows no old
    // records.
    if (files)
        files->clear();
    return false;
}

uint8_t* MultiWBFileManager::LoadStream(const GUID&, const char*, uint32_t, uint32_t, uint32_t* read)
{
    if (read)
        *read = 0;
    return nullptr;
}

bool MultiWBFileManager::GetFileInfo(const GUID&, WBFileRecord*)
{
    return false;
}

bool MultiWBFileManager::GetFilePath(const GUID&, const char*, char* path, uint32_t capacity)
{
    // Writing the end mark takes one byte, hence the test for a capacity above 0.
    if (path && capacity > 0)
        path[0] = '\0';
    return false;
}

} // namespace multiwhiteboard
