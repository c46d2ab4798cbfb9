/*
 * Runs a file transfer as one worker loop that waits on an inbox, handles what arrived under the
 * state lock and then hands queued events to the owner with the lock released. Session callbacks
 * and task results are turned into inbox posts, while a session's actual events are pulled from
 * the session manager on the worker. Data messages go through the message processor and come back
 * to the channel they name. Channel sessions can be parked in two slots when a channel goes and be
 * reused by the next one. SetContext has to succeed before Start, and Stop has to come from a
 * thread other than the worker.
 */
#include "filemp/FileTransfer.h"

#include "filemp/FileLog.h"

#include "wbase/WClock.h"
#include "wbase/WSysUtil.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

CFileTransfer::CFileTransfer() = default;

// The derived part is already destroyed here, so the OnStopped hook reached through this call is
// the empty base one. A derived class that needs its own hook must have Stop run before its
// destructor is done.
CFileTransfer::~CFileTransfer()
{
    CFileTransfer::Stop();
}

// The object registers itself as both the control and the data reader, so decoded messages come
// back as calls on it. Without this call Start returns E_POINTER.
bool CFileTransfer::SetContext(ISessionManager* pSessionManager, IMemoryAllocator* pAllocator)
{
    if (!pSessionManager || !pAllocator)
        return false;
    m_pSessionManager = pSessionManager;
    m_pAllocator = pAllocator;
    return m_processor.Init(pSessionManager, this, this);
}

HRESULT CFileTransfer::Start(const GUID* pGuid, uint32_t dwFileID, uint32_t dwUserID, uint32_t dwCheckCode,
                             uint16_t wAppID, const char* szAddrLink, const char* szLocalFolder,
                             const WBASE_NOTIFY* pNotify)
{
    if (!szAddrLink || !szLocalFolder || !m_pSessionManager || !pGuid)
        return E_POINTER;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_guid = *pGuid;
        m_dwFileID = dwFileID;
        m_dwUserID = dwUserID;
        m_dwCheckCode = dwCheckCode;
        m_wAppID = wAppID;
        m_strAddrLink = szAddrLink;
        // A null record keeps the one already held. In a fresh object that one has no callback, so
        // DeliverEvents takes the queued events out and drops them.
        if (pNotify)
            m_notify = *pNotify;
        FileMPLog("CFileTransfer::Start %s.\n", szLocalFolder);
        m_strFolder = szLocalFolder;
        if (m_strFolder.empty() || m_strFolder.back() != '/')
            m_strFolder += '/';
        char text[64] = {};
        WBASELIB::GUIDToString(&m_guid, text, sizeof(text));
        m_strUrl = text;
    }
    // Both flags are set before the thread exists. A stop flag left over from an earlier Stop
    // would end the new loop before its first wait, and the started flag lets TransferSubFile post
    // requests from now on.
    m_bStop.store(false, std::memory_order_release);
    m_bThreadStarted.store(true, std::memory_order_release);
    return WThread::Start() ? S_OK : E_FAIL;
}

