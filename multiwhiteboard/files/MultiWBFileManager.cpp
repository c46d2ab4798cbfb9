/*
 * Keeps one record per shared file, keyed by its GUID, and drives the file manager component that
 * sends and receives them. A local file is added first and sent later by SendFile; a remote one
 * gets its folder and its download in one step. Transfer events come to OnMsg, which finds the
 * record by transfer id, tells m_notify and, at the end or on failure, clears the id. Removing a
 * record stops its transfer and may delete its folder. m_lock guards the records, the made folders
 * and the settings; StopFile and the notify calls run outside it.
 */
#include "multiwhiteboard/files/MultiWBFileManager.h"

#include "multiwhiteboard/files/WBFileUtil.h"
#include "multiwhiteboard/WBLog.h"
#include "wbase/WSysUtil.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace multiwhiteboard {

namespace {

// The longest server address GetFileSrvInfo may write, in bytes with its NUL.
constexpr uint32_t kAddressCapacity = 512;

// A path as the file manager component takes it: wide, at most so many characters.
std::wstring WidePath(const std::string& path, size_t maxChars)
{
    // The limit counts wide characters, not bytes; a longer path is cut without an error.
    std::wstring wide = WBASELIB::Utf8ToWide(path.c_str());
    if (wide.size() > maxChars)
        wide.resize(maxChars);
    return wide;
}

std::string GuidText(const GUID& guid)
{
    // A GUID in braces takes 38 characters, so 40 bytes hold it with its NUL.
    char text[40] = {};
    WBASELIB::GUIDToString(&guid, text, sizeof(text));
    return text;
}

std::wstring Wide(const std::string& text)
{
    return WBASELIB::Utf8ToWide(text.c_str());
}

template <size_t N>
void CopyWide(wchar_t (&to)[N], const std::string& from)
{
    const std::wstring wide = Wide(from);
    // Leaves room for the NUL: a field of 4 takes "abcde" as "abc".
    const size_t n = std::min(wide.size(), N - 1);
    std::wmemcpy(to, wide.data(), n);
    to[n] = L'\0';
}

// "<whiteboard folder>/{guid}/", made private when it is not there yet; empty when it cannot be
// made or something other than a folder has the name.
std::string FileFolder(const std::string& wbFolder, const GUID& file, bool* made)
{
    *made = false;
    // wbFolder must not be empty, since back() needs a character; AddRemoteFile checks that before
    // it calls.
    std::string parent = wbFolder;
    if (parent.back() != '/')
        parent += '/';
    if (!FrameCreateDirectory(parent.c_str()))
        return {};
    const std::string folder = parent + GuidText(file);
    // mkdir's own result says whether the folder is new, with no gap between a check and the
    // making; made then decides whether it may be deleted later.
    if (mkdir(folder.c_str(), 0700) == 0)
        *made = true;
    else
    {
        // lstat does not follow links, so a symbolic link with this name is refused even if it
        // leads to a folder.
        struct stat st{};
        if (errno != EEXIST || lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return {};
    }
    return folder + "/";
}

} // namespace

MultiWBFileManager::~MultiWBFileManager()
{
    Clear();
}

// --- set-up --------------------------------------------------------------------------------------

bool MultiWBFileManager::Init(bool local, IMultiWBFileNotify* notify, void* framework, void* sessionManager,
                              IFileManager* fileManager, IFileManagerMsgDispatcher* channel)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_local = local;
        m_notify = notify;
        m_file_manager = fileManager;
        m_channel = channel;
    }
    if (channel)
        channel->SetHandler(this);
    // Local mode works without the components, as it starts no transfer; otherwise the three are
    // needed. The pointers above are stored even when the answer is false.
    if (local || (framework && sessionManager && fileManager))
        return true;
    WBLog("Init File Manager Failed,Invalid Pointer.\n");
    return false;
}

void MultiWBFileManager::Clear()
{
    std::vector<WBFileRecord> records;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The records are taken out under the lock and disposed of outside it, because Dispose
        // locks the same mutex, which one thread cannot lock twice.
        records.swap(m_records);
    }
    for (const WBFileRecord& record : records)
        Dispose(record, true);
    // Cleared last: Dispose still needs m_file_manager to stop the transfers and give back the
    // downloaded bytes.
    std::lock_guard<std::mutex> guard(m_lock);
    m_notify = nullptr;
    m_file_manager = nullptr;
}

