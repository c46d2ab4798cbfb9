/*
 * Sends one local file over a session, at the pace of the peer's seeks and the session's send
 * window. Once the session exists, Step announces the transfer and then waits; the peer's FileSeek
 * sets the position and starts Pump, which reads and sends chunks until the window is full or the
 * file ends. SendOK then goes out, but the channel reports itself finished only when the peer
 * answers with RecvOK. m_pBuffer carries a refused chunk over to the next try, and m_bBlocked
 * holds Pump back while the session is reconnecting.
 */
#include "filemp/FileSendChannel.h"

#include "filemp/FileLog.h"

#include "wbase/WClock.h"

#include <algorithm>

CFileSendChannel::~CFileSendChannel()
{
    ReleaseBuffer();
}

// Clearing the pointer lets both Close and the destructor call this without releasing the buffer
// twice.
void CFileSendChannel::ReleaseBuffer()
{
    if (m_pBuffer)
    {
        m_pBuffer->Release();
        m_pBuffer = nullptr;
    }
}

// The unnamed resume argument is ignored, since the peer's seek decides where sending begins.
bool CFileSendChannel::Open(uint32_t dwChannelID, uint32_t dwTag, uint32_t dwSize, const char* szPath, uint8_t bRead,
                            uint8_t, uint8_t bKeepAlive, uint16_t wSessionID, const WBASE_NOTIFY* pNotify)
{
    if (!bRead || !BaseOpen(dwChannelID, dwTag, dwSize, szPath, bRead, bKeepAlive, wSessionID, pNotify))
        return false;
    m_dwState = FILECHANNEL_STATE_OPENED;
    FileMPLog("Open File Send Channel,ChannelID = %d,KeepAlive = %d,SessionID = %d,StartTime = %u.\n",
              static_cast<int>(dwChannelID), bKeepAlive, wSessionID, WBASELIB::GetMilliseconds());
    return true;
}

void CFileSendChannel::Close()
{
    if (m_dwChannelID != 0)
        FileMPLog("Close Send Channel,ChannelID = %d.\n", static_cast<int>(m_dwChannelID));
    ReleaseBuffer();
    m_bBlocked = 1;
    CloseFile();
    m_dwState = FILECHANNEL_STATE_CLOSED;
    BaseClose();
}

bool CFileSendChannel::OnSessionCreated(uint16_t wSessionID)
{
    if (wSessionID != m_wSessionID)
        return true;
    if (!OpenFile())
    {
        FileMPLog("CFileSendChannel::OnSessionCreated openfile faild\n");
        Fail(FILECHANNEL_ERROR_OPEN);
        return false;
    }
    m_bBlocked = 0;
    m_dwState = FILECHANNEL_STATE_SEND_START;
    Step();
    return true;
}

bool CFileSendChannel::OnFileSeek(uint32_t dwOffset, uint16_t wSessionID)
{
    FileMPLog("CFileSendChannel::OnSeek m_wSessionID %d, %d.\n", m_wSessionID, wSessionID);
    // Only a failed channel ignores a seek. One that arrives after SendOK puts the channel back to
    // SENDING, so the peer can fetch bytes it missed.
    if (wSessionID != m_wSessionID || m_dwState == FILECHANNEL_STATE_FAILED)
        return false;
    // A seek beyond the sub-file would have the pump read nothing for ever: the server broke
    // the protocol, so the channel fails like a broken session and the sub-file is asked for
    // again.
    if (dwOffset > m_dwSize)
    {
        Fail(FILECHANNEL_ERROR_SESSION);
        return true;
    }
    if (!m_pFile || fseeko(m_pFile, static_cast<off_t>(dwOffset), SEEK_SET) != 0)
    {
        Fail(FILECHANNEL_ERROR_READ);
        return true;
    }
    m_dwOffset = dwOffset;
    // A held chunk belongs to the old position. Left in place, Pump would send it first, at its
    // old offset, before reading from the new one.
    if (m_pBuffer)
        m_pBuffer->SetDataLen(0);
    m_dwState = FILECHANNEL_STATE_SENDING;
    Step();
    return true;
}

bool CFileSendChannel::OnRecvOK(uint16_t wSessionID)
{
    FileMPLog("CFileSendChannel::OnRecvOK m_wSessionID %d, %d.\n", m_wSessionID, wSessionID);
    if (wSessionID != m_wSessionID)
        return false;
    // Without keep-alive the session ends with this sub-file. The id is zeroed before the report,
    // so a later close notice for that session is not taken for a failure.
    if (!m_bKeepAlive)
    {
        m_pSessionManager->CloseSession(m_wSessionID);
        m_wSessionID = 0;
    }
    m_dwState = FILECHANNEL_STATE_DONE;
    Report(FILECHANNEL_REPORT_FINISHED);
    return true;
}

void CFileSendChannel::OnSessionSendReady(uint16_t wSessionID)
{
    FileMPLog("CFileSendChannel::OnSend m_wSessionID %d, %d.\n", m_wSessionID, wSessionID);
    if (wSessionID == m_wSessionID)
        Step();
}

void CFileSendChannel::OnSessionCreateFailed(uint16_t wSessionID)
{
    if (wSessionID == m_wSessionID)
        Fail(FILECHANNEL_ERROR_SESSION_CREATE);
}

