/*
 * Runs a queue of file jobs, highest priority first, on a worker thread, and holds the two kinds
 * of job: packing a file with gzip and unpacking one again. Despite the class names no key is
 * involved. Owners add, reorder and remove tasks under m_lock; ThreadProc copies the front task,
 * runs ExcuteTask of the derived class without the lock, then removes the task by its index and
 * reports to the sink. The sink is set before the thread starts, and a derived class must stop the
 * thread in its own destructor.
 */
#include "filemp/FileTaskThread.h"

#include "filemp/FileLog.h"
#include "filemp/FileTargets.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {
constexpr size_t kBlock = 32768;

// The result of fclose is dropped, so DecryptFileEx flushes its output itself to learn whether the
// data got out.
struct FileCloser
{
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;
} // namespace

CFileTaskThread::~CFileTaskThread()
{
    StopTasks();
}

// Keeps the list sorted from high to low and puts a newcomer behind its equals: a 99 added to 100,
// 99, -1 lands just before the -1. The caller must hold m_lock.
void CFileTaskThread::InsertLocked(FILEMP_TASK task)
{
    auto it = m_tasks.begin();
    while (it != m_tasks.end() && it->nPriority >= task.nPriority)
        ++it;
    m_tasks.insert(it, std::move(task));
}

// The index is the key of a task: adding one that is already queued replaces it, along with its
// priority. Null paths are stored as empty strings.
bool CFileTaskThread::AddTask(int32_t nIndex, const char* szInput, const char* szOutput, int32_t nPriority,
                              uint64_t qwOutputLimit)
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_tasks.remove_if([&](const FILEMP_TASK& t) { return t.nIndex == nIndex; });
    FileMPLog("CFileTaskThread::AddTask:input:%s, output:%s.\n", szInput ? szInput : "", szOutput ? szOutput : "");
    InsertLocked(FILEMP_TASK{nIndex, nPriority, szInput ? szInput : "", szOutput ? szOutput : "", qwOutputLimit});
    return true;
}

bool CFileTaskThread::SetTaskPriority(int32_t nIndex, int32_t nPriority)
{
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it)
    {
        if (it->nIndex != nIndex)
            continue;
        // An unchanged priority keeps the task's place; going through InsertLocked would send it
        // behind its equals.
        if (it->nPriority != nPriority)
        {
            FILEMP_TASK task = std::move(*it);
            m_tasks.erase(it);
            task.nPriority = nPriority;
            InsertLocked(std::move(task));
        }
        // Leaving here also matters for the iterator, which the erase above has made invalid.
        // False at the end means that no task has this index.
        return true;
    }
    return false;
}

void CFileTaskThread::RemoveTask(int32_t nIndex)
{
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it)
        if (it->nIndex == nIndex)
        {
            m_tasks.erase(it);
            return;
        }
}

// Includes the task being run, since ThreadProc takes it off the list only after it has ended.
uint32_t CFileTaskThread::GetTaskCount()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return static_cast<uint32_t>(m_tasks.size());
}

// The sink, the report id and the cleared flag must be in place before Start, because the thread
// reads them without the lock.
bool CFileTaskThread::StartTasks(IFileTaskReportSink* pSink, uint32_t dwReportID)
{
    m_pSink = pSink;
    m_dwReportID = dwReportID;
    m_bStop.store(false, std::memory_order_release);
    return Start();
}

// The flag goes up first so that a running EncryptFile can break off. The lock is taken only after
// Stop, because the thread needs it too and could not get to its end while it was held here.
void CFileTaskThread::StopTasks()
{
    m_bStop.store(true, std::memory_order_release);
    Stop();
    WBASELIB::WAutoLock guard(&m_lock);
    m_tasks.clear();
}

