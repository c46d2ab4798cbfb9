/*
 * Drives the receiving end of a sub-file as a small state machine. Session and data callbacks set
 * m_dwState and call Step, which sends the message that state calls for. A message the session
 * refuses leaves the state as it was, so OnSessionSendReady simply runs Step again. m_dwOffset is
 * the count of bytes in the file and the next offset accepted; start, seeks and completion are all
 * judged by it. Callbacks carrying another session's id do not touch the transfer.
 */
#include "filemp/FileRecvChannel.h"

#include "filemp/FileLog.h"

#include "confproto/FileMPDefs.h"

#include <cerrno>
#include <cstring>

bool CFileRecvChannel::Open(uint32_t dwChannelID, uint32_t dwTag, uint32_t dwSize, const char* szPath, uint8_t bRead,
                            uint8_t bResume, uint8_t bKeepAlive, uint16_t wSessionID, const WBASE_NOTIFY* pNotify)
{
    // Paths that the platform's path buffer could not hold are refused, never cut.
    if (!szPath || bRead || std::strlen(szPath) > FILEMP_MAX_PATH || !std::strchr(szPath, '/'))
        return false;
    FileMPLog("CFileRecvChannel::Open:%s\n", szPath);
    m_dwState = FILECHANNEL_STATE_OPENED;
    if (!BaseOpen(dwChannelID, dwTag, dwSize, szPath, 0, bKeepAlive, wSessionID, pNotify))
        return false;
    m_bResume = bResume ? 1 : 0;
    return true;
}

void CFileRecvChannel::Close()
{
    CloseFile();
    BaseClose();
}

bool CFileRecvChannel::OnSessionCreated(uint16_t wSessionID)
{
    if (wSessionID != m_wSessionID)
        return true;
    // The size of the file on disk sets the starting offset. A file larger than the announced size
    // cannot be a part of this sub-file, so the channel fails instead of continuing it.
    const bool opened = OpenFile();
    const int64_t size = opened ? GetFileSize() : -1;
    if (!opened || size < 0 || size > m_dwSize || fseeko(m_pFile, static_cast<off_t>(size), SEEK_SET) != 0)
    {
        FileMPLog("CFileRecvChannel::OnSessionCreated,Channel = %d,SessionID = %d.\n", static_cast<int>(m_dwChannelID),
                  wSessionID);
        Fail(FILECHANNEL_ERROR_OPEN);
        return false;
    }
    m_dwOffset = static_cast<uint32_t>(size);
    m_dwState = FILECHANNEL_STATE_RECV_START;
    Step();
    return true;
}

bool CFileRecvChannel::OnFileData(uint32_t dwOffset, const uint8_t* pData, uint32_t n, uint16_t wSessionID)
{
    FileMPLog("CFileRecvChannel::OnFileData,Channel = %d,SessionID = %d.\n", static_cast<int>(m_dwChannelID),
              wSessionID);
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus 0x20 bytes would wrap to 0x10 in 32 bits
    // and pass the size check.
    if (wSessionID != m_wSessionID || static_cast<uint64_t>(dwOffset) + n > m_dwSize)
        return false;
    // SEEK is accepted too, because data may still arrive while a refused FileSeek waits to be
    // sent again.
    if (m_dwState != FILECHANNEL_STATE_RECEIVING && m_dwState != FILECHANNEL_STATE_SEEK)
        return false;
    // Only the next expected byte is written, so the file never has a gap. With 4096 bytes
    // written, a chunk at 8192 is dropped and the sender is asked to go back to 4096.
    if (dwOffset != m_dwOffset)
    {
        m_dwState = FILECHANNEL_STATE_SEEK;
        Step();
        return true;
    }
    if (fseeko(m_pFile, static_cast<off_t>(dwOffset), SEEK_SET) != 0 || std::fwrite(pData, 1, n, m_pFile) != n)
    {
        FailWrite();
        return false;
    }
    m_dwOffset += n;
    m_qwMoved += n;
    if (m_dwOffset == m_dwSize)
    {
        // The stream's buffer reaches the disk only here: a full disk refuses the last bytes now,
        // and a file cut short must never be reported as received.
        if (std::fflush(m_pFile) != 0)
        {
            FailWrite();
            return false;
        }
        m_dwState = FILECHANNEL_STATE_RECV_OK;
        Step();
    }
    return true;
}

bool CFileRecvChannel::OnSendOK(uint16_t wSessionID)
{
    if (wSessionID != m_wSessionID)
        return false;
    // The sender believes it is done but bytes are missing here, so it is asked to continue from
    // m_dwOffset.
    if (m_dwOffset < m_dwSize)
    {
        m_dwState = FILECHANNEL_STATE_SEEK;
        Step();
    }
    return true;
}

void CFileRecvChannel::OnSessionCreateFailed(uint16_t wSessionID)
{
    FileMPLog("CFileRecvChannel::OnSessionCreateFailed,Channel = %d,SessionID = %d.\n", static_cast<int>(m_dwChannelID),
              wSessionID);
    if (wSessionID == m_wSessionID)
        Fail(FILECHANNEL_ERROR_SESSION_CREATE);
}

void CFileRecvChannel::OnSessionClosed(uint16_t wSessionID)
{
    FileMPLog("FileRecvChannel::Session Closed,Channel = %d,SessionID = %d,m_wSessionID = %d.\n",
              static_cast<int>(m_dwChannelID), wSessionID, m_wSessionID);
    m_pSessionManager->CloseSession(wSessionID);
    if (wSessionID != m_wSessionID || m_wSessionID == 0)
        return;
    m_wSessionID = 0;
    Fail(FILECHANNEL_ERROR_SESSION);
}

void CFileRecvChannel::OnSessionSendReady(uint16_t wSessionID)
{
    if (wSessionID == m_wSessionID)
        Step();
}

void CFileRecvChannel::FailWrite()
{
    FileMPLog("CFileRecvChannel: writing %s failed (errno %d): the download fails and the file is removed.\n",
              m_strPath.c_str(), errno);
    // The file goes before Fail runs, so a partial file is no longer there when the failure is
    // handled.
    RemoveFile();
    Fail(FILECHANNEL_ERROR_WRITE);
}

void CFileRecvChannel::Step()
{
    switch (m_dwState)
    {
    case FILECHANNEL_STATE_RECV_START:
        if (FAILED(m_pProcessor->WriteRecvStart(m_dwChannelID, m_bKeepAlive, m_dwTag, m_wSessionID)))
            return;
        // The state moves on as soon as RecvStart is accepted, so a refused FileSeek is repeated
        // alone and RecvStart is not sent twice.
        m_dwState = FILECHANNEL_STATE_SEEK;
        [[fallthrough]];
    case FILECHANNEL_STATE_SEEK:
        if (FAILED(m_pProcessor->WriteFileSeek(m_dwChannelID, m_dwOffset, m_wSessionID)))
            return;
        m_dwState = FILECHANNEL_STATE_RECEIVING;
        // A sub-file of size 0 has nothing to wait for: it completes at once.
        if (m_dwOffset != m_dwSize)
            return;
        m_dwState = FILECHANNEL_STATE_RECV_OK;
        [[fallthrough]];
    case FILECHANNEL_STATE_RECV_OK:
        // Finished is reported only once RecvOK was accepted; until then the state stays RECV_OK
        // and the next send-ready tries again.
        if (SUCCEEDED(m_pProcessor->WriteRecvOK(m_dwChannelID, m_wSessionID)))
        {
            m_dwState = FILECHANNEL_STATE_DONE;
            Report(FILECHANNEL_REPORT_FINISHED);
        }
        break;
    default:
        break;
    }
}
