// The whiteboard's files in transfer: the documents and pictures the boards send, the files of
// the room they receive. Transfers run through the meeting's file manager component, which
// reports each one's events to the worker thread's file channel; they reach the boards from
// there through the core container.
//
// Records are added on the thread that opens a board and read by the worker, so the list has a
// lock of its own. Nothing outside this class is called while it is held, except the file
// manager component when a transfer starts: its events only queue a message for the worker, so
// a start and the record of its transfer id are seen by the worker together.
#pragma once

#include "confproto/IFileManager.h"
#include "multiwhiteboard/IMsgDispatcher.h"
#include "multiwhiteboard/IMultiWBFileManager.h"
#include "multiwhiteboard/IMultiWBFileNotify.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace multiwhiteboard {

class MultiWBFileManager : public IMultiWBFileManager, public IFileMangerMsgHandler
{
public:
    static constexpr uint32_t kDefaultDownloadPageCount = 2;
    static constexpr uint32_t kMaxDownloadPageCount = 999;
    // Longest local path handed to the file manager component, in characters.
    static constexpr size_t kMaxPathChars = 4096;
    // Bytes read from a file at a time by LoadStream.
    static constexpr uint32_t kReadChunk = 16384;

    MultiWBFileManager() = default;
    ~MultiWBFileManager();
    MultiWBFileManager(const MultiWBFileManager&) = delete;
    MultiWBFileManager& operator=(const MultiWBFileManager&) = delete;

    // Local use needs nothing else; otherwise framework, session manager and file manager
    // component must all be given. Registers as the channel's handler.
    bool Init(bool local, IMultiWBFileNotify* notify, void* framework, void* sessionManager,
              IFileManager* fileManager, IFileManagerMsgDispatcher* channel);
    // Removes every record, with the folders made for received files, and forgets the notify and
    // the file manager component.
    void Clear();
    void SetParentGuid(const GUID& parent);
    // Stored as the smaller of the count and 999.
    void SetDefaultDownloadPageCount(uint32_t count);
    // Null is ignored.
    void SetWBFolder(const char* folder);
    uint32_t GetDefaultDownloadPageCount();

    // --- IMultiWBFileManager ----------------------------------------------------------------
    bool AddLocalMainFile(uint32_t boardId, const GUID& file, bool removeFolder, uint16_t subFiles,
                          const char* displayName, const char* folder, const char* fileName, const char* extension,
                          uint16_t width, uint16_t height) override;
    bool AddLocalFile(uint32_t boardId, const GUID& file, bool removeFolder, const char* folder,
                      const char* fileName) override;
    bool AddRemoteFile(uint32_t boardId, const GUID& file, bool mainFile, bool paged, const char* address,
                       uint16_t appId, uint32_t checkCode) override;
    bool TransferDocPages(const GUID& file, uint32_t firstSubFile) override;
    bool SendFile(const GUID& file, bool saveInServer) override;
    void RemoveFile(const GUID& file) override;
    void RemoveWBFiles(uint32_t boardId) override;
    bool GetWBFiles(uint32_t boardId, std::vector<WBFileRecord>* files) override;
    // The name must be a plain file name of the record's folder: other participants choose the
    // names of pictures and page backgrounds.
    uint8_t* LoadStream(const GUID& file, const char* fileName, uint32_t pos, uint32_t length,
                        uint32_t* read) override;
    bool GetFileInfo(const GUID& file, WBFileRecord* record) override;
    // Same rule for the name as LoadStream.
    bool GetFilePath(const GUID& file, const char* fileName, char* path, uint32_t capacity) override;

    // --- IFileMangerMsgHandler (worker thread): one transfer event -------------------------
    void OnMsg(HandlerMsg* msg) override;

    // A name a record's folder may be joined with: not empty, one path component, not "." or "..".
    static bool IsPlainFileName(const char* name);

private:
    bool AddLocal(const char* operation, WBFileRecord record);
    // A record of a file this client sends, from a folder of its own.
    static WBFileRecord LocalRecord(uint32_t boardId, const GUID& file, bool removeFolder, const char* folder,
                                    const char* fileName);
    // Stops the record's transfer and deletes a folder made for it, that of a received document
    // too once the boards are gone. Called without the lock.
    void Dispose(const WBFileRecord& record, bool boardsGone);
    std::vector<WBFileRecord>::iterator Find(const GUID& file);
    std::optional<WBFileRecord> FindByTransfer(uint32_t transferId);
    // The record's transfer is over: stopped at the file manager and forgotten.
    void EndTransfer(uint32_t transferId);

    std::mutex m_lock; // guards everything below
    bool m_local = true;
    IMultiWBFileNotify* m_notify = nullptr;
    IFileManager* m_file_manager = nullptr;
    IFileManagerMsgDispatcher* m_channel = nullptr;
    GUID m_parent{};
    uint32_t m_download_page_count = kDefaultDownloadPageCount;
    std::string m_wb_folder;
    std::vector<WBFileRecord> m_records; // in the order added
    // The folders AddRemoteFile made: the only ones a removal may delete.
    std::set<std::string> m_made_folders;
};

} // namespace multiwhiteboard
