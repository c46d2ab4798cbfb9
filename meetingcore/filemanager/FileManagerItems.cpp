// Uploads, downloads and the per-item queries of the file manager, and the replies and
// transfer events that move an item on.
#include "filemanager/FileManager.h"

#include "filemanager/FileMgrLog.h"
#include "filemanager/JpegSize.h"

#include "wbase/WSysUtil.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cwctype>

using filemanager::FileMgrLog;

namespace {

// Largest file size in bytes for which ExamineFile looks for JPEG dimensions; a file of exactly
// this size is still probed.
constexpr uint64_t kMaxJpegProbe = 100000000;
constexpr size_t kMaxLoggedPath = 4096;
constexpr uint16_t kMaxDpiQuality = 1000;
// Characters without the terminator, so buffers of this length are declared one longer.
constexpr size_t kMaxUrlChars = 256;

// Cuts text that is too long instead of refusing it, and always terminates the field. The N - 1 in
// the minimum guards against a maxChars larger than the field, so a wrong limit cannot write past
// the end.
template <size_t N>
void CopyWide(wchar_t (&field)[N], const std::wstring& text, size_t maxChars = N - 1)
{
    const size_t n = std::min({text.size(), maxChars, N - 1});
    std::wmemcpy(field, text.data(), n);
    field[n] = L'\0';
}

// The server's texts are trusted no further than their field: too long counts as missing.
template <size_t N>
bool CopyText(char (&field)[N], const char* text)
{
    // The test is >= because the terminator needs a place too: a field of 8 takes 7 characters at
    // most. A missing or overlong text leaves the field empty, never cut, since a shortened
    // address would point somewhere else.
    if (!text || std::strlen(text) >= N)
    {
        field[0] = '\0';
        return false;
    }
    std::strcpy(field, text);
    return true;
}

// Fills the record and the item from one regular file; false when the path is no usable file.
bool ExamineFile(const std::wstring& path, FileItem* item)
{
    const std::string utf8 = WBASELIB::WideToUtf8(path.c_str());
    // An empty file counts as unusable, just like a missing path or anything that is not a regular
    // file.
    struct stat info{};
    if (::stat(utf8.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0)
        return false;
    FileMgrLog("CFileManager::StartSendFile [S_ISREG].\n");
    // The name is what follows the last slash, so a bare name such as "photo.jpg" is refused even
    // when it exists in the working directory.
    const size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos)
        return false;
    WFILELISTITEM& record = item->record;
    // The record holds 32 bits only, so a file of 5,000,000,000 bytes is recorded as
    // 4,294,967,295.
    record.dwFileSize = static_cast<uint32_t>(std::min<uint64_t>(info.st_size, UINT32_MAX));
    // Dimensions the caller already supplied are kept: one nonzero side is enough to skip the
    // probe. Both start at 0, which is what the record gets if ReadJpegSize stores nothing.
    if (static_cast<uint64_t>(info.st_size) <= kMaxJpegProbe && record.wWidth == 0 && record.wHeight == 0)
    {
        uint32_t width = 0;
        uint32_t height = 0;
        filemanager::ReadJpegSize(utf8, &width, &height);
        record.wWidth = static_cast<uint16_t>(std::min<uint32_t>(width, UINT16_MAX));
        record.wHeight = static_cast<uint16_t>(std::min<uint32_t>(height, UINT16_MAX));
    }
    const std::wstring base = path.substr(slash + 1);
    // The split is at the first dot, not the last: "a.tar.gz" becomes name "a" and extension
    // "TAR.GZ". Without a dot the extension is empty and the whole base is the name, because
    // substr(0, npos) takes everything.
    const size_t dot = base.find(L'.');
    std::wstring extension = dot == std::wstring::npos ? std::wstring() : base.substr(dot + 1);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    if (record.szExtName[0] == L'\0')
        CopyWide(record.szExtName, extension);
    // The item keeps the extension of the actual file, even where the record already had another
    // one from the caller and kept it.
    item->extension = WBASELIB::WideToUtf8(extension.c_str());
    if (record.szFileName[0] == L'\0')
        CopyWide(record.szFileName, base.substr(0, dot));
    return true;
}

// Resolves the path to the one file that describes the upload. For a directory that is the main
// file inside it: "/a/b" with "index.html" examines "/a/b/index.html", while localPath itself
// stays the directory for the transfer. A directory without a main file name is refused.
bool Examine(FileItem* item)
{
    const std::string utf8 = WBASELIB::WideToUtf8(item->localPath.c_str());
    FileMgrLog("CFileManager::StartSendFile [%s].\n", utf8.substr(0, kMaxLoggedPath).c_str());
    struct stat info{};
    if (::stat(utf8.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
    {
        FileMgrLog("CFileManager::StartSendFile [S_ISDIR].\n");
        if (item->mainFileName.empty())
            return false;
        std::wstring path = item->localPath;
        // back() needs a non-empty path; StartUpload has already refused an empty one.
        if (path.back() != L'/')
            path += L'/';
        return ExamineFile(path + item->mainFileName, item);
    }
    return ExamineFile(item->localPath, item);
}

} // namespace

// ---- Uploads ----

uint32_t CFileManager::StartUpload(std::unique_ptr<FileItem> item)
{
    // Common end of the three send calls. It checks the file, adds the item and asks the server
    // for permission; no bytes move until OnSendFileRep starts the transfer. A return of 0 means
    // that no item was added and no request was sent.
    if (SessionId() == 0 || item->localPath.empty())
        return 0;
    item->record.dwCreatorID = m_userId.load();
    item->bUpload = true;
    const bool ok = Examine(item.get());
    FileMgrLog("CFileManager::StartSendFile [%d].\n", ok ? 1 : 0);
    if (!ok)
        return 0;
    WFILELISTITEM& record = item->record;
    // Without a display name the file name is shown. The copy takes 1040 characters whatever the
    // length of the name, so both fields must be at least that long.
    if (record.szDisplayName[0] == L'\0')
        std::wmemcpy(record.szDisplayName, record.szFileName, 1040);
    // -1 means that no sub-file request is waiting; StartTransfer replays an index of 0 or more.
    item->pendingIndex = -1;
    // Everything the request needs is copied out first: the item is moved into the list below, and
    // from then on another thread may take and destroy it.
    const GUID guid = record.guidFile;
    const std::wstring extension(record.szExtName);
    const uint32_t size = record.dwFileSize;
    const uint8_t save = item->bSaveInServer ? 1 : 0;
    const uint8_t convert = item->bNeedConvert ? 1 : 0;
    const std::string format = item->convertFormat;
    const uint16_t dpi = item->dpiQuality;
    // The item goes into the list before the request is written, because OnSendFileRep looks it up
    // by GUID and drops a reply that matches no item.
    const uint32_t itemId = AddItem(std::move(item));
    m_processor.WriteSendFileReq(&guid, extension.c_str(), size, save, convert, format.empty() ? nullptr : format.c_str(),
                                 dpi, SessionId());
    return itemId;
}

uint32_t CFileManager::StartSendFile(const GUID* guid, const wchar_t* localPath, const wchar_t* mainFileName,
                                     const WBASE_NOTIFY* notify)
{
    if (!guid || !localPath || !notify)
        return 0;
    auto item = std::make_unique<FileItem>();
    item->record.guidFile = *guid;
    item->localPath = localPath;
    item->mainFileName = mainFileName ? mainFileName : L"";
    item->notify = *notify;
    return StartUpload(std::move(item));
}

uint32_t CFileManager::StartSendFile2(const WFILELISTITEM* record, const wchar_t* localPath,
                                      const wchar_t* mainFileName, const WBASE_NOTIFY* notify)
{
    // Refused until a successful login reply has allowed saving on the server. Such an upload ends
    // in two steps: the finished transfer sends a list-add request, and the caller gets its finish
    // event from OnAddFileRep.
    if (!record || !localPath || !notify || !m_enableSaveFile.load())
        return 0;
    auto item = std::make_unique<FileItem>();
    item->record = *record;
    item->bSaveInServer = true;
    // A nonzero count from the caller later takes precedence over the one the transfer component
    // reports.
    item->subFileCount = record->wSubFileCount;
    item->localPath = localPath;
    item->mainFileName = mainFileName ? mainFileName : L"";
    item->notify = *notify;
    return StartUpload(std::move(item));
}

uint32_t CFileManager::StartSendFile3(const GUID* guid, const GUID* parent, const wchar_t* localPath,
                                      const wchar_t* displayName, uint8_t saveInServer, const char* convertFormat,
                                      uint16_t dpiQuality, const WBASE_NOTIFY* notify)
{
    FileMgrLog("CFileManager::StartSendFile3.\n");
    // A conversion needs a target format, so an empty one is refused like a null one. A dpiQuality
    // of 1000 is still accepted.
    if (!guid || !parent || !localPath || !notify || !convertFormat || !*convertFormat ||
        dpiQuality > kMaxDpiQuality)
        return 0;
    auto item = std::make_unique<FileItem>();
    item->record.guidFile = *guid;
    item->record.guidParent = *parent;
    if (displayName)
    {
        FileMgrLog("CFileManager::StartSendFile3 wszFileDisplayName=%s.\n", WBASELIB::WideToUtf8(displayName).c_str());
        // 1039 characters plus the terminator match the 1040 that StartUpload copies when it fills
        // in a default display name.
        CopyWide(item->record.szDisplayName, displayName, 1039);
    }
    item->bSaveInServer = saveInServer != 0;
    item->bNeedConvert = true;
    item->convertFormat = convertFormat;
    item->dpiQuality = dpiQuality;
    // No main file name is set on this path, so Examine refuses a directory here.
    item->localPath = localPath;
    item->notify = *notify;
    return StartUpload(std::move(item));
}

// ---- Downloads ----

uint32_t CFileManager::StartRecvFile(const GUID* guid, uint32_t checkCode, uint16_t appId, const char* addrLink,
                                     const wchar_t* localPath, const wchar_t* fileName, uint8_t append,
                                     const WBASE_NOTIFY* notify)
{
    return StartDownload(guid, checkCode, appId, addrLink, localPath, fileName, append, notify, false);
}

uint32_t CFileManager::StartRecvUnattendedFile(const GUID* guid, uint32_t checkCode, uint16_t appId,
                                               const char* addrLink, const wchar_t* localPath,
                                               const WBASE_NOTIFY* notify)
{
    return StartDownload(guid, checkCode, appId, addrLink, localPath, L"", 0, notify, true);
}

uint32_t CFileManager::StartDownload(const GUID* guid, uint32_t checkCode, uint16_t appId, const char* addrLink,
                                     const wchar_t* localPath, const wchar_t* fileName, uint8_t append,
                                     const WBASE_NOTIFY* notify, bool unattended)
{
    // A refusal is 0, never an error code that would read as an item id.
    if (!guid || !addrLink || !localPath || !notify || !m_pFileMP)
        return 0;
    // Read once, so the session that was checked is also the one the request goes to, even if a
    // logout clears the member in between.
    const uint16_t session = SessionId();
    if (session == 0)
        return 0;
    auto item = std::make_unique<FileItem>();
    item->record.guidFile = *guid;
    item->record.dwCheckCode = checkCode;
    item->record.wServerAppID = appId;
    // A link too long for the record is stored empty, but the request below still carries the
    // caller's full text. The server's reply then replaces the check code, app id and link before
    // the transfer starts.
    CopyText(item->record.szServerAddrLink, addrLink);
    item->localPath = localPath;
    item->fileName = fileName ? fileName : L"";
    item->append = append;
    item->unattended = unattended;
    item->notify = *notify;
    // As with uploads, the item must be in the list before the request is written, or
    // OnRecvFileRep could find nothing to start.
    const uint32_t itemId = AddItem(std::move(item));
    m_processor.WriteRecvFileReq(guid, checkCode, appId, addrLink, session);
    return itemId;
}

// ---- Per-item queries ----

HRESULT CFileManager::GetFileSrvInfo(uint32_t itemId, uint32_t* checkCode, uint16_t* appId, char* addr,
                                     uint32_t addrSize)
{
    const bool found = WithItem(itemId, [&](FileItem& item) {
        if (checkCode)
            *checkCode = item.record.dwCheckCode;
        if (appId)
            *appId = item.record.wServerAppID;
        // S_OK says only that the item exists. The address is written when it fits with its
        // terminator, so 20 characters need an addrSize of 21; otherwise addr is left as it was.
        // Before the server's reply the values are those the item was created with.
        const size_t length = strnlen(item.record.szServerAddrLink, sizeof(item.record.szServerAddrLink));
        if (addr && length < addrSize)
        {
            std::memcpy(addr, item.record.szServerAddrLink, length);
            addr[length] = '\0';
        }
    });
    return found ? S_OK : E_FAIL;
}

HRESULT CFileManager::GetConvertState(uint32_t itemId, FileConvertState* out)
{
    if (!out)
        return E_FAIL;
    // Reading consumes: each call removes the oldest report that OnConvertFile queued, so a caller
    // reads once per conversion report. E_FAIL covers both an unknown item and an empty queue.
    bool taken = false;
    WithItem(itemId, [&](FileItem& item) {
        if (item.convertReports.empty())
            return;
        *out = item.convertReports.front();
        item.convertReports.pop_front();
        taken = true;
    });
    return taken ? S_OK : E_FAIL;
}


uint32_t CFileManager::GetSubFileCount(uint32_t itemId)
{
    // The transfer id is fetched under the lock and used after its release, so the transfer
    // component is not called with the lock held. Until the server has replied and the transfer
    // has started, the id is 0 and the count is 0.
    const uint32_t id = TransferOf(itemId);
    return id && m_pFileMP ? m_pFileMP->GetSubFileCount(id) : 0;
}

HRESULT CFileManager::GetSubFileInfo(uint32_t itemId, uint32_t index, FILEMP_SUBFILE_INFO* out)
{
    const uint32_t id = TransferOf(itemId);
    return id && m_pFileMP ? m_pFileMP->GetSubFileInfo(id, index, out) : E_FAIL;
}

HRESULT CFileManager::TransferSubFile(uint32_t itemId, int32_t index, int32_t range, uint8_t limit)
{
    FileMgrLog("FileManager::TransferSubFile..\n");
    uint32_t id = 0;
    // With no transfer yet, the request is stored in the item and StartTransfer replays it. The
    // call still returns E_FAIL, which here does not mean the request is lost. There is one slot,
    // so a later request replaces an earlier one.
    const bool found = WithItem(itemId, [&](FileItem& item) {
        id = item.dwFileMPID;
        if (id == 0)
        {
            item.pendingIndex = index;
            item.pendingRange = range;
            item.pendingLimit = limit;
        }
    });
    if (!found || id == 0 || !m_pFileMP)
        return E_FAIL;
    return m_pFileMP->TransferSubFile(id, static_cast<uint32_t>(index), static_cast<uint32_t>(range), limit);
}

HRESULT CFileManager::StopFile(uint32_t itemId)
{
    // Taking the item out first makes later replies and transfer events find no match, so they no
    // longer reach the caller. If the transfer is just being started, StartTransfer notices the
    // missing item and stops it itself.
    std::unique_ptr<FileItem> item = TakeItem(itemId);
    if (!item)
        return E_FAIL;
    StopTransfer(item->dwFileMPID);
    return S_OK;
}

void CFileManager::GiveBackUnattended(uint64_t bytes)
{
    if (m_pFileMP)
        m_pFileMP->GiveBackUnattended(bytes);
}

HRESULT CFileManager::StopFileByGuid(const GUID* guid)
{
    if (!guid)
        return E_POINTER;
    // The true asks for uploads only, so a download of the same GUID goes on.
    std::unique_ptr<FileItem> item = TakeItemByGuid(*guid, true);
    if (item)
        StopTransfer(item->dwFileMPID);
    // The cancel request goes out even when no local item was found, as long as there is a
    // session; the return value reflects only the local item.
    if (const uint16_t session = SessionId())
        m_processor.WriteCancelFileReq(guid, session);
    return item ? S_OK : E_FAIL;
}

HRESULT CFileManager::GetProgress(uint32_t itemId, uint64_t* total, uint64_t* transferred)
{
    const uint32_t id = TransferOf(itemId);
    if (!id || !m_pFileMP)
        return E_FAIL;
    // The transfer component counts in 32 bits; the values are widened for the caller. Once a
    // transfer exists, both outputs are written even if its query fails, as 0 unless it stored
    // something. With no transfer they stay untouched.
    uint32_t all = 0;
    uint32_t done = 0;
    const HRESULT hr = m_pFileMP->GetProgress(id, &all, &done);
    if (total)
        *total = all;
    if (transferred)
        *transferred = done;
    return hr;
}

HRESULT CFileManager::GetFileUrl(uint32_t itemId, wchar_t* buffer, uint32_t capacity)
{
    const uint32_t id = TransferOf(itemId);
    return id && m_pFileMP ? m_pFileMP->GetFileUrl(id, buffer, capacity) : E_FAIL;
}

HRESULT CFileManager::GetErrorCode(uint32_t itemId)
{
    // The transfer's own code wins when it is nonzero; otherwise the code kept in the item is
    // returned. That one lies between 0 and 255, so FAILED() does not detect it: compare with 0.
    // E_FAIL means there is no such item.
    uint32_t id = 0;
    uint8_t own = 0;
    if (!WithItem(itemId, [&](FileItem& item) {
            id = item.dwFileMPID;
            own = item.errorCode;
        }))
        return E_FAIL;
    if (id && m_pFileMP)
        if (const uint32_t code = m_pFileMP->GetErrorCode(id))
            return static_cast<HRESULT>(code);
    return own;
}

// ---- Events to the caller ----

void CFileManager::Notify(uint32_t itemId, uint32_t event, uint16_t state)
{
    // The target is copied under the lock and called after its release, so the callback may call
    // back into the manager, even to stop this very item. An item that is already gone gets no
    // event.
    WBASE_NOTIFY target{};
    if (!WithItem(itemId, [&](FileItem& item) { target = item.notify; }))
        return;
    // The state goes into the high 16 bits and the low 16 bits of the item id below it: state 3
    // for item 5 gives 0x00030005.
    const uint32_t param = (static_cast<uint32_t>(state) << 16) | (itemId & 0xFFFF);
    FileMgrLog("CFileManager::Notify dwEvent:%u,wHiwordParam:%u,pItem->dwFileID:%d,lParam:%u.\n", event, state,
               static_cast<int>(itemId), param);
    // Only callback mode is served. The event number travels by value in the pointer argument and
    // must not be dereferenced.
    if (target.nNotifyMode == WBASE_NOTIFYMODE_CALLBACK && target.pfnNotify)
        target.pfnNotify(target.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(event)), param, 0,
                         target.pUserData);
}

void CFileManager::FailItem(uint32_t itemId, uint8_t error, uint16_t state)
{
    // The error is stored before the event goes out, so a callback that asks GetErrorCode at once
    // already sees it.
    WithItem(itemId, [&](FileItem& item) { item.errorCode = error; });
    Notify(itemId, FILEMP_EVENT_FAILED, state);
}

void CFileManager::GetFileMPNotify(WBASE_NOTIFY* out)
{
    // Gives the transfer component a target that leads to the worker, so its events come back as
    // FILEMGR_MSG_FILEMP messages. The worker must exist by now.
    m_worker->GetNotify(out, FILEMGR_MSG_FILEMP);
}

// Starts the item's transfer with what the server replied; the start runs without the lock,
// since the transfer component may report through its own threads at once.
void CFileManager::StartTransfer(uint32_t itemId)
{
    // Works on a copy, since the item may be stopped while the component starts. This has to run
    // on the main thread: events of the new transfer wait in the queue until the id is stored
    // below, whereas ProcessFileMPEvent would otherwise find no item for them.
    FileItem copy;
    bool upload = false;
    if (!WithItem(itemId, [&](FileItem& item) {
            upload = item.bUpload;
            copy.record = item.record;
            copy.localPath = item.localPath;
            copy.mainFileName = item.mainFileName;
            copy.fileName = item.fileName;
            copy.append = item.append;
            copy.unattended = item.unattended;
        }))
        return;
    WBASE_NOTIFY target{};
    GetFileMPNotify(&target);
    const WFILELISTITEM& r = copy.record;
    uint32_t transfer = 0;
    if (m_pFileMP)
        transfer = upload ? m_pFileMP->StartSendFile(&r.guidFile, m_userId.load(), r.dwCheckCode, r.wServerAppID,
                                                     r.szServerAddrLink, 0, copy.localPath.c_str(),
                                                     copy.mainFileName.c_str(), m_uploadFolder.c_str(), &target)
                          : m_pFileMP->StartRecvFile(&r.guidFile, m_userId.load(), r.dwCheckCode, r.wServerAppID,
                                                     r.szServerAddrLink, copy.localPath.c_str(),
                                                     copy.fileName.c_str(),
                                                     copy.append, m_downloadFolder.c_str(), &target,
                                                     copy.unattended ? 1 : 0);
    // Also reached without a transfer component, since the id then keeps its initial 0. The item
    // stays in the list with its error until the caller stops it.
    if (transfer == 0)
    {
        FileMgrLog("CFileManager::OnSendFileRep 0 == pItem->dwFileMPID.\n");
        FailItem(itemId, FILEMP_ERROR_INTERNAL, 0);
        return;
    }
    int32_t index = -1;
    int32_t range = 0;
    uint8_t limit = 0;
    // Storing the id and collecting the waiting sub-file request happen under one hold of the
    // lock. A concurrent TransferSubFile therefore either leaves its request here in time or
    // already sees the id and calls the component itself.
    const bool kept = WithItem(itemId, [&](FileItem& item) {
        item.dwFileMPID = transfer;
        index = item.pendingIndex;
        range = item.pendingRange;
        limit = item.pendingLimit;
        item.pendingIndex = -1;
    });
    if (!kept)
    {
        // Stopped meanwhile.
        m_pFileMP->StopFile(transfer);
        return;
    }
    if (index >= 0)
        m_pFileMP->TransferSubFile(transfer, static_cast<uint32_t>(index), static_cast<uint32_t>(range), limit);
}

// ---- Replies ----

bool CFileManager::OnLoginRep(uint32_t userId, uint16_t result, uint8_t right, uint8_t enableSaveFile)
{
    FileMgrLog("OnLoginRep UserID:%u,resuld:%u.\n", userId, result);
    if (result == 0)
    {
        // The values are stored before the callback, so it can already start uploads that depend
        // on the user id and the save permission.
        m_userId.store(userId);
        m_right.store(right);
        m_enableSaveFile.store(enableSaveFile);
        if (IFileListNotify* notify = m_pNotify.load())
            notify->OnLoginResult(userId, right, static_cast<int8_t>(enableSaveFile), 0);
        return true;
    }
    // The exchange clears the id before the callback runs, so new uploads and downloads are
    // refused from here on. It also hands the old id to one caller only; a result of 0 means the
    // session was already given up elsewhere and there is nothing to close.
    const uint16_t id = m_sessionId.exchange(0);
    if (IFileListNotify* notify = m_pNotify.load())
        notify->OnLoginResult(userId, right, static_cast<int8_t>(enableSaveFile), ErrorFromResult(result));
    if (id != 0)
    {
        m_processor.DropBacklog(id);
        m_pSessionManager->CloseSession(id);
    }
    return true;
}

bool CFileManager::OnSendFileRep(const GUID* guid, int32_t result, uint32_t checkCode, uint16_t appId,
                                 const char* addrLink)
{
    FileMgrLog("CFileManager::OnSendFileRep\n");
    uint32_t itemId = 0;
    // The GUID alone is not enough: a download of the same file may be in the list, and its reply
    // comes through OnRecvFileRep.
    WithItemWhere([&](const FileItem& item) { return item.bUpload && item.record.guidFile == *guid; },
                  [&](FileItem& item) {
                      itemId = item.dwFileID;
                      if (result == 0 || result == 8200)
                      {
                          item.record.dwCheckCode = checkCode;
                          item.record.wServerAppID = appId;
                          CopyText(item.record.szServerAddrLink, addrLink);
                      }
                  });
    // Item ids count from 1, so 0 means that nothing matched; false tells the caller that the
    // reply was not used.
    if (itemId == 0)
        return false;
    if (result == 0 || result == 8200)
    {
        // The callback may stop the item. The steps after it look the item up by id again and do
        // nothing if it is gone.
        Notify(itemId, FILEMP_EVENT_CANSEND, 0);
        if (result == 8200)
        {
            // The server already has the file: nothing to send.
            WithItem(itemId, [](FileItem& item) { item.bDone = true; });
            Notify(itemId, FILEMP_EVENT_FINISHED, 0);
        }
        else
            StartTransfer(itemId);
        return true;
    }
    FileMgrLog("CFileManager::OnSendFileRep %u.\n", static_cast<uint32_t>(result));
    // Three results get a state of their own in the event's high word; every other failure has
    // state 0 and is told apart only by the stored error code.
    uint16_t state = 0;
    if (result == 8468)
        state = 2;
    else if (result == 8201)
        state = 3;
    else if (result == 8202)
        state = 4;
    FailItem(itemId, ErrorFromResult(static_cast<uint32_t>(result)), state);
    return true;
}

bool CFileManager::OnAddFileRep(const GUID* guid, int32_t result)
{
    uint32_t itemId = 0;
    bool convert = false;
    WithItemWhere([&](const FileItem& item) { return item.bUpload && item.record.guidFile == *guid; },
                  [&](FileItem& item) {
                      itemId = item.dwFileID;
                      convert = item.bNeedConvert;
                      // For an upload that joins the list, this is where it becomes done; the end
                      // of its transfer did not mark it.
                      if (result == 0)
                          item.bDone = true;
                      else
                          item.errorCode = ErrorFromResult(static_cast<uint32_t>(result));
                  });
    if (itemId == 0)
        return false;
    if (result == 0)
    {
        // An upload with conversion hears of the list-add as a further conversion state, 2 for
        // success and 5 for failure, and the others as plain finished or failed events.
        Notify(itemId, convert ? FILEMP_EVENT_CONVERTSTATE : FILEMP_EVENT_FINISHED, convert ? 2 : 0);
        return true;
    }
    FileMgrLog("FileManager::Add File Reponse,FileID:%d,Result = %d.\n", static_cast<int>(itemId), result);
    Notify(itemId, convert ? FILEMP_EVENT_CONVERTSTATE : FILEMP_EVENT_FAILED, convert ? 5 : 0);
    return true;
}

bool CFileManager::OnConvertFile(const FileConvertState* state)
{
    uint32_t itemId = 0;
    bool sendAdd = false;
    // Filled under the lock, so the request can be written after its release; on the heap because
    // the record with its wide text fields is large for a stack.
    auto record = std::make_unique<WFILELISTITEM>();
    WithItemWhere([&](const FileItem& item) { return item.record.guidFile == state->guidFile; },
                  [&](FileItem& item) {
                      itemId = item.dwFileID;
                      // Every report is queued, whatever its status, and before the event below,
                      // so that the callback can fetch it with GetConvertState.
                      item.convertReports.push_back(*state);
                      // Only a successful conversion that is to be saved joins the list. The
                      // record then describes the converted result: its size in pixels, check code
                      // and address replace those of the uploaded file.
                      if (state->nConvertStatus == FileConvertState::kStatusSuccess && item.bNeedConvert &&
                          item.bSaveInServer)
                      {
                          item.record.wWidth = static_cast<uint16_t>(state->nWidth);
                          item.record.wHeight = static_cast<uint16_t>(state->nHeight);
                          item.record.dwCheckCode = static_cast<uint32_t>(state->nCheckCode);
                          const size_t n = strnlen(state->szFileUrl, sizeof(state->szFileUrl));
                          // An address that does not fit with its terminator is dropped whole
                          // rather than cut.
                          if (n < sizeof(item.record.szServerAddrLink))
                          {
                              std::memcpy(item.record.szServerAddrLink, state->szFileUrl, n);
                              item.record.szServerAddrLink[n] = '\0';
                          }
                          else
                              item.record.szServerAddrLink[0] = '\0';
                          *record = item.record;
                          sendAdd = true;
                      }
                  });
    if (itemId == 0)
        return false;
    if (sendAdd)
    {
        FileMgrLog("FileManager:OnConvertFile WriteAddFileReq :%d.\n", static_cast<int>(itemId));
        m_processor.WriteAddFileReq(record.get(), SessionId());
    }
    Notify(itemId, FILEMP_EVENT_CONVERTSTATE, 1);
    return true;
}

bool CFileManager::OnRecvFileRep(const GUID* guid, int32_t result, uint32_t checkCode, uint16_t appId,
                                 const char* addrLink)
{
    uint32_t itemId = 0;
    WithItemWhere([&](const FileItem& item) { return !item.bUpload && item.record.guidFile == *guid; },
                  [&](FileItem& item) {
                      itemId = item.dwFileID;
                      if (result == 0)
                      {
                          // The server's values replace those the caller passed to the download
                          // call; StartTransfer uses these.
                          item.record.dwCheckCode = checkCode;
                          item.record.wServerAppID = appId;
                          CopyText(item.record.szServerAddrLink, addrLink);
                      }
                      else
                          item.errorCode = ErrorFromResult(static_cast<uint32_t>(result));
                  });
    if (itemId == 0)
        return false;
    if (result == 0)
        StartTransfer(itemId);
    else
        Notify(itemId, FILEMP_EVENT_FAILED, 0);
    return true;
}

// ---- Transfer events ----

void CFileManager::ProcessFileMPEvent(uint32_t event, uint32_t fileMPId, uint16_t state)
{
    FileMgrLog("CFileManager::ProcessFileMPNotify dwEvent:%u,wHiwordParam:%u,dwFileMPID:%d.\n", event, state,
               static_cast<int>(fileMPId));
    // Items still waiting for the server's reply have a transfer id of 0 as well, so an event with
    // 0 would match one of them.
    if (fileMPId == 0)
        return;
    uint32_t itemId = 0;
    bool upload = false;
    bool keep = false;
    bool convert = false;
    uint16_t ownCount = 0;
    WithItemWhere([&](const FileItem& item) { return item.dwFileMPID == fileMPId; },
                  [&](FileItem& item) {
                      itemId = item.dwFileID;
                      upload = item.bUpload;
                      keep = item.bSaveInServer;
                      convert = item.bNeedConvert;
                      ownCount = item.subFileCount;
                      // A finished transfer completes downloads and plain uploads. Uploads to be
                      // saved or converted still have a server step ahead of them and stay open.
                      if (event == FILEMP_EVENT_FINISHED && !(upload && (keep || convert)))
                          item.bDone = true;
                  });
    if (itemId == 0)
        return;
    if (event == FILEMP_EVENT_FINISHED && upload && keep && !convert)
    {
        // Bytes are on the server; the file joins the list, and the caller hears of it with the
        // list-add reply.
        FileMgrLog("CFileManager::ProcessFileMPNotify FILEMP_EVENT_FINISHED 1 dwFileID:%d.\n", static_cast<int>(itemId));
        wchar_t url[kMaxUrlChars + 1] = {};
        if (FAILED(m_pFileMP->GetFileUrl(fileMPId, url, kMaxUrlChars + 1)))
            url[0] = L'\0';
        // The caller's count is used if there is one; otherwise the component's, limited to the
        // 16-bit field: 70000 becomes 65535.
        const uint16_t count =
            ownCount ? ownCount : static_cast<uint16_t>(std::min<uint32_t>(m_pFileMP->GetSubFileCount(fileMPId), UINT16_MAX));
        // The size in the record so far came from Examine, which for a directory measured the main
        // file alone; the transfer's total replaces it.
        uint32_t total = 0;
        m_pFileMP->GetProgress(fileMPId, &total, nullptr);
        auto record = std::make_unique<WFILELISTITEM>();
        // The lock was free during the calls above, so the item is looked up again; if it was
        // stopped meanwhile, no list entry is requested.
        if (!WithItem(itemId, [&](FileItem& item) {
                CopyWide(item.record.szFileUrl, url);
                item.record.wSubFileCount = count;
                item.record.dwFileSize = total;
                *record = item.record;
            }))
            return;
        m_processor.WriteAddFileReq(record.get(), SessionId());
        return;
    }
    if (event == FILEMP_EVENT_FINISHED && upload && convert)
    {
        FileMgrLog("CFileManager::ProcessFileMPNotify FILEMP_EVENT_FINISHED 2 dwFileID:%d.\n", static_cast<int>(itemId));
        // The bytes have arrived and the transfer is no longer needed. The caller still gets the
        // finished event below, and the conversion reports follow through OnConvertFile.
        m_pFileMP->StopFile(fileMPId);
    }
    // All other events pass through unchanged. A failure is not stored in the item, because
    // GetErrorCode asks the transfer component first.
    Notify(itemId, event, state);
}
