// The file-transfer component behind IFileMP2: it creates, finds, queries and stops the
// transfers (one CFileSender or CFileReceiver per start, each on its own thread), by the file
// ids it hands out from 1 on, never reused. A transfer stays readable after it finished or
// failed until StopFile. The component lives as long as its meeting's file manager; the
// downloads nobody asked for share the budget of the meeting it is told of.
#pragma once

#include "filemp/FileDownloadBudget.h"
#include "filemp/FileTransfer.h"
#include "filemp/FileUnpackLimit.h"

#include "confproto/IFileMP2.h"
#include "framework/FrameModule.h"
#include "framework/FrameUnknown.h"
#include "framework/IMemoryAllocator.h"
#include "sessionmanager/isessionmanager.h"
#include "wbase/WLock.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CFileMP : public FRAMEWORKSDK::CFrameUnknown, public IFileMP2
{
public:
    // The class table's create function: null without hr; null and E_FAIL without a framework.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr);
    ~CFileMP() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    HRESULT Initialize(IUnknown* pSessionManager) override;
    uint32_t StartSendFile(const GUID* pGuid, uint32_t dwUserID, uint32_t dwCheckCode, uint16_t wAppID,
                           const char* szAddrLink, uint8_t bEncrypt, const wchar_t* szLocalPath,
                           const wchar_t* szDisplayName, const char* szTempFolder,
                           const WBASE_NOTIFY* pNotify) override;
    uint32_t StartRecvFile(const GUID* pGuid, uint32_t dwUserID, uint32_t dwCheckCode, uint16_t wAppID,
                           const char* szAddrLink, const wchar_t* szLocalFolder, const wchar_t* szFileName,
                           uint8_t bSkipExisting, const char* szTempFolder, const WBASE_NOTIFY* pNotify,
                           uint8_t bUnattended) override;
    uint32_t GetSubFileCount(uint32_t dwFileID) override;
    HRESULT GetSubFileInfo(uint32_t dwFileID, uint32_t dwIndex, FILEMP_SUBFILE_INFO* pInfo) override;
    HRESULT TransferSubFile(uint32_t dwFileID, uint32_t dwIndex, uint32_t dwRange, uint8_t bLimitRange) override;
    HRESULT StopFile(uint32_t dwFileID) override;
    HRESULT GetProgress(uint32_t dwFileID, uint32_t* pTotal, uint32_t* pTransferred) override;
    HRESULT GetFileUrl(uint32_t dwFileID, wchar_t* szUrl, uint32_t dwCapacity) override;
    uint32_t GetErrorCode(uint32_t dwFileID) override;
    HRESULT SetMeeting(uint32_t dwMeetingID) override;
    HRESULT GiveBackUnattended(uint64_t qwBytes) override;

    // Components alive; the module log lives only while one does, since the framework that
    // made it may be gone afterwards.
    static uint32_t LiveCount();

    // Longest URL GetFileUrl hands out, in bytes with its NUL.
    static constexpr uint32_t kMaxUrl = 512;

private:
    CFileMP(IUnknown* outer, IUnknown* framework);
    // The framework ends: every transfer stops and the module log, which the framework owns,
    // is let go. Later starts fail, since the session manager is let go too, and so does a
    // later Initialize.
    void OnFrameExit() override;
    // Stops every transfer and the reaper, and lets the session manager and allocator go.
    void Close();
    // The unpacking bound as the configuration centre sets it now, else the defaults.
    FileUnpackLimit UnpackLimit(bool unattended);
    // Takes the next id and, when the start succeeds, keeps the transfer under it.
    uint32_t Insert(std::unique_ptr<CFileTransfer> transfer, const std::function<HRESULT(uint32_t)>& start,
                    bool bSend);
    // Stops and deletes transfers; never called with the component lock held, since a stop
    // joins the transfer's thread, which may be calling its owner back.
    void Retire(std::unique_ptr<CFileTransfer> transfer);
    void ReaperLoop();

    uint32_t m_dwNextFileID = 1;
    std::map<uint32_t, std::unique_ptr<CFileTransfer>> m_transfers;
    WBASELIB::WLock m_lock;
    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;

    // Transfers stopped from inside their own event callback are ended here.
    std::mutex m_reaperMutex;
    std::condition_variable m_reaperCv;
    std::vector<std::unique_ptr<CFileTransfer>> m_retired;
    bool m_bReaperQuit = false;
    std::thread m_reaper;
    std::atomic<bool> m_bFrameExited{false};
    // What the downloads nobody asked for have written in this meeting.
    std::mutex m_budgetMutex;
    std::shared_ptr<FileDownloadBudget> m_unattendedBudget =
        std::make_shared<FileDownloadBudget>(FileUnpackLimit::kDefaultUnattendedMeetingBytes);
};

// The module's table getter: E_POINTER for a null table, E_FAIL unless its cbSize is 40.
HRESULT FileMP_GetFuncTable(FrameModuleFuncTable* table);
