/*
 * Holds the state one channel needs while it is open: its identity, its notify record, its session
 * id and its file on disk. SetContext and BaseOpen fill it in, and BaseClose ends the session and
 * clears the record. The file has a life of its own: BaseClose leaves it open, and the destructor
 * closes what is left.
 */
#include "filemp/FileChannel.h"

#include "filemp/FileLog.h"
#include "filemp/FileTargets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

CFileChannel::~CFileChannel()
{
    CloseFile();
}

bool CFileChannel::SetContext(IMemoryAllocator* pAllocator, ISessionManager* pSessionManager,
                              CFileMsgProcessor* pProcessor)
{
    if (!pAllocator || !pSessionManager || !pProcessor)
        return false;
    m_pAllocator = pAllocator;
    m_pSessionManager = pSessionManager;
    m_pProcessor = pProcessor;
    return true;
}

bool CFileChannel::BaseOpen(uint32_t dwChannelID, uint32_t dwTag, uint32_t dwSize, const char* szPath, uint8_t bRead,
                            uint8_t bKeepAlive, uint16_t wSessionID, const WBASE_NOTIFY* pNotify)
{
    if (!szPath)
        return false;
    m_dwChannelID = dwChannelID;
    m_dwTag = dwTag;
    m_dwSize = dwSize;
    m_strPath = szPath;
    m_bRead = bRead;
    m_bKeepAlive = bKeepAlive;
    m_wSessionID = wSessionID;
    if (pNotify)
        m_notify = *pNotify;
    return true;
}

void CFileChannel::Close()
{
    BaseClose();
}

void CFileChannel::BaseClose()
{
    // A keep-alive session is left open, and id 0 means there is none or it was detached. The flag
    // has to be tested here, before it is cleared below.
    if (m_wSessionID != 0 && !m_bKeepAlive && m_pSessionManager)
        m_pSessionManager->CloseSession(m_wSessionID);
    m_bKeepAlive = 0;
    m_wSessionID = 0;
    m_dwChannelID = 0;
    m_dwTag = 0;
    m_dwSize = 0;
    m_strPath.clear();
    m_bRead = 0;
    m_bResume = 0;
    // From here on Report reaches nobody, so a last report has to go out before BaseClose.
    m_notify = WBASE_NOTIFY{};
    m_dwState = FILECHANNEL_STATE_CLOSED;
}

bool CFileChannel::OpenFile()
{
    FileMPLog("CFileChannel::OpenFile:path:%s.\n", m_strPath.c_str());
    if (!m_pFile)
    {
        // BaseOpen does not set m_bResume, so it must have its value before this point; while it
        // is 0, a write asks for a new file.
        m_pFile = m_bRead ? std::fopen(m_strPath.c_str(), "r")
                          : OpenTargetFile(m_strPath, m_bResume ? TargetOpen::Resume : TargetOpen::CreateNew);
        if (m_pFile)
        {
            m_bOpenedFile = true;
            FileMPLog(m_bRead ? "CFileChannel::OpenFile1 success:path:%s,%p.\n"
                              : "CFileChannel::OpenFile2 success:path:%s,%p.\n",
                      m_strPath.c_str(), static_cast<void*>(m_pFile));
        }
        else
            FileMPLog("CFileChannel::OpenFile refused:path:%s,errno %d.\n", m_strPath.c_str(), errno);
    }
    return m_pFile != nullptr;
}

void CFileChannel::CloseFile()
{
    FileMPLog("CFileChannel::CloseFile:path:%s.\n", m_strPath.c_str());
    if (m_pFile)
    {
        FileMPLog("CFileChannel::CloseFile success:%p.\n", static_cast<void*>(m_pFile));
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

void CFileChannel::RemoveFile()
{
    if (!m_pFile)
        return;
    struct stat open{};
    struct stat named{};
    // Device and inode tell whether the path and the open handle are the same file. They are
    // compared before the close, since a freed inode can be reused afterwards. lstat makes a
    // symbolic link at the path count as a different file.
    const bool same = fstat(fileno(m_pFile), &open) == 0 && lstat(m_strPath.c_str(), &named) == 0 &&
                      open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    CloseFile();
    if (same && unlink(m_strPath.c_str()) == 0)
        FileMPLog("CFileChannel::RemoveFile:%s.\n", m_strPath.c_str());
}

int64_t CFileChannel::GetFileSize() const
{
    FileMPLog("CFileChannel::GetFileSize:path:%s.\n", m_strPath.c_str());
    struct stat st{};
    if (m_pFile ? fstat(fileno(m_pFile), &st) != 0 : (m_strPath.empty() || stat(m_strPath.c_str(), &st) != 0))
        return -1;
    return st.st_size;
}

void CFileChannel::Report(uint32_t report)
{
    if (m_notify.nNotifyMode == WBASE_NOTIFYMODE_CALLBACK && m_notify.pfnNotify)
        m_notify.pfnNotify(m_notify.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(report)), m_dwChannelID, 0,
                           m_notify.pUserData);
}

void CFileChannel::Fail(uint32_t error)
{
    // Code and state are set before the report, so a callback that asks for them already sees the
    // failure.
    m_dwErrorCode = error;
    m_dwState = FILECHANNEL_STATE_FAILED;
    Report(FILECHANNEL_REPORT_FAILED);
}
