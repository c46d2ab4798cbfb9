// The one way into a transfer thread from other threads. Unlike a bounded queue it never loses
// a report: session notices coalesce per session (one pending drain takes every queued event of
// it), only the newest sub-file request is kept, and task results (at most one per sub-file)
// are all kept. What it can be made to hold is bounded by the number of sessions and sub-files.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

struct FILEMP_TASK_REPORT
{
    bool bFailed;
    int32_t nIndex;
};

struct FILEMP_SUBFILE_REQUEST
{
    uint32_t dwIndex;
    uint32_t dwRange;
    uint8_t bLimitRange;
};

// Everything taken in one wait, in arrival order per kind.
struct FILEMP_INBOX_BATCH
{
    std::vector<uint16_t> sessions;
    std::vector<FILEMP_TASK_REPORT> tasks;
    std::optional<FILEMP_SUBFILE_REQUEST> request;
    bool Empty() const { return sessions.empty() && tasks.empty() && !request; }
};

class CFileTransferInbox
{
public:
    CFileTransferInbox();

    void PostSession(uint16_t wSessionID);
    void PostTask(bool bFailed, int32_t nIndex);
    void PostRequest(const FILEMP_SUBFILE_REQUEST& request);
    // Ends a wait at once (stopping).
    void Wake();
    // Takes everything pending, waiting up to the time-out for the first report.
    FILEMP_INBOX_BATCH Wait(std::chrono::milliseconds timeout);
    // Forgets everything pending.
    void Clear();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<bool> m_sessionPending; // by session id
    std::vector<uint16_t> m_sessions;
    std::deque<FILEMP_TASK_REPORT> m_tasks;
    std::optional<FILEMP_SUBFILE_REQUEST> m_request;
    bool m_bWake = false;
};