void MultiWBFileManager::SetParentGuid(const GUID& parent)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_parent = parent;
}

void MultiWBFileManager::SetDefaultDownloadPageCount(uint32_t count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_download_page_count = std::min(count, kMaxDownloadPageCount);
}

uint32_t MultiWBFileManager::GetDefaultDownloadPageCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_download_page_count;
}

void MultiWBFileManager::SetWBFolder(const char* folder)
{
    if (!folder)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    // An empty text is accepted here; AddRemoteFile then refuses to download.
    m_wb_folder = folder;
}

// --- records -------------------------------------------------------------------------------------

std::vector<WBFileRecord>::iterator MultiWBFileManager::Find(const GUID& file)
{
    // The caller must hold m_lock, and use the iterator under the same lock.
    for (auto it = m_records.begin(); it != m_records.end(); ++it)
        if (it->file_id == file)
            return it;
    return m_records.end();
}

bool MultiWBFileManager::AddLocal(const char* operation, WBFileRecord record)
{
    // Later code joins folder and file name without a separator, so the slash is added here. An
    // empty folder stays empty, or it would become the root.
    if (!record.folder.empty() && record.folder.back() != '/')
        record.folder += '/';
    size_t held = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (Find(record.file_id) != m_records.end())
            return false;
        // Copied rather than moved: the log line below still reads the record once the lock is
        // gone.
        m_records.push_back(record);
        held = m_records.size();
    }
    WBLog("MultiWBFileManager::%s :%d,%s,%s.\n", operation, static_cast<int>(held), record.folder.c_str(),
          record.file_name.c_str());
    return true;
}

// folder must not be null, as a string is built from it; the two callers check. The record is
// marked as sending, but no transfer runs until SendFile.
WBFileRecord MultiWBFileManager::LocalRecord(uint32_t boardId, const GUID& file, bool removeFolder, const char* folder,
                                             const char* fileName)
{
    WBFileRecord record;
    record.board_id = boardId;
    record.file_id = file;
    record.folder = folder;
    record.file_name = fileName ? fileName : "";
    record.remove_folder = removeFolder ? 1 : 0;
    record.sending = 1;
    return record;
}

bool MultiWBFileManager::AddLocalMainFile(uint32_t boardId, const GUID& file, bool removeFolder, uint16_t subFiles,
                                          const char* displayName, const char* folder, const char* fileName,
                                          const char* extension, uint16_t width, uint16_t height)
{
    if (!folder)
    {
        WBLog("MultiWBFileManager::AddLocalMainFile Fail.\n");
        return false;
    }
    WBFileRecord record = LocalRecord(boardId, file, removeFolder, folder, fileName);
    // These extra fields feed the list item that SendFile fills when the file is to be kept on the
    // server.
    record.extension = extension ? extension : "";
    record.display_name = displayName ? displayName : "";
    record.main_file = 1;
    record.sub_file_count = subFiles;
    record.width = width;
    record.height = height;
    return AddLocal("AddLocalMainFile", std::move(record));
}

bool MultiWBFileManager::AddLocalFile(uint32_t boardId, const GUID& file, bool removeFolder, const char* folder,
                                      const char* fileName)
{
    if (!folder)
    {
        WBLog("MultiWBFileManager::AddLocalFile Fail.\n");
        return false;
    }
    return AddLocal("AddLocalFile", LocalRecord(boardId, file, removeFolder, folder, fileName));
}

