/*
 * Holds the client's session with the file server and the list of its transfers. Init obtains the
 * session manager and the transfer component and has to come before Login, which creates the
 * session and keeps the credentials until the session reports that it exists. Session events then
 * pass through HandleMsg to ProcessSessionEvent, which sends the login request, hands data to
 * m_processor or ends the session. A session id of 0 means there is none, and the list operations
 * refuse to run then. The items are shared between threads under m_lock, and their transfers are
 * stopped after the lock is released.
 */
#include "filemanager/FileManager.h"

#include "filemanager/FileMgrLog.h"

#include "frameclient/IComponentFactory.h"
#include "sessionmanager/sessiondefine.h"

#include <algorithm>
#include <cstring>
#include <new>

using filemanager::FileMgrLog;

namespace {

// Session type of a reliable session.
constexpr int32_t kReliableSession = 0;

} // namespace

// Needs hr to report anything, so a null hr yields null with no error code. The result is the
// object's CFrameUnknown part, the non-delegating side that an outer object holds.
FRAMEWORKSDK::INonDelegatingUnknown* CFileManager::CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr)
{
    if (!hr)
        return nullptr;
    if (!framework)
    {
        *hr = E_FAIL;
        return nullptr;
    }
    CFileManager* object = new (std::nothrow) CFileManager(outer, framework);
    *hr = object ? S_OK : E_OUTOFMEMORY;
    return object ? static_cast<FRAMEWORKSDK::CFrameUnknown*>(object) : nullptr;
}

// The worker's callback captures this, so the worker must be gone before the members that
// HandleMsg uses.
CFileManager::CFileManager(IUnknown* outer, IUnknown* framework)
    : CFrameUnknown("FileManager", outer, framework),
      m_worker(std::make_unique<FileMgrWorker>([this](const FileMgrMsg& msg) { HandleMsg(msg); }))
{
    JoinFrameExit();
}

// The destructor calls Logout again, which is harmless: by then the list is empty and the session
// id is 0.
void CFileManager::OnFrameExit()
{
    FileMgrLog("CFileManager::OnFrameExit.\n");
    Logout();
}

// The order matters. Logout still needs the worker, the transfer component and the session
// manager, and the worker can call back into this object, so both interfaces are released last.
CFileManager::~CFileManager()
{
    FileMgrLog("CFileManager::~CFileManager.\n");
    Logout();
    m_worker.reset();
    if (m_pFileMP)
        m_pFileMP->Release();
    if (m_pSessionManager)
        m_pSessionManager->Release();
}

