// One file's transfer, the common part of both directions: its thread, its control session to
// the file server, its channels with their sessions, the message processor, the sub-file list,
// the progress counters, the error code and the event link to the owner. Everything a transfer
// hears (protocol messages, session events, channel reports, task results) is handled on its
// own thread, one at a time; callers on other threads only post to its inbox or read its
// counters under its state lock. Owner events are raised on the transfer thread, never under a
// lock.
#pragma once

#include "filemp/FileChannel.h"
#include "filemp/FileMsgProcessor.h"
#include "filemp/FileTaskThread.h"
#include "filemp/FileTransferInbox.h"

#include "confproto/FileMPDefs.h"
#include "framework/IMemoryAllocator.h"
#include "sessionmanager/isessionmanager.h"
#include "wbase/WNotify.h"
#include "wbase/WThread.h"
#include "wbase/WTypes.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CFileTransfer : public CFileControlMsgReader,
                      public CFileDataMsgReader,
                      public WBASELIB::WThread,
                      protected IFileTaskReportSink
{
public:
    // Notify ids of the records given to sessions and channels.
    static constexpr uint32_t kSessionNotifyID = 200;
    static constexpr uint32_t kChannelNotifyID = 201;
    // Interval of progress ticks.
    static constexpr uint32_t kProgressIntervalMs = 1000;

    CFileTransfer();
    ~CFileTransfer() override;

    bool SetContext(ISessionManager* pSessionManager, IMemoryAllocator* pAllocator);
    HRESULT Start(const GUID* pGuid, uint32_t dwFileID, uint32_t dwUserID, uint32_t dwCheckCode, uint16_t wAppID,
                  const char* szAddrLink, const char* szLocalFolder, const WBASE_NOTIFY* pNotify);
    virtual void Stop() override;

    // Ends the thread's loop without waiting for it: for a stop asked on the transfer's own
    // thread, which cannot join itself. Stop still has to follow, from another thread.
    void RequestStop();
    bool IsTransferThread() const;

    bool GetFileUrl(char* buffer, uint32_t capacity);
    uint32_t GetSubFileCount();
    HRESULT GetSubFileInfo(uint32_t index, FILEMP_SUBFILE_INFO* pInfo);
    HRESULT TransferSubFile(uint32_t index, uint32_t range, uint8_t bLimitRange);
    uint32_t GetErrorCode();
    HRESULT GetProgress(uint32_t* pTotal, uint32_t* pTransferred);

    // Data messages of the channel sessions, passed on to the channel they name.
    bool OnSendOK(uint32_t dwChannelID, uint16_t wSessionID) override;
    bool OnRecvOK(uint32_t dwChannelID, uint16_t wSessionID) override;
    bool OnFileSeek(uint32_t dwChannelID, uint32_t dwOffset, uint16_t wSessionID) override;
    bool OnFileData(uint32_t dwChannelID, uint32_t dwOffset, const uint8_t* pData, uint32_t n,
                    uint16_t wSessionID) override;

protected:
    virtual bool CreateSession();
    void ProcessSessionEvent(const SESSION_EVENT2& event);
    void Notify(uint32_t dwEvent, uint16_t wParam);
    void Fail(uint32_t dwErrorCode);
    bool InitChannel(CFileChannel* pChannel, uint32_t dwChannelID, uint32_t dwTag, uint32_t dwSize,
                     const char* szPath, uint8_t bRead, uint8_t bResume);
    // Parks the channel's session (or closes it when both slots are taken), then closes and
    // deletes the channel.
    void RemoveChannel(uint32_t dwChannelID);
    CFileChannel* FindChannel(uint32_t dwChannelID);

    virtual void OnSessionCreated(uint16_t) {}
    virtual void OnSessionClosed(uint16_t) {}
    virtual void OnSessionCreateFailed(uint16_t) {}
    virtual void OnSessionReconnected(uint16_t) {}
    virtual void OnSessionReconnecting(uint16_t) {}
    virtual void OnSessionSendReady(uint16_t) {}
    virtual void OnChannelFinished(uint32_t) {}
    virtual void OnChannelError(uint32_t) {}
    virtual void OnFileTaskComplete(int32_t) {}
    virtual void OnFileTaskFailed(int32_t) {}
    virtual void SetTransferSubFile(uint32_t) {}
    // The sub-file's path below the local folder as it lies on disk.
    virtual std::string LocalName(uint32_t index) const { return m_subFiles[index].szName; }
    // Called on the transfer thread after every wait (at least every 100 ms), for work that
    // waits on the clock.
    virtual void OnTimer() {}
    // Called once the thread has ended, before the sessions are closed.
    virtual void OnStopped() {}

    void OnTaskReport(uint32_t dwReportID, bool bFailed, int32_t nIndex) override;
    bool IsStopping() const { return m_bStop.load(std::memory_order_acquire); }
    void SetStopFlag() { m_bStop.store(true, std::memory_order_release); }

    CFileMsgProcessor m_processor;
    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
    WBASE_NOTIFY m_notify{};
    std::map<uint32_t, std::unique_ptr<CFileChannel>> m_channels;
    uint8_t m_bLogined = 0;
    std::atomic<bool> m_bStop{false};
    GUID m_guid{};
    uint32_t m_dwUserID = 0;
    uint32_t m_dwFileID = 0;
    uint32_t m_dwCheckCode = 0;
    uint16_t m_wAppID = 4;
    uint16_t m_wSessionID = 0;
    uint32_t m_dwTotalSize = 0;
    uint32_t m_dwTransferred = 0;
    uint32_t m_dwErrorCode = 0;
    std::string m_strUrl;
    std::string m_strFolder; // ends with "/"
    std::string m_strAddrLink;
    uint16_t m_wCount = 0;
    uint32_t m_dwTransferIndex = UINT32_MAX; // none
    uint32_t m_dwRange = 2;
    uint8_t m_bLimitRange = 0;
    std::vector<FILEMP_SUBFILE> m_subFiles;
    uint8_t m_bKeepAlive = 1; // channel sessions outlive their channels
    uint16_t m_parked[2] = {0, 0};
    // Guards everything above that callers on other threads read; held by the transfer thread
    // while it handles one batch of its inbox.
    std::mutex m_stateLock;

    // The thread is started only through the transfer's own Start.
    using WBASELIB::WThread::Start;

private:
    uint32_t ThreadProc() override;
    void HandleBatch(const FILEMP_INBOX_BATCH& batch);
    void RunChannelReports();
    void DeliverEvents();
    bool ParkSession(uint16_t wSessionID);
    static bool SessionNotifyProc(uint32_t id, void* p1, uint64_t p2, uint32_t, void* user);
    static bool ChannelNotifyProc(uint32_t id, void* p1, uint64_t p2, uint32_t, void* user);

    CFileTransferInbox m_inbox;
    // Channel reports are raised on the transfer thread inside a channel's own call: they wait
    // here until that call has returned.
    std::deque<std::pair<uint32_t, uint32_t>> m_channelReports;
    // Owner events raised while the state lock is held, delivered once it is released.
    std::vector<std::pair<uint32_t, uint16_t>> m_events;
    uint32_t m_dwLastTick = 0;
    std::atomic<bool> m_bThreadStarted{false};
};
