/*
 * Turns a local document into an upload job and relays what the file manager reports about it to
 * the client's notify target. Initialize supplies the file manager and Create the worker with its
 * channel; Convert needs the first to start at all and the second for events to come back. Convert
 * records a job under two keys, the job id the client sees and the file id events carry, and
 * OnFileEvent translates from the second to the first. Jobs leave the list through Cancel, a
 * failure event or Destroy, which also drops the worker and the file manager.
 */
#include "multiwhiteboard/files/RemoteFileConvert.h"

#include "framework/FrameGuid.h"
#include "multiwhiteboard/session/MsgDispatcher.h"
#include "multiwhiteboard/files/WBFileUtil.h"
#include "multiwhiteboard/WBLog.h"
#include "wbase/WSysUtil.h"

#include <new>
#include <optional>

namespace multiwhiteboard {

namespace {

// The limit counts wide characters, not bytes. A valid UTF-8 path that passed Convert's byte check
// never yields more wide characters than it had bytes, so in practice the cut matters for display
// names.
std::wstring WideBounded(const std::string& text, size_t maxChars)
{
    std::wstring wide = WBASELIB::Utf8ToWide(text.c_str());
    if (wide.size() > maxChars)
        wide.resize(maxChars);
    return wide;
}

} // namespace

FRAMEWORKSDK::INonDelegatingUnknown* IRemoteFileConvertImp::CreateInstance(IUnknown* outer, IUnknown* context,
                                                                           HRESULT* hr)
{
    WBLog("IRemoteFileConvertImp::CreateInstance.");
    if (!hr)
        return nullptr;
    IRemoteFileConvertImp* object = nullptr;
    if (!context)
        *hr = E_FAIL;
    else if (!(object = new (std::nothrow) IRemoteFileConvertImp(outer, context)))
        *hr = E_OUTOFMEMORY;
    else
        *hr = S_OK;
    WBLog("IRemoteFileConvertImp::CreateInstance :%p.", static_cast<void*>(object));
    return object ? static_cast<FRAMEWORKSDK::CFrameUnknown*>(object) : nullptr;
}

IRemoteFileConvertImp::IRemoteFileConvertImp(IUnknown* outer, IUnknown* context)
    : CFrameUnknown("RemoteFileConvert", outer, context), m_context(context)
{
    JoinFrameExit();
}

void IRemoteFileConvertImp::OnFrameExit()
{
    WBLog("IRemoteFileConvertImp::OnFrameExit .");
    Destroy();
}

// The worker's channel holds a plain pointer to this object, so the worker has to be stopped
// before the members go.
IRemoteFileConvertImp::~IRemoteFileConvertImp()
{
    Destroy();
}

HRESULT IRemoteFileConvertImp::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IRemoteFileConvert)
        return GetInterface(static_cast<IRemoteFileConvert*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// A null argument succeeds and leaves any file manager set earlier in place. The reference gained
// from QueryInterface is kept until a later Initialize replaces it or Destroy releases it.
HRESULT IRemoteFileConvertImp::Initialize(IUnknown* fileManager)
{
    WBLog("IRemoteFileConvertImp::Initialize :%p.", static_cast<void*>(fileManager));
    if (!fileManager)
        return S_OK;
    IFileManager* found = nullptr;
    const HRESULT hr = fileManager->QueryInterface(IID_IFileManager, reinterpret_cast<void**>(&found));
    if (FAILED(hr))
        return hr;
    IFileManager* previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        previous = m_file_manager;
        m_file_manager = found;
    }
    // Released after the lock is dropped, since Release is a call into another component.
    if (previous)
        previous->Release();
    return S_OK;
}

HRESULT IRemoteFileConvertImp::Create(IRemoteFileConvertNotify* notify)
{
    if (!notify)
    {
        WBLog("IRemoteFileConvertImp::Create m_pMultiWBCore == NULL || szWBTempFolder == NULL .");
        return 1;
    }
    WBLog("IRemoteFileConvertImp::Create .");
    // A second Create starts a fresh worker rather than leaking the first.
    if (m_dispatcher)
        m_dispatcher->Stop();
    // Stored before the new worker exists, so its first event already finds the target. The
    // dispatcher pointer is not covered by m_lock, so Create, Convert and Destroy must not
    // overlap.
    m_notify.store(notify, std::memory_order_release);
    m_dispatcher = std::make_unique<MsgDispatcher>();
    m_dispatcher->FileManagerChannel()->SetHandler(this);
    return S_OK;
}