HRESULT CFileManager::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IFileManager)
        return GetInterface(static_cast<IFileManager*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// Folds the result codes into the one-byte error code. An unlisted result becomes 1, so a failure
// never reads as 0.
uint8_t CFileManager::ErrorFromResult(uint32_t result)
{
    switch (result)
    {
    case 0: return 0;
    case 4099:
    case 8197: return 9;
    case 4101: return 11;
    case 4103: return 8;
    case 8193: return 13;
    case 8198: return 7;
    case 8449:
    case 8450:
    case 8451:
    case 8452:
    case 8455:
    case 8456:
    case 8458:
    case 8459:
    case 8460:
    case 8477: return 10;
    default: return 1;
    }
}

// May be called again: the folders are replaced, while interfaces already obtained are kept. After
// a failure halfway, the next call goes on from what is still missing.
HRESULT CFileManager::Init(IUnknown* sessionManager, const char* uploadFolder, const char* downloadFolder)
{
    if (!sessionManager || !uploadFolder || !downloadFolder)
        return E_POINTER;
    if (!*uploadFolder || !*downloadFolder)
        return E_FAIL;
    m_uploadFolder = uploadFolder;
    m_downloadFolder = downloadFolder;
    if (!m_pSessionManager)
    {
        void* manager = nullptr;
        const HRESULT hr = sessionManager->QueryInterface(IID_ISessionManager2, &manager);
        if (FAILED(hr) || !manager)
            return FAILED(hr) ? hr : E_FAIL;
        // QueryInterface has already added the reference held here, and the destructor releases
        // it.
        m_pSessionManager = static_cast<ISessionManager2*>(manager);
    }
    if (!m_pFileMP)
    {
        void* factory = nullptr;
        HRESULT hr = GetFramework()->QueryInterface(IID_IComponentFactory, &factory);
        if (FAILED(hr) || !factory)
            return FAILED(hr) ? hr : E_FAIL;
        auto* components = static_cast<IComponentFactory*>(factory);
        void* fileMP = nullptr;
        hr = components->CreateComponent(CLSID_FileMP2, IID_IFileMP2, nullptr, &fileMP);
        // The factory is needed for this one creation only. Releasing it before the result is
        // checked covers the failure path too.
        components->Release();
        if (FAILED(hr) || !fileMP)
            return FAILED(hr) ? hr : E_FAIL;
        m_pFileMP = static_cast<IFileMP2*>(fileMP);
    }
    return m_pFileMP->Initialize(sessionManager);
}

// S_OK means only that a session was requested or already exists. In the latter case the new
// arguments, the notify included, are ignored. The login request itself goes out on
// SESSION_EVENT_CREATED, with the values copied into m_login here.
HRESULT CFileManager::Login(uint16_t appId, const char* serverAddr, const char* roomNodeId, int32_t terminalType,
                            int32_t roomId, uint8_t loginNameType, const char* userNodeId, const wchar_t* userName,
                            const char* userPassword, const char* roomPassword, IFileListNotify* notify)
{
    // Held until the new id is stored, so that HandleMsg, which passes through the same mutex,
    // compares its events with the finished value.
    std::lock_guard session(m_sessionMutex);
    if (SessionId() != 0)
        return S_OK;
    if (!m_pSessionManager)
        return E_UNEXPECTED;
    if (!serverAddr || !roomNodeId || !userNodeId || !userName)
        return E_POINTER;
    m_worker->Start();
    m_login.appId = appId;
    m_login.serverAddr = serverAddr;
    m_login.roomNodeId = roomNodeId;
    m_login.terminalType = terminalType;
    m_login.roomId = roomId;
    // What the whiteboard fetches unasked counts against the meeting's budget, whichever entry
    // into it this is.
    if (m_pFileMP)
        m_pFileMP->SetMeeting(static_cast<uint32_t>(roomId));
    m_login.loginNameType = loginNameType;
    m_login.userNodeId = userNodeId;
    m_login.userName = userName;
    // Both passwords may be null, which a std::string cannot be assigned from.
    m_login.userPassword = userPassword ? userPassword : "";
    m_login.roomPassword = roomPassword ? roomPassword : "";
    // Stored before the session is created, so that an early failure event already finds whom to
    // tell.
    m_pNotify.store(notify);
    FileMgrLog("CFileManager::Login :%p.\n", static_cast<void*>(notify));
    m_processor.Bind(m_pSessionManager, this);
    FileMgrLog("FileManager:CreateSession.svradd:%s..\n", serverAddr);
    WBASE_NOTIFY target{};
    m_worker->GetNotify(&target, FILEMGR_MSG_SESSION);
    const uint16_t id = m_pSessionManager->CreateSession(serverAddr, kReliableSession, appId, &target);
    m_sessionId.store(id);
    return id == 0 ? E_FAIL : S_OK;
}

HRESULT CFileManager::Logout()
{
    m_worker->Stop();
    // Item ids start over at 1, so an id identifies an item only until the next Logout.
    m_nextItemId.store(1);
    std::list<std::unique_ptr<FileItem>> items;
    {
        // The whole list is taken in one step and the transfers are stopped outside the lock, so
        // the transfer component is not called while m_lock is held.
        WBASELIB::WAutoLock guard(&m_lock);
        items.swap(m_items);
    }
    for (const auto& item : items)
        StopTransfer(item->dwFileMPID);
    // The exchange gives the id to one caller only, so Logout and EndSession cannot both close the
    // same session.
    const uint16_t id = m_sessionId.exchange(0);
    if (id != 0 && m_pSessionManager)
    {
        // The logout request needs the session still open, so it is written before the backlog is
        // dropped and the session closed.
        m_processor.WriteLogoutReq(id);
        m_processor.DropBacklog(id);
        m_pSessionManager->CloseSession(id);
    }
    m_pNotify.store(nullptr);
    return S_OK;
}

// An item whose transfer has not started has id 0, and there is nothing to stop for it.
void CFileManager::StopTransfer(uint32_t fileMPId)
{
    if (fileMPId != 0 && m_pFileMP)
        m_pFileMP->StopFile(fileMPId);
}

// Ends the session from the server's or the network's side and reports why. Unlike Logout, it
// leaves the items and the notify in place.
void CFileManager::EndSession(uint32_t result)
{
    // Cleared before the callback, which therefore already sees no session. Only the local copy is
    // closed below, so a session created from within the callback is not affected.
    const uint16_t id = m_sessionId.exchange(0);
    if (IFileListNotify* notify = m_pNotify.load())
        notify->OnLoginResult(m_userId.load(), m_right.load(), static_cast<int8_t>(m_enableSaveFile.load()), result);
    if (id != 0)
    {
        m_processor.DropBacklog(id);
        m_pSessionManager->CloseSession(id);
    }
}

// ---- Main-thread hand-over ----

void CFileManager::HandleMsg(const FileMgrMsg& msg)
{
    switch (msg.id)
    {
    case FILEMGR_MSG_FILEMP:
        // The second parameter packs two 16-bit values: 0x00020005 is passed on as 5 and 2.
        ProcessFileMPEvent(msg.param1, msg.param2 & 0xFFFF, static_cast<uint16_t>(msg.param2 >> 16));
        break;
    case FILEMGR_MSG_SESSION:
    {
        const auto id = static_cast<uint16_t>(msg.param2 & 0xFFFF);
        if (!m_pSessionManager)
            break;
        {
            // A notice may overtake Login's storing of the id it creates.
            std::lock_guard session(m_sessionMutex);
        }
        // Empties the queue, as one notice may stand for several events. Each event is freed, but
        // only those of the current session are processed: once EndSession has set the id to 0,
        // the rest of the old session's events are just discarded.
        while (SESSION_EVENT2* event = m_pSessionManager->GetSessionEvent(id))
        {
            if (id == SessionId())
                ProcessSessionEvent(event);
            m_pSessionManager->FreeSessionEvent(id, event);
        }
        break;
    }
    default: break;
    }
}

void CFileManager::ProcessSessionEvent(const SESSION_EVENT2* event)
{
    if (!event)
    {
        FileMgrLog("FileManager:ProcessSessionEvent pEvent == NULL\n");
        return;
    }
    switch (event->dwEvent)
    {
    case SESSION_EVENT_CREATED:
        FileMgrLog("FileManager:ProcessSessionEvent SESSION_EVENT_CREATED:%s,%u. .\n", m_login.roomNodeId.c_str(),
                   static_cast<uint32_t>(m_login.roomId));
        m_processor.WriteLoginReq(m_login.roomNodeId.c_str(), m_login.terminalType, m_login.roomId,
                                  m_login.loginNameType, m_login.userNodeId.c_str(), m_login.userName.c_str(),
                                  m_login.userPassword.c_str(), m_login.roomPassword.c_str(), event->wSessionID);
        break;
    case SESSION_EVENT_CREATE_FAILED:
        FileMgrLog("FileManager:ProcessSessionEvent SESSION_EVENT_CREATEFAIL. .\n");
        // The notify receives 2 when the session could not be created and 3 when it was closed
        // later.
        EndSession(2);
        break;
    case SESSION_EVENT_CLOSED:
        FileMgrLog("FileManager:ProcessSessionEvent SESSION_EVENT_CLOSED. .\n");
        EndSession(3);
        break;
    case SESSION_EVENT_DATA:
        FileMgrLog("FileManager:ProcessSessionEvent SESSION_EVENT_DATA. .\n");
        if (event->pData)
            m_processor.ProcessMsg(event->pData, event->dwDataLen);
        break;
    case SESSION_EVENT_SEND_READY: m_processor.OnSendReady(event->wSessionID); break;
    default: break;
    }
}

// ---- Items ----

uint32_t CFileManager::AddItem(std::unique_ptr<FileItem> item)
{
    WBASELIB::WAutoLock guard(&m_lock);
    // Numbered under the lock, so the list stays in the order of the ids.
    item->dwFileID = m_nextItemId.fetch_add(1);
    // Read before the move, which leaves item null.
    const uint32_t id = item->dwFileID;
    m_items.push_back(std::move(item));
    return id;
}

// Removes the item and passes ownership to the caller, who can then work on it without the lock.
// Null when the id is unknown, for example because another thread took the item first.
std::unique_ptr<FileItem> CFileManager::TakeItem(uint32_t itemId)
{
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if ((*it)->dwFileID == itemId)
        {
            std::unique_ptr<FileItem> item = std::move(*it);
            m_items.erase(it);
            return item;
        }
    return nullptr;
}

// Takes the first match only. With uploadsOnly set, a download of the same file is passed over.
std::unique_ptr<FileItem> CFileManager::TakeItemByGuid(const GUID& guid, bool uploadsOnly)
{
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if ((*it)->record.guidFile == guid && (!uploadsOnly || (*it)->bUpload))
        {
            std::unique_ptr<FileItem> item = std::move(*it);
            m_items.erase(it);
            return item;
        }
    return nullptr;
}

// The function runs with m_lock held, so it should be short and must not keep the reference: after
// the return another thread may take and destroy the item. False means that no item matched and
// nothing ran.
bool CFileManager::WithItem(uint32_t itemId, const std::function<void(FileItem&)>& fn)
{
    return WithItemWhere([itemId](const FileItem& item) { return item.dwFileID == itemId; }, fn);
}

// Gives 0 both for an unknown item and for one whose transfer has not started.
uint32_t CFileManager::TransferOf(uint32_t itemId)
{
    uint32_t id = 0;
    WithItem(itemId, [&](FileItem& item) { id = item.dwFileMPID; });
    return id;
}

bool CFileManager::WithItemWhere(const std::function<bool(const FileItem&)>& match,
                                 const std::function<void(FileItem&)>& fn)
{
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& item : m_items)
        if (match(*item))
        {
            fn(*item);
            return true;
        }
    return false;
}

