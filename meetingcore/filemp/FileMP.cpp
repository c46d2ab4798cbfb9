/*
 * Runs file transfers behind numeric ids. A start call builds a sender or receiver, and Insert
 * starts it and puts it in the map; later calls find it there by id under m_lock. Transfers leave
 * the map through StopFile or Close and end in Retire, outside that lock. One that is stopped from
 * its own thread goes to a reaper thread, which destroys it. Initialize has to supply the session
 * manager and allocator that Insert hands to each transfer, and Close releases them after the
 * transfers have ended.
 */
#include "filemp/FileMP.h"

#include "filemp/FileLog.h"
#include "filemp/FileReceiver.h"
#include "filemp/FileSender.h"
#include "filemp/MeetingDownloadBudgets.h"

#include "framework/IConfigCenter.h"
#include "wbase/WSysUtil.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

namespace {

// Buffer of a converted name, in bytes with the NUL.
constexpr size_t kNameBuffer = 1040;

// Instances alive in the process. The destructor that brings it to 0 calls FileMPSetLog(nullptr),
// so one instance going away does not do so while others remain.
std::atomic<uint32_t> g_liveCount{0};

// The UTF-8 form of a caller's wide text; false when it does not fit the buffer.
bool ToUtf8(const wchar_t* text, size_t buffer, std::string* out)
{
    *out = text ? WBASELIB::WideToUtf8(text) : std::string();
    // Strictly less, to leave room for the NUL: with a buffer of 1040, 1039 bytes pass and 1040
    // are refused. Null text becomes an empty string and passes.
    return out->size() < buffer;
}

} // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CFileMP::CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr)
{
    if (!hr)
        return nullptr;
    if (!framework)
    {
        *hr = E_FAIL;
        return nullptr;
    }
    CFileMP* object = new (std::nothrow) CFileMP(outer, framework);
    *hr = object ? S_OK : E_OUTOFMEMORY;
    // The cast goes through CFrameUnknown to pick the base whose non-delegating interface is
    // handed out.
    return object ? static_cast<FRAMEWORKSDK::CFrameUnknown*>(object) : nullptr;
}

CFileMP::CFileMP(IUnknown* outer, IUnknown* framework) : CFrameUnknown("FileMP", outer, framework)
{
    ++g_liveCount;
    // Transfer threads hold sessions, pooled buffers and the module log: they must end before
    // the framework releases them, also when the owner never releases this component.
    JoinFrameExit();
}

CFileMP::~CFileMP()
{
    FileMPLog("CFileMP::~CFileMP.\n");
    Close();
    if (--g_liveCount == 0)
        FileMPSetLog(nullptr);
}

uint32_t CFileMP::LiveCount()
{
    return g_liveCount.load();
}

HRESULT CFileMP::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IFileMP2)
        return GetInterface(static_cast<IFileMP2*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

void CFileMP::OnFrameExit()
{
    FileMPLog("CFileMP::OnFrameExit.\n");
    // Set before Close, so that Initialize and UnpackLimit stop asking the framework object from
    // here on. The destructor calls Close again later, which then finds the map empty and the
    // pointers null.
    m_bFrameExited.store(true);
    Close();
    FileMPSetLog(nullptr);
}

// Ends the transfers, then the reaper, then drops the session manager and allocator. The order
// matters because transfers were given both pointers and may use them until their threads have
// ended.
void CFileMP::Close()
{
    FileMPLog("CFileMP::Close.\n");
    std::map<uint32_t, std::unique_ptr<CFileTransfer>> transfers;
    {
        // The map is emptied under the lock but the transfers are stopped outside it. A transfer's
        // callback may be waiting for m_lock in a call such as GetProgress, and joining its thread
        // with the lock held would then never finish.
        WBASELIB::WAutoLock guard(&m_lock);
        transfers.swap(m_transfers);
    }
    for (auto& [id, transfer] : transfers)
        Retire(std::move(transfer));
    // The reaper is taken under its lock: a transfer stopping from its own callback may be
    // starting it at this moment.
    std::thread reaper;
    {
        std::lock_guard<std::mutex> guard(m_reaperMutex);
        // The flag is not cleared again, so no later Retire starts a new reaper.
        m_bReaperQuit = true;
        reaper = std::move(m_reaper);
    }
    m_reaperCv.notify_all();
    if (reaper.joinable())
        reaper.join();
    // Transfers that stopped themselves after the reaper's last pass end here.
    std::vector<std::unique_ptr<CFileTransfer>> left;
    {
        std::lock_guard<std::mutex> guard(m_reaperMutex);
        left.swap(m_retired);
    }
    left.clear();
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_pSessionManager)
        m_pSessionManager->Release();
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pSessionManager = nullptr;
    m_pAllocator = nullptr;
}