void CFileSendChannel::OnSessionReconnecting(uint16_t wSessionID)
{
    if (wSessionID == m_wSessionID)
        m_bBlocked = 1;
}

void CFileSendChannel::OnSessionReconnected(uint16_t wSessionID)
{
    if (wSessionID != m_wSessionID)
        return;
    // Pump picks up where it stopped, starting with the chunk it still holds, if there is one.
    m_bBlocked = 0;
    Step();
}

void CFileSendChannel::OnSessionClosed(uint16_t wSessionID)
{
    m_pSessionManager->CloseSession(wSessionID);
    if (wSessionID != m_wSessionID || m_wSessionID == 0)
        return;
    m_wSessionID = 0;
    Fail(FILECHANNEL_ERROR_SESSION);
}

void CFileSendChannel::Step()
{
    switch (m_dwState)
    {
    case FILECHANNEL_STATE_SEND_START:
        // After SendStart is accepted the state is SEEK, in which Step does nothing: sending
        // begins only when OnFileSeek sets SENDING. A refused SendStart stays in SEND_START for
        // the next send-ready.
        if (SUCCEEDED(m_pProcessor->WriteSendStart(m_dwChannelID, m_bKeepAlive, m_dwTag, m_wSessionID)))
            m_dwState = FILECHANNEL_STATE_SEEK;
        break;
    case FILECHANNEL_STATE_SENDING:
        if (!m_bBlocked)
            Pump();
        break;
    case FILECHANNEL_STATE_SEND_OK:
        if (SUCCEEDED(m_pProcessor->WriteSendOK(m_dwChannelID, m_wSessionID)))
            m_dwState = FILECHANNEL_STATE_DONE;
        break;
    default:
        break;
    }
}

// Runs until the window refuses a chunk, the whole sub-file is sent, or an error ends it. The
// buffer's data length doubles as a flag: above 0 it holds a chunk not yet sent, 0 means the next
// one must be read. For example, with chunks of 4096 and a size of 10000, it sends 4096 at 0, 4096
// at 4096 and 1808 at 8192.
void CFileSendChannel::Pump()
{
    if (!m_pBuffer)
    {
        if (FAILED(m_pAllocator->Alloc(kChunkSize, &m_pBuffer)) || !m_pBuffer)
        {
            m_pBuffer = nullptr;
            m_dwErrorCode = FILECHANNEL_ERROR_NO_BUFFER;
            Report(FILECHANNEL_REPORT_FAILED);
            return;
        }
        m_pBuffer->SetDataLen(0);
    }
    void* raw = nullptr;
    m_pBuffer->GetBuffer(&raw);
    auto* bytes = static_cast<uint8_t*>(raw);
    for (;;)
    {
        uint32_t length = 0;
        uint32_t chunkOffset = 0;
        m_pBuffer->GetDataLen(&length);
        if (length > 0)
        {
            // A chunk the full send window refused earlier: send it again, never re-read.
            void* stored = nullptr;
            // The chunk's own offset is kept in the buffer's user data, because m_dwOffset already
            // moved past the chunk when it was read.
            m_pBuffer->GetUserData(&stored);
            chunkOffset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stored));
        }
        else
        {
            chunkOffset = m_dwOffset;
            const uint32_t want = static_cast<uint32_t>(
                std::min<uint64_t>(kChunkSize, static_cast<uint64_t>(m_dwSize) - m_dwOffset));
            if (want > 0)
            {
                if (fseeko(m_pFile, static_cast<off_t>(m_dwOffset), SEEK_SET) != 0)
                {
                    Fail(FILECHANNEL_ERROR_READ);
                    return;
                }
                length = static_cast<uint32_t>(std::fread(bytes, 1, want, m_pFile));
                // Only a real read error is caught here; reaching the end of the file early is
                // left to the length check at the bottom of the loop.
                if (std::ferror(m_pFile))
                {
                    Fail(FILECHANNEL_ERROR_READ);
                    return;
                }
            }
            m_dwOffset += length;
        }
        if (length > 0)
        {
            const HRESULT hr = m_pProcessor->WriteFileData(m_dwChannelID, chunkOffset, bytes, length, m_wSessionID);
            // A full window is no failure. The chunk stays in the buffer with its length and
            // offset, and OnSessionSendReady brings Pump back to it.
            if (hr == SESSION_E_PENDING)
            {
                m_pBuffer->SetDataLen(length);
                m_pBuffer->SetUserData(reinterpret_cast<void*>(static_cast<uintptr_t>(chunkOffset)));
                return;
            }
            if (FAILED(hr))
            {
                Fail(FILECHANNEL_ERROR_SESSION);
                return;
            }
            m_qwMoved += length;
        }
        m_pBuffer->SetDataLen(0);
        // This also covers an empty sub-file or a seek to the very end: nothing is read or sent,
        // and SendOK follows directly.
        if (m_dwOffset == m_dwSize)
        {
            m_dwState = FILECHANNEL_STATE_SEND_OK;
            Step();
            return;
        }
        if (length == 0 || (length < kChunkSize && m_dwOffset < m_dwSize))
        {
            // The file is shorter than when it was listed: it cannot be sent as announced.
            Fail(FILECHANNEL_ERROR_READ);
            return;
        }
    }
}