void CFileTransfer::Stop()
{
    FileMPLog("CFileTransfer::Stop 0x:%p.\n", static_cast<void*>(this));
    // The flag goes up before the wake, so a worker woken from its wait finds it set and leaves
    // the loop instead of waiting again.
    m_bStop.store(true, std::memory_order_release);
    m_inbox.Wake();
    WThread::Stop();
    FileMPLog("CFileTransfer::Stop1 0x:%p.\n", static_cast<void*>(this));
    // The lock is taken after the thread has ended. Holding it across the join would deadlock,
    // because the worker needs the same lock to finish its round.
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_bLogined = 0;
    // Runs on each call of Stop, a repeated one included, so an override must cope with having
    // nothing left to do.
    OnStopped();
    for (auto& [id, channel] : m_channels)
    {
        // The session id is read before the channel is detached, because it is still needed for
        // parking or closing. Sessions parked here are closed by the slot loop further down, which
        // therefore has to come after this one.
        const uint16_t session = channel->GetSessionID();
        if (session != 0 && channel->IsKeepAlive() && !ParkSession(session))
            m_pSessionManager->CloseSession(session);
        channel->DetachSession();
        channel->Close();
    }
    m_channels.clear();
    m_channelReports.clear();
    if (m_wSessionID != 0 && m_pSessionManager)
    {
        // The goodbye is written while the control session is still open; after CloseSession there
        // would be nothing to send it on.
        m_processor.WriteBye(m_wSessionID);
        m_pSessionManager->CloseSession(m_wSessionID);
        m_wSessionID = 0;
    }
    for (uint16_t& slot : m_parked)
    {
        if (slot != 0 && m_pSessionManager)
            m_pSessionManager->CloseSession(slot);
        slot = 0;
    }
    // Cleared after the sessions are closed, so notices they posted up to then do not reach a
    // later run. Owner events still queued are discarded, not delivered.
    m_inbox.Clear();
    m_events.clear();
    FileMPLog("CFileTransfer::Stop2 0x:%p.\n", static_cast<void*>(this));
}

void CFileTransfer::RequestStop()
{
    SetStopFlag();
    m_inbox.Wake();
}

bool CFileTransfer::IsTransferThread() const
{
    // The started flag is tested first, so the thread handle is not looked at before a Start.
    return m_bThreadStarted.load(std::memory_order_acquire) && IsRunning() &&
           pthread_equal(GetThreadHandle(), pthread_self()) != 0;
}

bool CFileTransfer::GetFileUrl(char* buffer, uint32_t capacity)
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    // The terminator needs a byte too: a text of 10 characters is refused at capacity 10 and fits
    // at 11. On refusal the buffer is left untouched.
    if (!buffer || m_strUrl.size() >= capacity)
        return false;
    std::memcpy(buffer, m_strUrl.c_str(), m_strUrl.size() + 1);
    return true;
}

uint32_t CFileTransfer::GetSubFileCount()
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_wCount;
}

HRESULT CFileTransfer::GetSubFileInfo(uint32_t index, FILEMP_SUBFILE_INFO* pInfo)
{
    if (!pInfo)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_stateLock);
    // Must come before LocalName, whose base version indexes the list without a check of its own.
    if (index >= m_subFiles.size())
    {
        FileMPLog("CFileTransfer::GetSubFileInfo :%u,%zu.\n", index, m_subFiles.size());
        return E_INVALIDARG;
    }
    const std::wstring path = WBASELIB::Utf8ToWide((m_strFolder + LocalName(index)).c_str());
    const size_t capacity = sizeof(pInfo->szFullPath) / sizeof(pInfo->szFullPath[0]);
    // Capacity counts wide characters, not bytes, and one of them is kept for the terminator. A
    // path that is too long fails before a field of the record is written.
    if (path.size() >= capacity)
        return E_OUTOFMEMORY;
    std::wmemcpy(pInfo->szFullPath, path.c_str(), path.size() + 1);
    const FILEMP_SUBFILE& sub = m_subFiles[index];
    pInfo->dwSize = sub.dwSize;
    pInfo->dwTransferred = sub.dwTransferred;
    pInfo->bMainName = sub.bMainName;
    return S_OK;
}

HRESULT CFileTransfer::TransferSubFile(uint32_t index, uint32_t range, uint8_t bLimitRange)
{
    // Before the first Start the request is dropped, yet the caller still gets S_OK. Success
    // therefore means accepted, not that a transfer has begun.
    if (!m_bThreadStarted.load(std::memory_order_acquire))
        return S_OK;
    // Only the newest request matters: a later one replaces one not yet taken.
    m_inbox.PostRequest(FILEMP_SUBFILE_REQUEST{index, range, bLimitRange});
    return S_OK;
}

uint32_t CFileTransfer::GetErrorCode()
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_dwErrorCode;
}