// Takes one reference on the session manager and one on the allocator, both held until Close or
// the next Initialize. If the session manager is refused, the earlier pair stays in place. If only
// the allocator is refused, the new session manager is kept, the allocator becomes null and the
// failure code is returned.
HRESULT CFileMP::Initialize(IUnknown* pSessionManager)
{
    if (!pSessionManager)
        return E_POINTER;
    // The framework object, asked for the allocator below, is gone after its exit.
    if (m_bFrameExited.load())
        return E_FAIL;
    ISessionManager* manager = nullptr;
    HRESULT hr = pSessionManager->QueryInterface(IID_ISessionManager, reinterpret_cast<void**>(&manager));
    if (FAILED(hr))
        return hr;
    IMemoryAllocator* allocator = nullptr;
    hr = GetFramework()->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&allocator));
    // Both queries are done before the lock is taken; only the exchange of the pointers needs it.
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_pSessionManager)
        m_pSessionManager->Release();
    m_pSessionManager = manager;
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = SUCCEEDED(hr) ? allocator : nullptr;
    return hr;
}

FileUnpackLimit CFileMP::UnpackLimit(bool unattended)
{
    // The framework object is gone after its exit; the defaults hold then.
    IUnknown* framework = m_bFrameExited.load() ? nullptr : GetFramework();
    IConfigCenter* config = nullptr;
    if (!framework || FAILED(framework->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&config))))
        config = nullptr;
    // A null config is passed on as it is. The reference taken above is needed only for this call,
    // since the limits come back by value.
    const FileUnpackLimit limit = FileUnpackLimit::FromConfig(config, unattended);
    if (config)
        config->Release();
    return limit;
}

// Gives the transfer its context and an id, runs start with that id, and keeps the transfer only
// if start succeeds. Returns the id, or 0 on failure.
uint32_t CFileMP::Insert(std::unique_ptr<CFileTransfer> transfer, const std::function<HRESULT(uint32_t)>& start,
                         bool bSend)
{
    uint32_t id = 0;
    HRESULT hr = E_FAIL;
    {
        // Held across start and emplace. A new transfer may call back with its id at once, and a
        // lookup made from that callback on another thread waits here until the id is in the map.
        WBASELIB::WAutoLock guard(&m_lock);
        // Refused before an id is used up; the transfer is destroyed on return.
        if (!transfer->SetContext(m_pSessionManager, m_pAllocator))
            return 0;
        // After 4294967295 the counter wraps to 0 and is moved on to 1. The id is spent even when
        // start fails.
        id = m_dwNextFileID++;
        if (m_dwNextFileID == 0)
            m_dwNextFileID = 1; // 0 is the failure id
        hr = start(id);
        if (SUCCEEDED(hr))
        {
            if (bSend)
                FileMPLog("CFileMP::StartSendFile success and insert filemap, dwFileID:%u\n", id);
            m_transfers.emplace(id, std::move(transfer));
            return id;
        }
    }
    if (bSend)
        FileMPLog("CFileMP::StartSendFile faild\n");
    // Outside the lock for the same reason as in Close: stopping may wait for a thread that wants
    // m_lock.
    Retire(std::move(transfer));
    return 0;
}

uint32_t CFileMP::StartSendFile(const GUID* pGuid, uint32_t dwUserID, uint32_t dwCheckCode, uint16_t wAppID,
                                const char* szAddrLink, uint8_t bEncrypt, const wchar_t* szLocalPath,
                                const wchar_t* szDisplayName, const char* szTempFolder, const WBASE_NOTIFY* pNotify)
{
    // A null argument answers the failure id: an error code here would read as a file id.
    if (!pGuid || !szAddrLink || !pNotify)
        return 0;
    // A path too long for the local path buffer is refused by the transfer's start, which
    // then has taken its id.
    const std::string path = szLocalPath ? WBASELIB::WideToUtf8(szLocalPath) : std::string();
    std::string display;
    if (!ToUtf8(szDisplayName, kNameBuffer, &display))
        return 0;
    FileMPLog("CFileMP::StartSendFile:%s.\n", path.c_str());
    FileMPLog("CFileMP::StartSendFile:%s.\n", display.c_str());
    auto sender = std::make_unique<CFileSender>();
    sender->SetTempFolder(szTempFolder);
    // Stays valid after the move below: ownership passes to Insert, but the object itself does not
    // move, and Insert calls start while it still owns it. The lambda's references hold too,
    // because start is not kept beyond the call.
    CFileSender* raw = sender.get();
    return Insert(
        std::move(sender),
        [&](uint32_t id) {
            return raw->Start(pGuid, id, dwUserID, dwCheckCode, wAppID, szAddrLink, bEncrypt, path.c_str(),
                              display.c_str(), pNotify);
        },
        true);
}