bool MultiWBFileManager::AddRemoteFile(uint32_t boardId, const GUID& file, bool mainFile, bool paged,
                                       const char* address, uint16_t appId, uint32_t checkCode)
{
    // The lock is held until the record is stored, so an event for the new transfer that arrives
    // on another thread waits and then finds its record.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_local || !m_file_manager || !m_channel || Find(file) != m_records.end())
        return false;
    // Without a whiteboard folder the download would land in a folder at the root.
    if (m_wb_folder.empty())
    {
        WBLog("MultiWBFileManager::AddRemoteFile Fail, no whiteboard folder.\n");
        return false;
    }
    WBFileRecord record;
    record.board_id = boardId;
    record.file_id = file;
    record.main_file = mainFile ? 1 : 0;
    record.remove_folder = 1;
    record.paged = paged ? 1 : 0;
    // The folder is named after the file, where the page view looks for a picture; one that is
    // already there (an earlier run's) is used, but only a folder made here is ever removed.
    bool made = false;
    record.folder = FileFolder(m_wb_folder, file, &made);
    if (record.folder.empty())
    {
        WBLog("MultiWBFileManager::AddRemoteFile no folder below %s:%d.\n", m_wb_folder.c_str(), errno);
        return false;
    }
    // Dispose deletes a folder only if its path is in this set.
    if (made)
        m_made_folders.insert(record.folder);
    WBASE_NOTIFY notify{};
    m_channel->GetNotify(&notify);
    const std::wstring folder = WidePath(record.folder, kMaxPathChars);
    // Nobody here asked for the file: it is fetched because someone shared it.
    record.transfer_id = m_file_manager->StartRecvUnattendedFile(&file, checkCode, appId, address ? address : "",
                                                                 folder.c_str(), &notify);
    // Id 0 means the download did not start. No record is kept, and the folder goes again if this
    // call made it; one that was there before stays.
    if (record.transfer_id == 0)
    {
        if (m_made_folders.erase(record.folder) != 0)
            RemoveDirectory(record.folder);
        return false;
    }
    m_records.push_back(std::move(record));
    return true;
}

// Asks a running download for m_download_page_count sub-files from firstSubFile on. The answer is
// true even when the file is unknown or has no transfer; then nothing is asked.
bool MultiWBFileManager::TransferDocPages(const GUID& file, uint32_t firstSubFile)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = Find(file);
    if (it != m_records.end() && it->transfer_id != 0 && m_file_manager)
        m_file_manager->TransferSubFile(it->transfer_id, static_cast<int32_t>(firstSubFile),
                                        static_cast<int32_t>(m_download_page_count), it->paged);
    return true;
}

bool MultiWBFileManager::SendFile(const GUID& file, bool saveInServer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_local || !m_file_manager || !m_channel)
    {
        WBLog("MultiWBFileManager::SendFile Fail !\n");
        return false;
    }
    if (saveInServer && !m_file_manager->EnableSaveFileInServer())
    {
        WBLog("MultiWBFileManager::SendFile Fail,EnableSaveFileInServer() && bSaveInServer!\n");
        return false;
    }
    WBASE_NOTIFY notify{};
    m_channel->GetNotify(&notify);
    // Looks for a record that has no transfer, so a file being sent is not started twice; once
    // EndTransfer has cleared the id it can be sent again.
    auto it = m_records.begin();
    while (it != m_records.end() && !(it->file_id == file && it->transfer_id == 0))
        ++it;
    if (it == m_records.end())
        return false;
    WBLog("MultiWBFileManager::SendFile IsEqualGUID:%s,%s.\n", it->folder.c_str(), it->file_name.c_str());
    // Keeping on the server applies to main files; another file goes by the plain send even when
    // saveInServer is set. Dispose reads the flag too, and does not delete the folder of a main
    // file sent this way.
    it->save_in_server = (it->main_file && saveInServer) ? 1 : 0;
    const std::wstring path = WidePath(it->folder + it->file_name, kMaxPathChars);
    if (it->save_in_server)
    {
        auto item = std::make_unique<WFILELISTITEM>();
        // Zeroed first, so fields that are not set below hold zero; the display name fills both
        // name fields.
        std::memset(item.get(), 0, sizeof(WFILELISTITEM));
        item->guidFile = it->file_id;
        item->guidParent = m_parent;
        CopyWide(item->szDisplayName, it->display_name);
        CopyWide(item->szFileName, it->display_name);
        CopyWide(item->szExtName, it->extension);
        item->wFileType = 2;
        item->wWidth = it->width;
        item->wHeight = it->height;
        item->wSubFileCount = it->sub_file_count;
        it->transfer_id = m_file_manager->StartSendFile2(item.get(), path.c_str(), nullptr, &notify);
    }
    else
    {
        it->transfer_id = m_file_manager->StartSendFile(&it->file_id, path.c_str(), nullptr, &notify);
    }
    WBLog("MultiWBFileManager::SendFile StartSendFile2:%u.\n", it->transfer_id);
    const bool started = it->transfer_id != 0;
    WBLog("MultiWBFileManager::SendFile Finished:%d!\n", started ? 1 : 0);
    return started;
}