HRESULT CFileTransfer::GetProgress(uint32_t* pTotal, uint32_t* pTransferred)
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (pTotal)
        *pTotal = m_dwTotalSize;
    if (pTransferred)
    {
        // Finished bytes plus the offsets of the open channels are summed in 64 bits and then
        // capped. With 4000000000 done and a channel at 500000000 the caller reads 4294967295,
        // where a 32-bit sum would wrap to 205032704.
        uint64_t done = m_dwTransferred;
        for (const auto& [id, channel] : m_channels)
            done += channel->GetOffset();
        *pTransferred = static_cast<uint32_t>(std::min<uint64_t>(done, UINT32_MAX));
    }
    return S_OK;
}

bool CFileTransfer::CreateSession()
{
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = &CFileTransfer::SessionNotifyProc;
    notify.nMsgID = kSessionNotifyID;
    notify.pUserData = this;
    m_wSessionID = m_pSessionManager->CreateSession(m_strAddrLink.c_str(), 0, m_wAppID, &notify);
    if (m_wSessionID == 0)
    {
        // The code is set directly and not through Fail, because ThreadProc raises the failed
        // event itself when this returns false. Fail would queue a second one.
        m_dwErrorCode = FILEMP_ERROR_INTERNAL;
        return false;
    }
    m_pSessionManager->SetSessionUserData(m_wSessionID, m_dwFileID, m_dwUserID);
    return true;
}

uint32_t CFileTransfer::ThreadProc()
{
    FileMPLog("CFileTransfer::ThreadProcEx:%p begin.\n", static_cast<void*>(this));
    bool created = false;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        created = CreateSession();
        if (!created)
        {
            FileMPLog("CFileTransfer::ThreadProcEx:%p CreateSession Fail.\n", static_cast<void*>(this));
            Notify(FILEMP_EVENT_FAILED, 0);
        }
        RunChannelReports();
    }
    // Comes before the early return, since otherwise the failed event of a session that could not
    // be created would stay in the queue.
    DeliverEvents();
    if (!created)
        return static_cast<uint32_t>(-1);
    m_dwLastTick = WBASELIB::GetMilliseconds();
    while (!IsStopping())
    {
        // The wait is done without the state lock, so other threads can read the counters while
        // the worker is idle. The 100 ms limit keeps OnTimer and the progress check running when
        // nothing arrives.
        const FILEMP_INBOX_BATCH batch = m_inbox.Wait(std::chrono::milliseconds(100));
        {
            std::lock_guard<std::mutex> guard(m_stateLock);
            HandleBatch(batch);
            if (!IsStopping())
            {
                OnTimer();
                RunChannelReports();
            }
            // Progress only once the server's login reply gave the file its address: a tick
            // before it would reach the owner ahead of the address it files progress under.
            const uint32_t now = WBASELIB::GetMilliseconds();
            // The unsigned difference stays right when the millisecond counter wraps: from
            // 4294967000 to 800 it gives 1096, so a tick is due. A recorded error ends the ticks.
            if (m_bLogined && now - m_dwLastTick >= kProgressIntervalMs && m_dwErrorCode == 0 &&
                m_dwTotalSize != 0 && !m_subFiles.empty())
            {
                Notify(FILEMP_EVENT_PROGRESS, 0);
                m_dwLastTick = now;
            }
        }
        // Outside the guard's scope, because DeliverEvents takes the same non-recursive mutex.
        DeliverEvents();
    }
    FileMPLog("CFileTransfer::ThreadProcEx:%p end.\n", static_cast<void*>(this));
    return 0;
}