uint32_t CFileTaskThread::ThreadProc()
{
    FileMPLog("CFileTaskThread::ThreadProcEx begin.\n");
    while (!IsStopping() && !IsQuitting())
    {
        // The running task is a copy: the owner may re-prioritise or replace tasks meanwhile.
        std::optional<FILEMP_TASK> next;
        {
            WBASELIB::WAutoLock guard(&m_lock);
            if (!m_tasks.empty())
                next = m_tasks.front();
        }
        // An empty queue does not end the thread: it looks again after 20 ms, until a stop or a
        // Sleep that returns 0.
        if (!next)
        {
            if (Sleep(20) == 0)
                break;
            continue;
        }
        const FILEMP_TASK& task = *next;
        FileMPLog("CFileTaskThread::ThreadProcEx task %d %s %s.\n", task.nIndex, task.strInput.c_str(),
                  task.strOutput.c_str());
        const bool ok = ExcuteTask(task);
        FileMPLog("CFileTaskThread::ThreadProcEx result %d %d.\n", ok ? 1 : 0, task.nIndex);
        // A task cut off by a stop is not reported, whatever its result; StopTasks clears it from
        // the list.
        if (IsStopping())
            break;
        // Removed before the report, so a sink that reacts by looking at the queue no longer finds
        // this task.
        RemoveTask(task.nIndex);
        if (m_pSink)
            m_pSink->OnTaskReport(m_dwReportID, !ok, task.nIndex);
    }
    FileMPLog("CFileTaskThread::ThreadProcEx end.\n");
    return 0;
}

CFileEncryptThread::~CFileEncryptThread()
{
    // The thread calls ExcuteTask of this class: it must end before this part is gone.
    StopTasks();
}

bool CFileEncryptThread::ExcuteTask(const FILEMP_TASK& task)
{
    return EncryptFile(task.strInput.c_str(), task.strOutput.c_str(), StopFlag());
}

