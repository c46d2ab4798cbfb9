// The whiteboard's list of files in transfer, as the boards use it: documents and pictures they
// send, files of the room they receive.
#pragma once

#include "wbase/WTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace multiwhiteboard {

// One file of a board in transfer.
struct WBFileRecord
{
    uint32_t board_id = 0;
    GUID file_id{};
    std::string folder; // ends in "/"
    std::string file_name;
    std::string extension;
    std::string display_name;
    uint8_t main_file = 0;
    uint8_t remove_folder = 0;
    uint8_t save_in_server = 0;
    uint16_t sub_file_count = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t paged = 0;
    uint8_t sending = 0;
    uint32_t transfer_id = 0;
};

class IMultiWBFileManager
{
public:
    virtual bool AddLocalMainFile(uint32_t boardId, const GUID& file, bool removeFolder, uint16_t subFiles,
                                  const char* displayName, const char* folder, const char* fileName,
                                  const char* extension, uint16_t width, uint16_t height) = 0;
    virtual bool AddLocalFile(uint32_t boardId, const GUID& file, bool removeFolder, const char* folder,
                              const char* fileName) = 0;
    virtual bool AddRemoteFile(uint32_t boardId, const GUID& file, bool mainFile, bool paged, const char* address,
                               uint16_t appId, uint32_t checkCode) = 0;
    virtual bool TransferDocPages(const GUID& file, uint32_t firstSubFile) = 0;
    virtual bool SendFile(const GUID& file, bool saveInServer) = 0;
    virtual void RemoveFile(const GUID& file) = 0;
    virtual void RemoveWBFiles(uint32_t boardId) = 0;
    virtual bool GetWBFiles(uint32_t boardId, std::vector<WBFileRecord>* files) = 0;
    // The caller frees the bytes with delete[].
    virtual uint8_t* LoadStream(const GUID& file, const char* fileName, uint32_t pos, uint32_t length,
                                uint32_t* read) = 0;
    virtual bool GetFileInfo(const GUID& file, WBFileRecord* record) = 0;
    virtual bool GetFilePath(const GUID& file, const char* fileName, char* path, uint32_t capacity) = 0;

protected:
    ~IMultiWBFileManager() = default;
};

} // namespace multiwhiteboard