void CFileTransfer::HandleBatch(const FILEMP_INBOX_BATCH& batch)
{
    // A caller's sub-file request goes first: it was made before any session event of this
    // batch could have been handled, so it steers the requests those events lead to.
    if (batch.request && !IsStopping())
    {
        m_dwRange = batch.request->dwRange;
        m_bLimitRange = batch.request->bLimitRange;
        SetTransferSubFile(batch.request->dwIndex);
        RunChannelReports();
    }
    for (const FILEMP_TASK_REPORT& report : batch.tasks)
    {
        // Tested again before each result, since an earlier handler may have asked for a stop.
        if (IsStopping())
            return;
        if (report.bFailed)
            OnFileTaskFailed(report.nIndex);
        else
            OnFileTaskComplete(report.nIndex);
        RunChannelReports();
    }
    for (uint16_t session : batch.sessions)
    {
        // A posted session id says only that events may be waiting, so the session's queue is
        // drained until it is empty. A second post for the same session then simply finds nothing.
        while (!IsStopping())
        {
            SESSION_EVENT2* event = m_pSessionManager->GetSessionEvent(session);
            if (!event)
                break;
            ProcessSessionEvent(*event);
            // The event goes back to the session manager right after handling, so a handler that
            // needs its data later must copy it.
            m_pSessionManager->FreeSessionEvent(session, event);
            RunChannelReports();
        }
    }
}

void CFileTransfer::RunChannelReports()
{
    while (!m_channelReports.empty())
    {
        // The pair is copied out and removed before the handler runs, because the handler may
        // remove channels or cause new reports. Reports added meanwhile are picked up by the same
        // loop.
        const auto [report, channel] = m_channelReports.front();
        m_channelReports.pop_front();
        if (report == FILECHANNEL_REPORT_FINISHED)
            OnChannelFinished(channel);
        else
            OnChannelError(channel);
    }
}

void CFileTransfer::DeliverEvents()
{
    std::vector<std::pair<uint32_t, uint16_t>> events;
    WBASE_NOTIFY notify{};
    uint32_t fileID = 0;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        // Swapping empties the queue under the lock and leaves the callbacks to run without it.
        // The owner can then call GetProgress or GetErrorCode from its callback without blocking
        // on itself.
        events.swap(m_events);
        notify = m_notify;
        fileID = m_dwFileID;
    }
    if (notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK || !notify.pfnNotify)
        return;
    for (const auto& [event, param] : events)
    {
        // The low 16 bits carry the file id cut to 16 bits, and the event's parameter sits above
        // them. File id 0x12345 with parameter 3 gives 0x32345.
        const uint64_t lParam = (static_cast<uint64_t>(param) << 16) | (fileID & 0xFFFF);
        notify.pfnNotify(notify.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(event)), lParam, 0,
                         notify.pUserData);
    }
}

// Only queues the event, so the caller must hold the state lock; the owner hears of it at the next
// DeliverEvents.
void CFileTransfer::Notify(uint32_t dwEvent, uint16_t wParam)
{
    FileMPLog("CFileTransfer::Notify nEvent:%u,wHiwordParam:%u,m_dwFileID:%d,lParam:%u.\n", dwEvent, wParam,
              static_cast<int>(m_dwFileID), (static_cast<uint32_t>(wParam) << 16) | (m_dwFileID & 0xFFFF));
    m_events.emplace_back(dwEvent, wParam);
}

void CFileTransfer::Fail(uint32_t dwErrorCode)
{
    // A transfer fails once: the first cause is the one its owner reads.
    if (m_dwErrorCode != 0)
        return;
    m_dwErrorCode = dwErrorCode;
    Notify(FILEMP_EVENT_FAILED, 0);
}

