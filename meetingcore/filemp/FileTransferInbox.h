// The one way into a transfer thread from other threads. Unlike a bounded queue it never loses
// a report: session notices coalesce per session (one pending drain takes every queued event of
// it), only the newest sub-file request is kept, and task results (at most one per sub-file)
// are all kept. What it can be made to hold is bounded by the number of sessions and sub-files.
#pragma once

#include "frameclient/Inbox.h"

#include <chrono>
#include <cstdint>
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
    enum class Kind : uint8_t
    {
        Session,
        Task,
        Request,
    };
    struct Report
    {
        Kind kind = Kind::Session;
        uint16_t session = 0;
        FILEMP_TASK_REPORT task{};
        FILEMP_SUBFILE_REQUEST request{};
    };
    // Sessions are keyed by their id; the request by the one key above every session id.
    static constexpr uint32_t kRequestKey = 0x10000;

    static void Add(FILEMP_INBOX_BATCH& batch, const Report& report);

    frameclient::Inbox<Report> m_inbox;
};
