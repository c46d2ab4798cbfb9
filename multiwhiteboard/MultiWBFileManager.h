// The whiteboard's file manager for now: it keeps no records and refuses every transfer, with a
// log line, so boards still open blank and stay in step while room documents cannot be sent or
// received. Lookups answer "no such file". Safe from any thread: it holds no state.
#pragma once

#include "multiwhiteboard/IMultiWBFileManager.h"

namespace multiwhiteboard {

class MultiWBFileManager : public IMultiWBFileManager
{
public:
    bool AddLocalMainFile(uint32_t boardId, const GUID& file, bool removeFolder, uint16_t subFiles,
                          const char* displayName, const char* folder, const char* fileName, const char* extension,
                          uint16_t width, uint16_t height) override;
    bool AddLocalFile(uint32_t boardId, const GUID& file, bool removeFolder, const char* folder,
                      const char* fileName) override;
    bool AddRemoteFile(uint32_t boardId, const GUID& file, bool mainFile, bool paged, const char* address,
                       uint16_t appId, uint32_t checkCode) override;
    bool TransferDocPages(const GUID& file, uint32_t firstSubFile) override;
    bool SendFile(const GUID& file, bool saveInServer) override;
    void RemoveFile(const GUID&) override {}
    void RemoveWBFiles(uint32_t) override {}
    bool GetWBFiles(uint32_t boardId, std::vector<WBFileRecord>* files) override;
    uint8_t* LoadStream(const GUID& file, const char* fileName, uint32_t pos, uint32_t length,
                        uint32_t* read) override;
    bool GetFileInfo(const GUID& file, WBFileRecord* record) override;
    bool GetFilePath(const GUID& file, const char* fileName, char* path, uint32_t capacity) override;
};

} // namespace multiwhiteboard