void CFileTransfer::ProcessSessionEvent(const SESSION_EVENT2& event)
{
    const uint16_t session = event.wSessionID;
    if (event.dwEvent == SESSION_EVENT_DATA)
    {
        m_processor.ProcessMsg(event.pUserData1, event.pUserData2, event.pData, event.dwDataLen, session);
        return;
    }
    bool taken = false;
    if (session == m_wSessionID && session != 0)
    {
        taken = true;
        switch (event.dwEvent)
        {
        case SESSION_EVENT_CREATED: OnSessionCreated(session); break;
        case SESSION_EVENT_CREATE_FAILED: OnSessionCreateFailed(session); break;
        case SESSION_EVENT_CLOSED: OnSessionClosed(session); break;
        case SESSION_EVENT_RECONNECTING: OnSessionReconnecting(session); break;
        case SESSION_EVENT_RECONNECTED: OnSessionReconnected(session); break;
        case SESSION_EVENT_SEND_READY: OnSessionSendReady(session); break;
        default: taken = false; break;
        }
        return;
    }
    // Channels are offered the event in id order; a channel may report (and be removed) only
    // after this loop, through the channel reports.
    for (auto& [id, channel] : m_channels)
    {
        // Zero means a channel without a session, so an event carrying zero must not match one.
        if (channel->GetSessionID() != session || session == 0)
            continue;
        taken = true;
        switch (event.dwEvent)
        {
        case SESSION_EVENT_CREATED: channel->OnSessionCreated(session); break;
        case SESSION_EVENT_CREATE_FAILED: channel->OnSessionCreateFailed(session); break;
        case SESSION_EVENT_CLOSED: channel->OnSessionClosed(session); break;
        case SESSION_EVENT_RECONNECTING: channel->OnSessionReconnecting(session); break;
        case SESSION_EVENT_RECONNECTED: channel->OnSessionReconnected(session); break;
        case SESSION_EVENT_SEND_READY: channel->OnSessionSendReady(session); break;
        default: taken = false; break;
        }
    }
    // The range test relies on the numeric order of the event constants. Events outside it are
    // ignored and cannot cause the session to be closed below.
    if (taken || event.dwEvent < SESSION_EVENT_CREATED || event.dwEvent > SESSION_EVENT_SEND_READY)
        return;
    for (uint16_t& slot : m_parked)
    {
        if (slot != session)
            continue;
        // A parked session that failed or closed must leave its slot, or InitChannel would hand a
        // dead session to the next channel. Other events leave it parked.
        if (event.dwEvent == SESSION_EVENT_CREATE_FAILED || event.dwEvent == SESSION_EVENT_CLOSED)
        {
            m_pSessionManager->CloseSession(session);
            slot = 0;
        }
        return;
    }
    // Reached when the session belongs to neither the control link, a channel nor a slot, so
    // nobody else would close it.
    m_pSessionManager->CloseSession(session);
}

// False means both slots are taken and the session still belongs to the caller, who has to close
// it.
bool CFileTransfer::ParkSession(uint16_t wSessionID)
{
    for (uint16_t& slot : m_parked)
        if (slot == 0)
        {
            slot = wSessionID;
            return true;
        }
    return false;
}

// On success the channel map takes ownership of pChannel. On false it has been neither stored nor
// deleted, so it remains the caller's. A channel id already in use is refused.
bool CFileTransfer::InitChannel(CFileChannel* pChannel, uint32_t dwChannelID, uint32_t dwTag, uint32_t dwSize,
                                const char* szPath, uint8_t bRead, uint8_t bResume)
{
    if (!pChannel || !szPath || FindChannel(dwChannelID))
    {
        FileMPLog("CFileTransfer::InitChannel Fail!\n");
        return false;
    }
    uint16_t session = 0;
    bool reused = false;
    for (uint16_t& slot : m_parked)
        if (slot != 0)
        {
            session = slot;
            // The slot is emptied as the session is taken, so it has one holder at a time and Stop
            // cannot close it twice.
            slot = 0;
            reused = true;
            break;
        }
    WBASE_NOTIFY sessionNotify{};
    sessionNotify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    sessionNotify.pfnNotify = &CFileTransfer::SessionNotifyProc;
    sessionNotify.nMsgID = kSessionNotifyID;
    sessionNotify.pUserData = this;
    if (!reused)
    {
        FileMPLog("CFileTransfer::InitChannel CreateSession success!\n");
        session = m_pSessionManager->CreateSession(m_strAddrLink.c_str(), 0, m_wAppID, &sessionNotify);
        if (session == 0)
        {
            FileMPLog("CFileTransfer::InitChannel create faild!\n");
            return false;
        }
        m_pSessionManager->SetSessionUserData(session, dwChannelID, 0);
    }
    WBASE_NOTIFY channelNotify = sessionNotify;
    channelNotify.pfnNotify = &CFileTransfer::ChannelNotifyProc;
    channelNotify.nMsgID = kChannelNotifyID;
    if (!pChannel->SetContext(m_pAllocator, m_pSessionManager, &m_processor) ||
        !pChannel->Open(dwChannelID, dwTag, dwSize, szPath, bRead, bResume, m_bKeepAlive, session, &channelNotify))
    {
        FileMPLog("pChannel->Open faild!\n");
        pChannel->DetachSession();
        pChannel->Close();
        if (!m_bKeepAlive || !ParkSession(session))
            m_pSessionManager->CloseSession(session);
        return false;
    }
    if (reused)
    {
        // A parked session is up already: the channel starts at once. Its failure report (if
        // any) waits in the channel reports and finds the channel in the map.
        m_pSessionManager->SetSessionUserData(session, dwChannelID, 0);
        m_channels.emplace(dwChannelID, std::unique_ptr<CFileChannel>(pChannel));
        pChannel->OnSessionCreated(session);
        return true;
    }
    // A new session is not up yet. Its created event passes through the inbox, which this thread
    // reads only after the current batch, so the channel is in the map by the time the event is
    // matched.
    m_channels.emplace(dwChannelID, std::unique_ptr<CFileChannel>(pChannel));
    return true;
}