uint32_t CFileMP::StartRecvFile(const GUID* pGuid, uint32_t dwUserID, uint32_t dwCheckCode, uint16_t wAppID,
                                const char* szAddrLink, const wchar_t* szLocalFolder, const wchar_t* szFileName,
                                uint8_t bSkipExisting, const char* szTempFolder, const WBASE_NOTIFY* pNotify,
                                uint8_t bUnattended)
{
    if (!pGuid || !szAddrLink || !pNotify)
        return 0;
    const std::string folder = szLocalFolder ? WBASELIB::WideToUtf8(szLocalFolder) : std::string();
    std::string name;
    if (!ToUtf8(szFileName, kNameBuffer, &name))
        return 0;
    FileMPLog("CFileMP::StartRecvFile %s.\n", folder.c_str());
    FileMPLog("CFileMP::StartRecvFile %s.\n", name.c_str());
    auto receiver = std::make_unique<CFileReceiver>();
    receiver->SetTempFolder(szTempFolder);
    const FileUnpackLimit limit = UnpackLimit(bUnattended != 0);
    // Limits and shared budget are set before Insert, because the transfer starts running inside
    // it.
    receiver->SetUnpackLimit(limit);
    if (bUnattended)
    {
        std::shared_ptr<FileDownloadBudget> budget;
        {
            std::lock_guard guard(m_budgetMutex);
            // A copy of the pointer, so this download keeps its budget even if SetMeeting puts
            // another in place meanwhile.
            budget = m_unattendedBudget;
        }
        // Applies to every download sharing this budget, not just the new one. What was taken
        // before still counts: with 60 taken, a new limit of 100 leaves 40.
        budget->SetLimit(limit.meetingBytes);
        receiver->SetSharedBudget(std::move(budget));
    }
    CFileReceiver* raw = receiver.get();
    return Insert(
        std::move(receiver),
        [&](uint32_t id) {
            return raw->Start(pGuid, id, dwUserID, dwCheckCode, wAppID, szAddrLink, folder.c_str(), name.c_str(),
                              bSkipExisting, pNotify);
        },
        false);
}

uint32_t CFileMP::GetSubFileCount(uint32_t dwFileID)
{
    FileMPLog("CFileMP::GetSubFileCount %d .\n", static_cast<int>(dwFileID));
    // Held during the call into the transfer and not just for the lookup. StopFile and Close need
    // the same lock to take a transfer out of the map, so it cannot be destroyed halfway through.
    // The other calls that look up an id rely on this too.
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_transfers.find(dwFileID);
    return it == m_transfers.end() ? 0 : it->second->GetSubFileCount();
}

HRESULT CFileMP::GetSubFileInfo(uint32_t dwFileID, uint32_t dwIndex, FILEMP_SUBFILE_INFO* pInfo)
{
    FileMPLog("CFileMP::GetSubFileInfo %d %d.\n", static_cast<int>(dwFileID), static_cast<int>(dwIndex));
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_transfers.find(dwFileID);
    if (it == m_transfers.end())
        return E_FAIL;
    return it->second->GetSubFileInfo(dwIndex, pInfo);
}

HRESULT CFileMP::TransferSubFile(uint32_t dwFileID, uint32_t dwIndex, uint32_t dwRange, uint8_t bLimitRange)
{
    FileMPLog("CFileMP::TransferSubFile dwFileID %d,dwFileIndex %d,dwRange %d,bLimitRange %d .\n",
              static_cast<int>(dwFileID), static_cast<int>(dwIndex), static_cast<int>(dwRange), bLimitRange);
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_transfers.find(dwFileID);
    if (it == m_transfers.end())
        return E_FAIL;
    FileMPLog("CFileMP::TransferSubFile Find Result\n");
    return it->second->TransferSubFile(dwIndex, dwRange, bLimitRange);
}

// Takes the transfer out of the map first, so later calls with this id no longer find it, then
// ends it. From another thread this returns once the transfer has been stopped; from the
// transfer's own callback it returns earlier and the reaper finishes the work. An unknown id, such
// as one already stopped, answers S_OK.
HRESULT CFileMP::StopFile(uint32_t dwFileID)
{
    FileMPLog("CFileMP::StopFile dwFileID %d.\n", static_cast<int>(dwFileID));
    std::unique_ptr<CFileTransfer> transfer;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_transfers.find(dwFileID);
        if (it == m_transfers.end())
            return S_OK;
        transfer = std::move(it->second);
        m_transfers.erase(it);
    }
    Retire(std::move(transfer));
    return S_OK;
}

HRESULT CFileMP::GetProgress(uint32_t dwFileID, uint32_t* pTotal, uint32_t* pTransferred)
{
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_transfers.find(dwFileID);
    if (it == m_transfers.end())
        return E_FAIL;
    return it->second->GetProgress(pTotal, pTransferred);
}

