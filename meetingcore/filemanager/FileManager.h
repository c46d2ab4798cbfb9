// The file manager component behind IFileManager: it logs in to the file server over one
// session, keeps the meeting's shared file list in step through IFileListNotify, and runs
// uploads and downloads as items, each handing its bytes to the file-transfer component.
//
// Session and transfer notices arrive on other threads and only queue a message; the worker
// thread hands every message to the application's main thread, where all replies and events
// are processed in arrival order. Interface operations may run on any thread; the item list is
// guarded by one lock that is never held while calling out.
#pragma once

#include "filemanager/FileItem.h"
#include "filemanager/FileMgrMsgProcessor.h"
#include "filemanager/FileMgrWorker.h"
#include "filemanager/IFileMgrMsgReader.h"

#include "confproto/IFileMP2.h"
#include "confproto/IFileManager.h"
#include "framework/FrameModule.h"
#include "framework/FrameUnknown.h"
#include "sessionmanager/isessionmanager.h"
#include "wbase/WLock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

struct SESSION_EVENT2;

class CFileManager final : public IFileManager, public IFileMgrMsgReader, public FRAMEWORKSDK::CFrameUnknown
{
public:
    // The class table's create function: null without hr; without a framework E_FAIL and no
    // object.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr);
    ~CFileManager() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    HRESULT Init(IUnknown* sessionManager, const char* uploadFolder, const char* downloadFolder) override;
    HRESULT Login(uint16_t appId, const char* serverAddr, const char* roomNodeId, int32_t terminalType,
                  int32_t roomId, uint8_t loginNameType, const char* userNodeId, const wchar_t* userName,
                  const char* userPassword, const char* roomPassword, IFileListNotify* notify) override;
    HRESULT Logout() override;
    HRESULT AddDir(const GUID* guid, const GUID* parent, const wchar_t* name) override;
    HRESULT DeleteDir(const GUID* guid) override;
    HRESULT DeleteFile(const GUID* guid) override;
    HRESULT Rename(const GUID* guid, const wchar_t* name) override;
    HRESULT MoveFile(const GUID* guid, const GUID* parent) override;
    uint32_t StartSendFile(const GUID* guid, const wchar_t* localPath, const wchar_t* mainFileName,
                           const WBASE_NOTIFY* notify) override;
    uint32_t StartSendFile2(const WFILELISTITEM* item, const wchar_t* localPath, const wchar_t* mainFileName,
                            const WBASE_NOTIFY* notify) override;
    uint32_t StartSendFile3(const GUID* guid, const GUID* parent, const wchar_t* localPath,
                            const wchar_t* displayName, uint8_t saveInServer, const char* convertFormat,
                            uint16_t dpiQuality, const WBASE_NOTIFY* notify) override;
    HRESULT GetFileSrvInfo(uint32_t itemId, uint32_t* checkCode, uint16_t* appId, char* addr,
                           uint32_t addrSize) override;
    HRESULT GetConvertState(uint32_t itemId, FileConvertState* out) override;
    uint32_t StartRecvFile(const GUID* guid, uint32_t checkCode, uint16_t appId, const char* addrLink,
                           const wchar_t* localPath, const wchar_t* fileName, uint8_t append,
                           const WBASE_NOTIFY* notify) override;
    uint32_t StartRecvUnattendedFile(const GUID* guid, uint32_t checkCode, uint16_t appId, const char* addrLink,
                                     const wchar_t* localPath, const WBASE_NOTIFY* notify) override;
    void GiveBackUnattended(uint64_t bytes) override;
    uint32_t GetSubFileCount(uint32_t itemId) override;
    HRESULT GetSubFileInfo(uint32_t itemId, uint32_t index, FILEMP_SUBFILE_INFO* out) override;
    HRESULT TransferSubFile(uint32_t itemId, int32_t index, int32_t range, uint8_t limit) override;
    HRESULT StopFile(uint32_t itemId) override;
    HRESULT StopFileByGuid(const GUID* guid) override;
    HRESULT GetProgress(uint32_t itemId, uint64_t* total, uint64_t* transferred) override;
    HRESULT GetFileUrl(uint32_t itemId, wchar_t* buffer, uint32_t capacity) override;
    HRESULT GetErrorCode(uint32_t itemId) override;
    uint8_t EnableSaveFileInServer() override { return m_enableSaveFile.load(); }
    HRESULT Refresh() override;

    // One message of the worker, on the main thread.
    void HandleMsg(const FileMgrMsg& msg);