// Writes a gzip copy of the input. An empty input returns false, as at least one byte must have
// been copied. A stop leaves a partial copy and may still return true; ThreadProc checks for the
// stop before it uses the result.
bool CFileEncryptThread::EncryptFile(const char* szInput, const char* szOutput, const std::atomic<bool>& stop)
{
    if (!szInput || !szOutput)
        return false;
    FileMPLog("CFileEncryptThread::EncryptFile1 :%s.\n", szInput);
    FileMPLog("CFileEncryptThread::EncryptFile2 :%s.\n", szOutput);
    FilePtr in(std::fopen(szInput, "r"));
    if (!in)
    {
        FileMPLog("CFileEncryptThread::EncryptFile fopen %s.\n", szInput);
        return false;
    }
    // The copy goes to the staging folder: opened like every file a transfer writes.
    const int outFd = OpenTargetFd(szOutput, TargetOpen::Replace);
    gzFile out = outFd >= 0 ? gzdopen(outFd, "wb") : nullptr;
    if (!out)
    {
        // Once gzdopen succeeds, gzclose closes the descriptor; if it fails, the descriptor is
        // still ours to close.
        if (outFd >= 0)
            close(outFd);
        FileMPLog("CFileEncryptThread::EncryptFile gzopen %s.\n", szOutput);
        return false;
    }
    // Level 1 favours speed over size.
    gzsetparams(out, 1, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> block(kBlock);
    uint64_t total = 0;
    bool writeFailed = false;
    while (!stop.load(std::memory_order_acquire))
    {
        const size_t n = std::fread(block.data(), 1, kBlock, in.get());
        if (n == 0)
            break;
        const int written = gzwrite(out, block.data(), static_cast<unsigned>(n));
        // A short or failed write would leave a copy that unpacks to less than the input.
        if (written <= 0 || static_cast<size_t>(written) != n)
        {
            writeFailed = true;
            break;
        }
        total += static_cast<uint64_t>(written);
        // A short block means the end of the input or a read error; ferror below tells the two
        // apart.
        if (n < kBlock)
            break;
    }
    const bool readFailed = std::ferror(in.get()) != 0;
    in.reset();
    // gzclose writes out the last compressed data and the trailer, so its result decides whether
    // the copy is complete.
    const bool closed = gzclose(out) == Z_OK;
    FileMPLog("CFileEncryptThread::EncryptFile end 1 %d %llu.\n", 1, static_cast<unsigned long long>(total));
    return total > 0 && !writeFailed && !readFailed && closed;
}

CFileDecryptThread::~CFileDecryptThread()
{
    StopTasks();
}

// The input of an unpacking task is its staging path and the output its target; the target holds
// the packed data when the task begins. No stop flag is passed, so a started task runs to its end.
bool CFileDecryptThread::ExcuteTask(const FILEMP_TASK& task)
{
    return DecryptFileEx(task.strInput.c_str(), task.strOutput.c_str(), task.qwOutputLimit);
}

bool CFileDecryptThread::CopyFileEx(const char* szSource, const char* szDestination)
{
    FileMPLog("CFileDecryptThread::CopyFileEx1 :%s.\n", szSource);
    FileMPLog("CFileDecryptThread::CopyFileEx2 :%s.\n", szDestination);
    FilePtr in(OpenTargetFile(szSource, TargetOpen::Read));
    if (!in)
    {
        FileMPLog("fopen sInputPath faild\n");
        return false;
    }
    FilePtr out(OpenTargetFile(szDestination, TargetOpen::Replace));
    if (!out)
    {
        FileMPLog("fopen(sOutPutFile faild\n");
        return false;
    }
    char block[1024];
    for (;;)
    {
        const size_t n = std::fread(block, 1, sizeof(block), in.get());
        // A read of 0 is either the end or an error. An empty source gives an empty copy and true.
        if (n == 0)
            return std::ferror(in.get()) == 0;
        if (std::fwrite(block, 1, n, out.get()) != n)
            return false;
    }
}

// Unpacks a file in place: the packed target is copied to the staging path, emptied, then filled
// again from that copy. The staging copy is left behind. Once unpacking has begun, a failure
// removes the target, so no partial file stays under its name.
bool CFileDecryptThread::DecryptFileEx(const char* szStaging, const char* szTarget, uint64_t qwLimit)
{
    if (!szStaging || !szTarget)
    {
        FileMPLog("CFileDecryptThread::DecryptFileEx\n");
        return false;
    }
    if (!CopyFileEx(szTarget, szStaging))
    {
        FileMPLog("CFileDecryptThread::DecryptFileEx CopyFileEx faild\n");
        return false;
    }
    // Empties the target, so it has to wait until the copy has been made.
    FilePtr out(OpenTargetFile(szTarget, TargetOpen::Replace));
    if (!out)
    {
        FileMPLog("CFileDecryptThread::DecryptFileEx fopen faild:%s\n", szTarget);
        return false;
    }
    const int inFd = OpenTargetFd(szStaging, TargetOpen::Read);
    gzFile in = inFd >= 0 ? gzdopen(inFd, "rb") : nullptr;
    if (!in)
    {
        if (inFd >= 0)
            close(inFd);
        FileMPLog("CFileDecryptThread::DecryptFileEx gzopen faild:%s\n", szStaging);
        out.reset();
        unlink(szTarget);
        return false;
    }
    std::vector<uint8_t> block(kBlock);
    // Stays at or below qwLimit, so qwLimit - total cannot wrap. With a limit of 100000, three
    // full blocks make 98304 and leave 1696, and a fourth full block is refused.
    uint64_t total = 0;
    int last = 0;
    bool shortWrite = false;
    bool pastLimit = false;
    for (;;)
    {
        last = gzread(in, block.data(), static_cast<unsigned>(kBlock));
        if (last <= 0)
            break;
        // Checked before the block is written: no byte past the bound reaches the disk.
        if (static_cast<uint64_t>(last) > qwLimit - total)
        {
            pastLimit = true;
            break;
        }
        if (std::fwrite(block.data(), 1, static_cast<size_t>(last), out.get()) != static_cast<size_t>(last))
        {
            shortWrite = true;
            break;
        }
        total += static_cast<uint64_t>(last);
    }
    // zlib reports a stream cut short as an error state after a read of 0, not as -1: an
    // unpacked file that is shorter than what was packed must not count as done.
    int state = Z_OK;
    // Has to be asked before gzclose, which frees the state it reads.
    gzerror(in, &state);
    const bool flushed = std::fflush(out.get()) == 0;
    out.reset();
    gzclose(in);
    // Output of 0 bytes counts as a failure too, matching EncryptFile, which does not succeed on
    // an empty input.
    const bool ok = !pastLimit && last >= 0 && state == Z_OK && !shortWrite && flushed && total > 0;
    if (pastLimit)
        FileMPLog("CFileDecryptThread::DecryptFileEx output past its bound of %llu bytes:%s\n",
                  static_cast<unsigned long long>(qwLimit), szTarget);
    if (!ok)
        unlink(szTarget);
    return ok;
}