HRESULT CFileMP::GetFileUrl(uint32_t dwFileID, wchar_t* szUrl, uint32_t dwCapacity)
{
    FileMPLog("CFileMP::GetFileUrl dwFileID %d.\n", static_cast<int>(dwFileID));
    // The URL is copied into a local buffer under the lock, so the conversion below needs neither
    // the lock nor the transfer.
    char url[kMaxUrl] = {};
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_transfers.find(dwFileID);
        if (it == m_transfers.end())
            return E_FAIL;
        if (!szUrl)
            return E_POINTER;
        if (!it->second->GetFileUrl(url, sizeof(url)))
            return E_OUTOFMEMORY;
    }
    const std::wstring wide = WBASELIB::Utf8ToWide(url);
    // dwCapacity counts wide characters including the NUL: 10 takes a URL of up to 9. An empty
    // result from a URL that is not empty means the conversion failed, while an empty URL is
    // passed on as an empty string.
    if (wide.size() >= dwCapacity || (wide.empty() && url[0] != 0))
        return E_OUTOFMEMORY;
    std::wmemcpy(szUrl, wide.c_str(), wide.size() + 1);
    return S_OK;
}

uint32_t CFileMP::GetErrorCode(uint32_t dwFileID)
{
    FileMPLog("CFileMP::GetErrorCode dwFileID %d.\n", static_cast<int>(dwFileID));
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_transfers.find(dwFileID);
    // 0 is also the answer for an id that is not in the map, so it does not prove that the
    // transfer exists.
    return it == m_transfers.end() ? 0 : it->second->GetErrorCode();
}

// Changes the budget that unattended downloads started from now on will share. Those already
// running keep the one they were given.
HRESULT CFileMP::SetMeeting(uint32_t dwMeetingID)
{
    FileMPLog("CFileMP::SetMeeting %u.\n", dwMeetingID);
    std::shared_ptr<FileDownloadBudget> budget =
        MeetingDownloadBudget(dwMeetingID, FileUnpackLimit::kDefaultUnattendedMeetingBytes);
    // Returning here leaves the earlier budget in place.
    if (!budget)
        return E_OUTOFMEMORY;
    std::lock_guard guard(m_budgetMutex);
    m_unattendedBudget = std::move(budget);
    return S_OK;
}

HRESULT CFileMP::GiveBackUnattended(uint64_t qwBytes)
{
    FileMPLog("CFileMP::GiveBackUnattended %llu.\n", static_cast<unsigned long long>(qwBytes));
    std::lock_guard guard(m_budgetMutex);
    // Goes to the budget in place now, so bytes taken under an earlier meeting have to be given
    // back before SetMeeting switches. GiveBack stops at zero if more is returned than was taken.
    m_unattendedBudget->GiveBack(qwBytes);
    return S_OK;
}

// Ends a transfer in one of two ways, depending on the calling thread. Callers must have taken it
// out of the map and must not hold m_lock, since Stop may wait for the transfer's thread.
void CFileMP::Retire(std::unique_ptr<CFileTransfer> transfer)
{
    if (!transfer)
        return;
    if (!transfer->IsTransferThread())
    {
        transfer->Stop();
        return;
    }
    // Asked from the transfer's own event callback: its thread cannot join itself, so it only
    // leaves its loop here and is ended on the reaper thread.
    transfer->RequestStop();
    std::lock_guard<std::mutex> guard(m_reaperMutex);
    m_retired.push_back(std::move(transfer));
    // The reaper is started on first need and then kept. Once Close has set the quit flag none is
    // started, and the transfer just waits in m_retired, which Close empties after joining the
    // reaper.
    if (!m_reaper.joinable() && !m_bReaperQuit)
        m_reaper = std::thread([this] { ReaperLoop(); });
    m_reaperCv.notify_all();
}

void CFileMP::ReaperLoop()
{
    std::unique_lock<std::mutex> lock(m_reaperMutex);
    for (;;)
    {
        m_reaperCv.wait(lock, [this] { return m_bReaperQuit || !m_retired.empty(); });
        std::vector<std::unique_ptr<CFileTransfer>> batch;
        // The batch is taken under the lock and destroyed without it, so another transfer can
        // retire itself while this thread waits for the first to end.
        batch.swap(m_retired);
        // Read before unlocking. If Close sets the flag while the batch is being destroyed, this
        // copy is still false and the loop goes round once more: the wait returns at once,
        // whatever has arrived is destroyed, and then the thread leaves.
        const bool quit = m_bReaperQuit;
        lock.unlock();
        batch.clear(); // each destructor stops its transfer
        lock.lock();
        // With quit seen but new arrivals in the list, one more pass destroys them before the
        // thread ends.
        if (quit && m_retired.empty())
            return;
    }
}