// May run more than once, as both the framework's exit and the destructor call it: a repeated call
// finds no worker, no jobs and no file manager. The job counter is not reset, so a later Create
// does not start again at id 1.
HRESULT IRemoteFileConvertImp::Destroy()
{
    WBLog("IRemoteFileConvertImp::Destroy .");
    // The worker goes first: no event may reach a job while the list is emptied.
    if (m_dispatcher)
    {
        m_dispatcher->Stop();
        m_dispatcher.reset();
    }
    std::vector<Job> jobs;
    IFileManager* fileManager = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Swapping empties the shared list in one step, and the stop calls then work on the
        // private copy without the lock.
        jobs.swap(m_jobs);
        fileManager = m_file_manager;
        m_file_manager = nullptr;
    }
    if (fileManager)
    {
        for (const Job& job : jobs)
            fileManager->StopFileByGuid(&job.job_guid);
        fileManager->Release();
    }
    return S_OK;
}

IFileManager* IRemoteFileConvertImp::FileManager()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_file_manager;
}

size_t IRemoteFileConvertImp::JobCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_jobs.size();
}

// Returns the job id, or 0 when nothing was recorded. A nonzero id is no proof of an upload: a
// path that is too long also gets one, and its failure arrives later as an event.
uint32_t IRemoteFileConvertImp::Convert(const GUID& parent, const char* path, uint8_t saveInServer,
                                        const char* convertFormat, int32_t dpiQuality)
{
    WBLog("IRemoteFileConvertImp::Convert .");
    IFileManager* fileManager = FileManager();
    if (!path || !convertFormat || !fileManager)
    {
        WBLog("IRemoteFileConvertImp::Convert Fail .");
        return 0;
    }
    std::string folder, name, ext;
    if (!GetFilePathInfo(path, &folder, &name, &ext))
    {
        WBLog("IRemoteFileConvertImp::Convert GetFilePathInfo Fail .");
        return 0;
    }
    uint32_t jobId = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Ids start at 1, which leaves 0 free for failure. An id is used up even if a later step
        // fails, so gaps are normal.
        jobId = m_next_job_id++;
    }
    // Filled by the worker's channel, which is how the upload's events find their way to OnMsg.
    // Without a prior Create it stays zeroed.
    WBASE_NOTIFY notify{};
    if (m_dispatcher)
        m_dispatcher->FileManagerChannel()->GetNotify(&notify);
    const size_t length = std::char_traits<char>::length(path);
    WBLog("IRemoteFileConvertImp::Convert len :%d,%d.", static_cast<int>(length), static_cast<int>(kMaxPathBytes));
    WBLog("IRemoteFileConvertImp::Convert file:%s .", path);

    Job job;
    job.parent_guid = parent;
    job.job_id = jobId;
    job.path = path;
    job.save_in_server = saveInServer;
    job.convert_format = convertFormat;
    // Kept as the caller gave it; only the value passed to the file manager is limited. 70000 is
    // stored as 70000 but sent as 65535.
    job.dpi_quality = dpiQuality;
    // Counted in bytes of the narrow path: 4095 pass, 4096 are refused.
    if (length >= kMaxPathBytes)
    {
        // Reported from the worker, like every other outcome of a job.
        job.failed = 1;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_jobs.push_back(std::move(job));
        }
        WBLog("IRemoteFileConvertImp::PostMessage %d .", static_cast<int>(jobId << 16));
        // The job is listed before this message goes out, so the worker can find it. Shifting puts
        // the job id where the state normally sits and leaves file id 0: job 3 gives 196608, which
        // OnMsg splits into file 0, state 3.
        if (m_dispatcher)
            m_dispatcher->Post(WBMSG_DISPATCH_FILEMANAGER, 0, jobId << 16, nullptr);
        return jobId;
    }
    if (FrameCreateGUID(&job.job_guid) != S_OK)
    {
        WBLog("IRemoteFileConvertImp::Convert CoCreateGuid Fail.");
        return 0;
    }
    // The file manager takes the DPI quality as 16 bits: a value that does not fit is refused
    // there as out of range, never wrapped into one that fits.
    const uint16_t dpi = (dpiQuality < 0 || dpiQuality > 0xFFFF) ? 0xFFFF : static_cast<uint16_t>(dpiQuality);
    const std::wstring widePath = WideBounded(job.path, kMaxPathBytes);
    const std::wstring display = WideBounded(name, kMaxDisplayNameChars);
    // Under the lock: the upload's first event may reach the worker before Convert returns,
    // and must find the job.
    std::lock_guard<std::mutex> guard(m_lock);
    job.file_id = fileManager->StartSendFile3(&job.job_guid, &job.parent_guid, widePath.c_str(), display.c_str(),
                                              saveInServer, job.convert_format.c_str(), dpi, &notify);
    // No job may be listed as started with file id 0, because OnFileEvent reads that id as a job
    // refused before its upload.
    if (job.file_id == 0)
        return 0;
    m_jobs.push_back(std::move(job));
    return jobId;
}

// An unknown id also returns S_OK. Once the job is erased, late events for its file match nothing
// and are only logged; the client gets no event for the cancellation itself.
HRESULT IRemoteFileConvertImp::Cancel(uint32_t jobId)
{
    WBLog("IRemoteFileConvertImp::Cancel .");
    std::optional<GUID> stop;
    IFileManager* fileManager = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        fileManager = m_file_manager;
        for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it)
            if (it->job_id == jobId)
            {
                stop = it->job_guid;
                m_jobs.erase(it);
                break;
            }
    }
    if (stop && fileManager)
        fileManager->StopFileByGuid(&*stop);
    return S_OK;
}