// ---- List operations ----

HRESULT CFileManager::AddDir(const GUID* guid, const GUID* parent, const wchar_t* name)
{
    if (!guid || !parent || !name)
        return E_POINTER;
    // Read once, so that the check and the request use the same id even if the session ends in
    // between.
    const uint16_t id = SessionId();
    if (id == 0)
        return E_FAIL;
    auto record = std::make_unique<WFILELISTITEM>();
    record->guidFile = *guid;
    record->guidParent = *parent;
    // Copies at most 1039 characters. For a longer name wcsncpy writes no terminator, so the
    // closing zero has to come from the record as it was created.
    std::wcsncpy(record->szDisplayName, name, 1039);
    record->dwCreatorID = m_userId.load();
    record->wFileType = 0;
    record->wServerAppID = m_login.appId;
    m_processor.WriteAddDirReq(record.get(), id);
    return S_OK;
}

HRESULT CFileManager::DeleteDir(const GUID* guid)
{
    if (!guid)
        return E_POINTER;
    const uint16_t id = SessionId();
    if (id == 0)
        return E_FAIL;
    m_processor.WriteDeleteDirReq(guid, id);
    return S_OK;
}

HRESULT CFileManager::DeleteFile(const GUID* guid)
{
    if (!guid)
        return E_POINTER;
    const uint16_t id = SessionId();
    if (id == 0)
        return E_FAIL;
    // Takes an upload or a download alike and stops its transfer before the server is asked to
    // delete the file. Without a session the method has already returned, and the item stays in
    // the list.
    if (std::unique_ptr<FileItem> item = TakeItemByGuid(*guid, false))
        StopTransfer(item->dwFileMPID);
    m_processor.WriteDeleteFileReq(guid, id);
    return S_OK;
}

HRESULT CFileManager::Rename(const GUID* guid, const wchar_t* name)
{
    if (!guid || !name)
        return E_POINTER;
    const uint16_t id = SessionId();
    if (id == 0)
        return E_FAIL;
    // Only the server is asked; the record of a local item with this guid keeps its name.
    m_processor.WriteRenameReq(guid, name, id);
    return S_OK;
}

HRESULT CFileManager::MoveFile(const GUID* guid, const GUID* parent)
{
    if (!guid || !parent)
        return E_POINTER;
    const uint16_t id = SessionId();
    if (id == 0)
        return E_FAIL;
    m_processor.WriteMoveFileReq(guid, parent, id);
    return S_OK;
}

// S_OK says only that the request was written; what the server sends back arrives later as session
// data.
HRESULT CFileManager::Refresh()
{
    const uint16_t id = SessionId();
    if (id == 0)
        return E_FAIL;
    m_processor.WriteRefreshReq(id);
    return S_OK;
}