// The callers have already taken the record out of m_records and hold no lock, as this locks
// m_lock itself.
void MultiWBFileManager::Dispose(const WBFileRecord& record, bool boardsGone)
{
    IFileManager* fileManager = nullptr;
    bool made = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        fileManager = m_file_manager;
        made = m_made_folders.erase(record.folder) != 0;
    }
    // Stopped first, so the transfer is not left running on a folder about to be deleted.
    if (record.transfer_id != 0 && fileManager)
        fileManager->StopFile(record.transfer_id);
    // A board's own received document keeps its folder while the board shows its pages, and goes
    // with the boards: nothing of the meeting shows it any more. Only a folder this process made
    // is ever deleted.
    const bool received = !record.sending;
    // For a received main file (main_file 1, sending 0) this is false while boardsGone is false
    // and true once it is true; with main_file 0 it is true in both cases.
    const bool folderIsOurs =
        !record.main_file || (record.sending && !record.save_in_server) || (received && boardsGone);
    // A record from AddRemoteFile has no file name; one with a name came in through LocalRecord
    // with the caller's own folder, which is left alone.
    if (!made || !folderIsOurs || !record.remove_folder || record.folder.empty() || !record.file_name.empty())
        return;
    // What a download wrote counted against the meeting's total of downloads nobody asked for.
    const uint64_t bytes = received ? RegularFileBytes(record.folder) : 0;
    // The size above had to be taken before this, as the files are gone afterwards.
    RemoveDirectory(record.folder);
    if (bytes > 0 && fileManager)
        fileManager->GiveBackUnattended(bytes);
}

void MultiWBFileManager::RemoveFile(const GUID& file)
{
    std::optional<WBFileRecord> removed;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = Find(file);
        if (it == m_records.end())
            return;
        removed = std::move(*it);
        m_records.erase(it);
    }
    Dispose(*removed, false);
}

void MultiWBFileManager::RemoveWBFiles(uint32_t boardId)
{
    std::vector<WBFileRecord> removed;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_records.begin(); it != m_records.end();)
        {
            if (it->board_id == boardId)
            {
                removed.push_back(std::move(*it));
                // erase returns the next element, so the loop steps on by itself only when nothing
                // was removed.
                it = m_records.erase(it);
            }
            else
                ++it;
        }
    }
    for (const WBFileRecord& record : removed)
        Dispose(record, false);
}

// Adds copies to the end of files without clearing it; a board with no files still gives true.
bool MultiWBFileManager::GetWBFiles(uint32_t boardId, std::vector<WBFileRecord>* files)
{
    if (!files)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const WBFileRecord& record : m_records)
        if (record.board_id == boardId)
            files->push_back(record);
    return true;
}

bool MultiWBFileManager::GetFileInfo(const GUID& file, WBFileRecord* record)
{
    if (!record)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = Find(file);
    if (it == m_records.end())
        return false;
    *record = *it;
    return true;
}

// Keeps folder + name inside the folder: a slash, "." and ".." are refused, while "a..b" passes.
bool MultiWBFileManager::IsPlainFileName(const char* name)
{
    if (!name || !*name || std::strchr(name, '/'))
        return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

bool MultiWBFileManager::GetFilePath(const GUID& file, const char* fileName, char* path, uint32_t capacity)
{
    if (!path || capacity == 0)
        return false;
    // Set first, so each failure from here on leaves an empty text.
    path[0] = '\0';
    if (!IsPlainFileName(fileName))
    {
        WBLog("MultiWBFileManager::GetFilePath refused the name \"%s\": not a plain file name.\n",
              fileName ? fileName : "(null)");
        return false;
    }
    std::string full;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = Find(file);
        if (it == m_records.end())
            return false;
        full = it->folder + fileName;
    }
    // The NUL needs a byte too: a path of 20 characters needs a capacity of 21.
    if (full.size() >= capacity)
        return false;
    std::memcpy(path, full.c_str(), full.size() + 1);
    return true;
}

