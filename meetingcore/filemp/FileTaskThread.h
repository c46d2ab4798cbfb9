// Packing and unpacking of sub-files on a worker of their own, so the transfer thread keeps
// serving its sessions. Tasks run one by one, highest priority first and in arrival order
// among equals; every result goes to the owner's report sink (never dropped).
#pragma once

#include "wbase/WLock.h"
#include "wbase/WThread.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

struct FILEMP_TASK
{
    int32_t nIndex; // the sub-file index, also the task's key
    int32_t nPriority;
    std::string strInput;
    std::string strOutput;
    uint64_t qwOutputLimit = UINT64_MAX; // unpacking: the most bytes the output may take
};

// Where a task thread reports: (report id, failed, sub-file index).
class IFileTaskReportSink
{
public:
    virtual void OnTaskReport(uint32_t dwReportID, bool bFailed, int32_t nIndex) = 0;

protected:
    ~IFileTaskReportSink() = default;
};

class CFileTaskThread : public WBASELIB::WThread
{
public:
    // Report id of task results in the owner's queue.
    static constexpr uint32_t kReportID = 203;

    CFileTaskThread() = default;
    ~CFileTaskThread() override;

    bool AddTask(int32_t nIndex, const char* szInput, const char* szOutput, int32_t nPriority,
                 uint64_t qwOutputLimit = UINT64_MAX);
    bool SetTaskPriority(int32_t nIndex, int32_t nPriority);
    void RemoveTask(int32_t nIndex);
    uint32_t GetTaskCount();
    bool StartTasks(IFileTaskReportSink* pSink, uint32_t dwReportID = kReportID);
    void StopTasks();

protected:
    virtual bool ExcuteTask(const FILEMP_TASK& task) = 0;
    bool IsStopping() const { return m_bStop.load(std::memory_order_acquire); }
    const std::atomic<bool>& StopFlag() const { return m_bStop; }

private:
    uint32_t ThreadProc() override;
    void InsertLocked(FILEMP_TASK task);

    WBASELIB::WLock m_lock;
    std::list<FILEMP_TASK> m_tasks;
    std::atomic<bool> m_bStop{false};
    IFileTaskReportSink* m_pSink = nullptr;
    uint32_t m_dwReportID = kReportID;
};

// Packs a file with gzip at level 1 (the compressed copy that is sent in its place).
class CFileEncryptThread : public CFileTaskThread
{
public:
    ~CFileEncryptThread() override;
    // Succeeds when at least one byte was packed.
    static bool EncryptFile(const char* szInput, const char* szOutput, const std::atomic<bool>& stop);

protected:
    bool ExcuteTask(const FILEMP_TASK& task) override;
};

// Unpacks a received gzip file in place: the packed bytes are first copied to the staging path.
// The peer chose those bytes, so the output is bounded: an unpacking that would pass the bound
// stops before it writes past it, and fails.
class CFileDecryptThread : public CFileTaskThread
{
public:
    ~CFileDecryptThread() override;
    // Succeeds when at least one byte and at most qwLimit bytes were unpacked, from a stream
    // that ended well. A failure after the target was emptied deletes the target: a partial
    // output is never left under the file's name.
    static bool DecryptFileEx(const char* szStaging, const char* szTarget, uint64_t qwLimit);
    static bool CopyFileEx(const char* szSource, const char* szDestination);

protected:
    bool ExcuteTask(const FILEMP_TASK& task) override;
};
