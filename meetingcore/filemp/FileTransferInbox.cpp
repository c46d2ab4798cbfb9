#include "filemp/FileTransferInbox.h"

void CFileTransferInbox::PostSession(uint16_t wSessionID)
{
    m_inbox.PostOnce(wSessionID, Report{Kind::Session, wSessionID, {}, {}});
}

void CFileTransferInbox::PostTask(bool bFailed, int32_t nIndex)
{
    m_inbox.Post(Report{Kind::Task, 0, FILEMP_TASK_REPORT{bFailed, nIndex}, {}});
}

void CFileTransferInbox::PostRequest(const FILEMP_SUBFILE_REQUEST& request)
{
    m_inbox.PostOnce(kRequestKey, Report{Kind::Request, 0, {}, request}, frameclient::Merge::KeepLast);
}

void CFileTransferInbox::Wake()
{
    m_inbox.Wake();
}

FILEMP_INBOX_BATCH CFileTransferInbox::Wait(std::chrono::milliseconds timeout)
{
    FILEMP_INBOX_BATCH batch;
    Report first;
    if (!m_inbox.Take(timeout, &first))
        return batch;
    // A session is marked free again before its drain starts, so an event that arrives during
    // the drain posts a new notice instead of being missed.
    Add(batch, first);
    for (const Report& report : m_inbox.TakeAll())
        Add(batch, report);
    return batch;
}

void CFileTransferInbox::Add(FILEMP_INBOX_BATCH& batch, const Report& report)
{
    switch (report.kind)
    {
    case Kind::Session: batch.sessions.push_back(report.session); break;
    case Kind::Task: batch.tasks.push_back(report.task); break;
    case Kind::Request: batch.request = report.request; break;
    }
}

void CFileTransferInbox::Clear()
{
    m_inbox.TakeAll();
}
