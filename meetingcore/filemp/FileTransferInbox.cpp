#include "filemp/FileTransferInbox.h"

CFileTransferInbox::CFileTransferInbox() : m_sessionPending(65536, false) {}

void CFileTransferInbox::PostSession(uint16_t wSessionID)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_sessionPending[wSessionID])
            return;
        m_sessionPending[wSessionID] = true;
        m_sessions.push_back(wSessionID);
    }
    m_cv.notify_one();
}

void CFileTransferInbox::PostTask(bool bFailed, int32_t nIndex)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_tasks.push_back(FILEMP_TASK_REPORT{bFailed, nIndex});
    }
    m_cv.notify_one();
}

void CFileTransferInbox::PostRequest(const FILEMP_SUBFILE_REQUEST& request)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_request = request;
    }
    m_cv.notify_one();
}

void CFileTransferInbox::Wake()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bWake = true;
    }
    m_cv.notify_all();
}

FILEMP_INBOX_BATCH CFileTransferInbox::Wait(std::chrono::milliseconds timeout)
{
    FILEMP_INBOX_BATCH batch;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, timeout,
                  [&] { return m_bWake || !m_sessions.empty() || !m_tasks.empty() || m_request.has_value(); });
    m_bWake = false;
    // A session is marked free again before its drain starts, so an event that arrives during
    // the drain posts a new notice instead of being missed.
    batch.sessions.swap(m_sessions);
    for (uint16_t id : batch.sessions)
        m_sessionPending[id] = false;
    batch.tasks.assign(m_tasks.begin(), m_tasks.end());
    m_tasks.clear();
    batch.request = m_request;
    m_request.reset();
    return batch;
}

void CFileTransferInbox::Clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    for (uint16_t id : m_sessions)
        m_sessionPending[id] = false;
    m_sessions.clear();
    m_tasks.clear();
    m_request.reset();
}