// Returns a new[] buffer that the caller must delete[], or null. A read that stops early still
// gives the buffer, with *read below the length and the bytes after that not set.
uint8_t* MultiWBFileManager::LoadStream(const GUID& file, const char* fileName, uint32_t pos, uint32_t length,
                                        uint32_t* read)
{
    if (read)
        *read = 0;
    if (!fileName)
        return nullptr;
    if (!IsPlainFileName(fileName))
    {
        WBLog("MultiWBFileManager::LoadStream refused the name \"%s\": not a plain file name.\n", fileName);
        return nullptr;
    }
    std::string path;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = Find(file);
        if (it == m_records.end())
            return nullptr;
        path = it->folder + fileName;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> stream(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!stream)
    {
        WBLog("LoadStream open file faild:%s.error:%d\n", path.c_str(), errno);
        return nullptr;
    }
    WBLog("LoadStream open file success:%s\n", path.c_str());
    struct stat st{};
    // Asks the open file rather than the path, so the size belongs to the file that is read even
    // if the name passes to another one meanwhile.
    if (fstat(fileno(stream.get()), &st) != 0 || st.st_size < 0)
    {
        WBLog("LoadStream get file size faild:%s\n", path.c_str());
        return nullptr;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    WBLog("LoadStream file size:%u\n", static_cast<uint32_t>(size));
    if (length == 0)
    {
        // The whole file, which must fit the reported count.
        if (size > UINT32_MAX)
            return nullptr;
        length = static_cast<uint32_t>(size);
    }
    // Added in 64 bits, so pos + length cannot wrap. Length 0 has become the full size by now, so
    // it goes with pos 0: for a file of 100 bytes, pos 10 would need 110 and is refused.
    if (size < static_cast<uint64_t>(pos) + length)
    {
        WBLog("CFileManager::LoadStream222:dwFileSize < dwPos+dwLength\n");
        return nullptr;
    }
    // An empty file gets a buffer of one byte with *read 0, so that null keeps meaning failure.
    auto* buffer = new (std::nothrow) uint8_t[length == 0 ? 1 : length];
    if (!buffer)
        return nullptr;
    uint32_t done = 0;
    while (done < length)
    {
        WBLog("CFileManager::LoadStream:fseek faild:%s, pos:%u, size:%u, len:%u\n", path.c_str(), pos, length, length);
        if (fseeko(stream.get(), static_cast<off_t>(pos) + done, SEEK_SET) != 0)
            break;
        // At most kReadChunk bytes a round; done moves by what really came, so after a short read
        // the next round carries on from there.
        const size_t want = std::min<uint32_t>(kReadChunk, length - done);
        const size_t got = std::fread(buffer + done, 1, want, stream.get());
        if (got == 0)
            break;
        done += static_cast<uint32_t>(got);
    }
    if (read)
        *read = done;
    return buffer;
}

// --- transfer events -------------------------------------------------------------------------------

std::optional<WBFileRecord> MultiWBFileManager::FindByTransfer(uint32_t transferId)
{
    // Returns a copy, so the caller can go on using it after the lock is gone, even if the record
    // is removed. transferId must not be 0, which idle records hold.
    std::lock_guard<std::mutex> guard(m_lock);
    for (const WBFileRecord& record : m_records)
        if (record.transfer_id == transferId)
            return record;
    return std::nullopt;
}

void MultiWBFileManager::EndTransfer(uint32_t transferId)
{
    IFileManager* fileManager = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        fileManager = m_file_manager;
        for (WBFileRecord& record : m_records)
            if (record.transfer_id == transferId)
            {
                // Back to 0, which frees the record for another SendFile and keeps Dispose from
                // stopping the transfer a second time.
                record.transfer_id = 0;
                break;
            }
    }
    if (fileManager)
        fileManager->StopFile(transferId);
}