CFileChannel* CFileTransfer::FindChannel(uint32_t dwChannelID)
{
    auto it = m_channels.find(dwChannelID);
    return it == m_channels.end() ? nullptr : it->second.get();
}

// Erases from the channel map, so it must not run while that map is being walked; the deferred
// channel reports ensure this for the event loop. An unknown id does nothing.
void CFileTransfer::RemoveChannel(uint32_t dwChannelID)
{
    auto it = m_channels.find(dwChannelID);
    if (it == m_channels.end())
        return;
    CFileChannel* channel = it->second.get();
    const uint16_t session = channel->GetSessionID();
    if (channel->IsKeepAlive() && session != 0 && !ParkSession(session))
        m_pSessionManager->CloseSession(session);
    channel->DetachSession();
    channel->Close();
    m_channels.erase(it);
}

// A message naming a channel that is already gone returns false, as in the three handlers below.
bool CFileTransfer::OnSendOK(uint32_t dwChannelID, uint16_t wSessionID)
{
    CFileChannel* channel = FindChannel(dwChannelID);
    return channel && channel->OnSendOK(wSessionID);
}

bool CFileTransfer::OnRecvOK(uint32_t dwChannelID, uint16_t wSessionID)
{
    CFileChannel* channel = FindChannel(dwChannelID);
    return channel && channel->OnRecvOK(wSessionID);
}

bool CFileTransfer::OnFileSeek(uint32_t dwChannelID, uint32_t dwOffset, uint16_t wSessionID)
{
    CFileChannel* channel = FindChannel(dwChannelID);
    return channel && channel->OnFileSeek(dwOffset, wSessionID);
}

bool CFileTransfer::OnFileData(uint32_t dwChannelID, uint32_t dwOffset, const uint8_t* pData, uint32_t n,
                               uint16_t wSessionID)
{
    CFileChannel* channel = FindChannel(dwChannelID);
    return channel && channel->OnFileData(dwOffset, pData, n, wSessionID);
}

// Touches nothing but the inbox, so a task worker can report without waiting for the state lock.
void CFileTransfer::OnTaskReport(uint32_t, bool bFailed, int32_t nIndex)
{
    m_inbox.PostTask(bFailed, nIndex);
}

// The session id travels in the low 16 bits of p2. The event itself is not read here, only noted
// for the worker to fetch.
bool CFileTransfer::SessionNotifyProc(uint32_t, void*, uint64_t p2, uint32_t, void* user)
{
    static_cast<CFileTransfer*>(user)->m_inbox.PostSession(static_cast<uint16_t>(p2));
    return true;
}

bool CFileTransfer::ChannelNotifyProc(uint32_t, void* p1, uint64_t p2, uint32_t, void* user)
{
    // Raised on the transfer thread from inside the channel: handled once that call returns.
    static_cast<CFileTransfer*>(user)->m_channelReports.emplace_back(
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p1)), static_cast<uint32_t>(p2));
    return true;
}