void IRemoteFileConvertImp::OnMsg(HandlerMsg* msg)
{
    if (!msg)
        return;
    // The low 16 bits are the file id and the high 16 the state: 0x00020007 means file 7, state 2.
    OnFileEvent(msg->wparam, msg->lparam & 0xFFFF, static_cast<uint16_t>(msg->lparam >> 16));
}

void IRemoteFileConvertImp::OnFileEvent(uint32_t event, uint32_t fileId, uint16_t state)
{
    IRemoteFileConvertNotify* notify = m_notify.load(std::memory_order_acquire);
    if (fileId == 0)
    {
        // Jobs refused before their upload; they stay until cancelled.
        std::vector<uint32_t> refused;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (const Job& job : m_jobs)
                if (job.job_id == state && job.failed)
                    refused.push_back(job.job_id);
        }
        if (notify)
            for (uint32_t jobId : refused)
                notify->OnConvertEvent(jobId, 0, 0, WB_CONVERT_EVENT_PATH_TOO_LONG);
        return;
    }
    // The job's fields are copied out because the client is called without the lock. A callback
    // may then call Cancel, which takes the same non-recursive mutex and may erase the job.
    uint32_t jobId = 0;
    GUID jobGuid{};
    uint8_t save = 0;
    IFileManager* fileManager = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        fileManager = m_file_manager;
        for (const Job& job : m_jobs)
            if (job.file_id == fileId)
            {
                jobId = job.job_id;
                jobGuid = job.job_guid;
                save = job.save_in_server;
                break;
            }
    }
    if (jobId == 0)
    {
        WBLog("Invalid Event,id = %d,Event = %d.", static_cast<int>(fileId), static_cast<int>(event));
        return;
    }
    switch (event)
    {
    case FILEMP_EVENT_FINISHED:
        // The upload is done; the conversion goes on at the server.
        WBLog("IRemoteFileConvertImp:: FILEMP_EVENT_FINISHED: %u.", jobId);
        break;
    case FILEMP_EVENT_PROGRESS:
    {
        // Both start at 0, so without a file manager the client is told 0 of 0.
        uint64_t total = 0;
        uint64_t done = 0;
        if (fileManager)
            fileManager->GetProgress(fileId, &total, &done);
        if (notify)
            notify->OnConvertEvent(jobId, static_cast<uint32_t>(total), static_cast<uint32_t>(done),
                                   WB_CONVERT_EVENT_PROGRESS);
        break;
    }
    case FILEMP_EVENT_CONVERTSTATE:
    {
        WBLog("IRemoteFileConvertImp:: FILEMP_EVENT_CONVERTSTATE:%u.", jobId);
        if (!notify)
            break;
        WBLog("FILEMP_EVENT_CONVERTSTATE state:%u.", static_cast<uint32_t>(state));
        // These two states end the job without a query: 2 is passed on as result 0, 5 as result 1.
        // Any other state asks the file manager for a full report. The job stays listed either
        // way.
        if (state == 2 || state == 5)
        {
            notify->OnConvertComplete(jobId, jobGuid, state == 2 ? 0 : 1);
            if (fileManager)
                fileManager->StopFile(fileId);
            break;
        }
        FileConvertState report{};
        if (!fileManager || fileManager->GetConvertState(fileId, &report) != S_OK)
            break;
        notify->OnConvertState(jobId, &report);
        // With saving in the server requested, the transfer is left running after success.
        if (report.nConvertStatus == FileConvertState::kStatusSuccess && save == 0)
        {
            WBLog("FILEMP_EVENT_CONVERTSTATE CONVERT_STATE_SUCCESS:%u.", jobId);
            fileManager->StopFile(fileId);
        }
        break;
    }
    case FILEMP_EVENT_FAILED:
    {
        WBLog("IRemoteFileConvertImp FILEMP_EVENT_FAILED:%u.", jobId);
        // States 2 to 4 pass through as the event kind; any other, such as 7, becomes the general
        // failure kind.
        const uint32_t kind = (state >= 2 && state <= 4) ? state : static_cast<uint32_t>(WB_CONVERT_EVENT_FAILED);
        if (notify)
            notify->OnConvertEvent(jobId, 0, 0, kind);
        if (fileManager)
            fileManager->StopFileByGuid(&jobGuid);
        std::lock_guard<std::mutex> guard(m_lock);
        // Searched again by id, since the list may have changed while the lock was free during the
        // callback.
        for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it)
            if (it->job_id == jobId)
            {
                m_jobs.erase(it);
                break;
            }
        break;
    }
    default: break;
    }
}

} // namespace multiwhiteboard