void MultiWBFileManager::OnMsg(HandlerMsg* msg)
{
    if (!msg)
        return;
    const uint32_t event = msg->wparam;
    // The low 16 bits carry the transfer, the high 16 the sub-file: 0x00030007 is transfer 7,
    // index 3.
    const uint32_t transferId = msg->lparam & 0xFFFF;
    const uint32_t index = msg->lparam >> 16;
    const std::optional<WBFileRecord> found = transferId ? FindByTransfer(transferId) : std::nullopt;
    if (!found)
    {
        WBLog("Invalid File Event,FileID = %d,Event = %d.\n", static_cast<int>(transferId), static_cast<int>(event));
        return;
    }
    const WBFileRecord& record = *found;
    IMultiWBFileNotify* notify = nullptr;
    IFileManager* fileManager = nullptr;
    {
        // Copied out so the calls below run without the lock, and a notify handler may call back
        // into this class.
        std::lock_guard<std::mutex> guard(m_lock);
        notify = m_notify;
        fileManager = m_file_manager;
    }
    const bool sending = record.sending != 0;
    switch (event)
    {
    case FILEMP_EVENT_FAILED:
    {
        // Read before EndTransfer stops the transfer. A code of zero or below, also E_FAIL when
        // there is no file manager, is reported as FILEMP_ERROR_INTERNAL.
        const HRESULT error = fileManager ? fileManager->GetErrorCode(transferId) : E_FAIL;
        const uint32_t code = error > 0 ? static_cast<uint32_t>(error) : static_cast<uint32_t>(FILEMP_ERROR_INTERNAL);
        WBLog("OnFileError,FileID = %d,WBID = %d,Sending = %d,Error = %u%s.\n", static_cast<int>(transferId),
              static_cast<int>(record.board_id), sending ? 1 : 0, code,
              code == FILEMP_ERROR_WRITE ? " (the file could not be written here)" : "");
        if (notify)
            notify->OnFileError(record.board_id, record.file_id, sending, code);
        EndTransfer(transferId);
        break;
    }
    case FILEMP_EVENT_FINISHED:
        WBLog("OnFileFinished,FileID = %d,WBID = %d.\n", static_cast<int>(transferId),
              static_cast<int>(record.board_id));
        if (notify)
            notify->OnFileFinished(record.board_id, record.file_id, sending);
        EndTransfer(transferId);
        break;
    case FILEMP_EVENT_SUBFILE_FINISHED:
    {
        if (sending || !fileManager)
            break;
        WBLog("OnGetSubFile,FileID = %d,FileIndex = %d,WBID = %d.\n", static_cast<int>(transferId),
              static_cast<int>(index), static_cast<int>(record.board_id));
        auto info = std::make_unique<FILEMP_SUBFILE_INFO>();
        std::memset(info.get(), 0, sizeof(FILEMP_SUBFILE_INFO));
        if (fileManager->GetSubFileInfo(transferId, index, info.get()) < 0)
            break;
        // The last character is forced to NUL so the conversion stops inside the array.
        info->szFullPath[sizeof(info->szFullPath) / sizeof(wchar_t) - 1] = L'\0';
        const std::string path = WBASELIB::WideToUtf8(info->szFullPath);
        if (notify)
            notify->OnGetSubFile(record.board_id, record.file_id, index, path.c_str());
        break;
    }
    case FILEMP_EVENT_PROGRESS:
    {
        if (!fileManager)
            break;
        uint64_t total = 0;
        uint64_t done = 0;
        fileManager->GetProgress(transferId, &total, &done);
        if (notify)
            notify->OnFileProgress(record.board_id, record.file_id, sending, static_cast<uint32_t>(total),
                                   static_cast<uint32_t>(done));
        break;
    }
    case FILEMP_EVENT_CANSEND:
    {
        if (!fileManager)
            break;
        uint32_t checkCode = 0;
        uint16_t appId = 0;
        // One byte longer than the capacity given and zeroed, so the address ends in a NUL even
        // when the full capacity is written.
        char address[kAddressCapacity + 1] = {};
        fileManager->GetFileSrvInfo(transferId, &checkCode, &appId, address, kAddressCapacity);
        if (notify)
            notify->OnFileSrvInfo(record.board_id, record.file_id, checkCode, appId, address);
        break;
    }
    default: break;
    }
}

} // namespace multiwhiteboard