    bool OnLoginRep(uint32_t userId, uint16_t result, uint8_t right, uint8_t enableSaveFile) override;
    bool OnSendFileRep(const GUID* guid, int32_t result, uint32_t checkCode, uint16_t appId,
                       const char* addrLink) override;
    bool OnAddFileRep(const GUID* guid, int32_t result) override;
    bool OnAddFile(const WFILELISTITEM* item) override;
    bool OnDeleteFileRep(const GUID* guid, int32_t result) override;
    bool OnDeleteFile(const GUID* guid) override;
    bool OnAddDir(const WFILELISTITEM* item) override;
    bool OnDeleteDir(const GUID* guid) override;
    bool OnAddDirRep(const GUID* guid, int32_t result) override;
    bool OnDeleteDirRep(const GUID* guid, int32_t result) override;
    bool OnRenameRep(const GUID* guid, const wchar_t* name, int32_t result) override;
    bool OnMoveFileRep(const GUID* guid, const GUID* parent, int32_t result) override;
    bool OnConvertFile(const FileConvertState* state) override;
    bool OnRecvFileRep(const GUID* guid, int32_t result, uint32_t checkCode, uint16_t appId,
                       const char* addrLink) override;

    // The error code an item keeps for a server result.
    static uint8_t ErrorFromResult(uint32_t result);

private:
    CFileManager(IUnknown* outer, IUnknown* framework);
    // The framework ends: as Logout, so the worker thread, the transfers and the session stop
    // while the session manager and the pools still run.
    void OnFrameExit() override;

    uint16_t SessionId() const { return m_sessionId.load(); }
    void ProcessSessionEvent(const SESSION_EVENT2* event);
    void ProcessFileMPEvent(uint32_t event, uint32_t fileMPId, uint16_t state);
    void EndSession(uint32_t result);

    // Items: found and taken under m_lock; callers work on a snapshot or by id afterwards.
    uint32_t AddItem(std::unique_ptr<FileItem> item);
    // Both download starts: the item, and the request for it to the file server.
    uint32_t StartDownload(const GUID* guid, uint32_t checkCode, uint16_t appId, const char* addrLink,
                           const wchar_t* localPath, const wchar_t* fileName, uint8_t append,
                           const WBASE_NOTIFY* notify, bool unattended);
    std::unique_ptr<FileItem> TakeItem(uint32_t itemId);
    std::unique_ptr<FileItem> TakeItemByGuid(const GUID& guid, bool uploadsOnly);
    // Runs fn on the (first matching) item under the lock, so fn must not call out; false when
    // there is none.
    bool WithItem(uint32_t itemId, const std::function<void(FileItem&)>& fn);
    bool WithItemWhere(const std::function<bool(const FileItem&)>& match, const std::function<void(FileItem&)>& fn);
    // The item's transfer id, 0 for no item or no transfer yet.
    uint32_t TransferOf(uint32_t itemId);
    void StopTransfer(uint32_t fileMPId);

    uint32_t StartUpload(std::unique_ptr<FileItem> item);
    void StartTransfer(uint32_t itemId);
    void FailItem(uint32_t itemId, uint8_t error, uint16_t state);
    void Notify(uint32_t itemId, uint32_t event, uint16_t state);
    void GetFileMPNotify(WBASE_NOTIFY* out);

    ISessionManager2* m_pSessionManager = nullptr;
    IFileMP2* m_pFileMP = nullptr;
    std::atomic<IFileListNotify*> m_pNotify{nullptr};
    CFileMgrMsgProcessor m_processor;

    std::atomic<uint32_t> m_nextItemId{1};
    std::atomic<uint16_t> m_sessionId{0};
    std::mutex m_sessionMutex; // Login's create against the first notices of the new session
    std::atomic<uint8_t> m_enableSaveFile{0};

    // Login values, written by Login before the session exists.
    struct LoginValues
    {
        std::string serverAddr;
        uint16_t appId = 0;
        std::string roomNodeId;
        int32_t terminalType = 0;
        int32_t roomId = 0;
        uint8_t loginNameType = 0;
        std::string userNodeId;
        std::wstring userName;
        std::string userPassword;
        std::string roomPassword;
    };
    LoginValues m_login;
    std::atomic<uint32_t> m_userId{0};
    std::atomic<uint8_t> m_right{0};

    std::string m_uploadFolder;
    std::string m_downloadFolder;

    WBASELIB::WLock m_lock;
    std::list<std::unique_ptr<FileItem>> m_items;

    std::unique_ptr<FileMgrWorker> m_worker;
};

// The module's table getter ("FileManager2"): E_POINTER for a null table, E_FAIL unless its
// cbSize is 40.
HRESULT FileManager_GetFuncTable(FrameModuleFuncTable* table);
