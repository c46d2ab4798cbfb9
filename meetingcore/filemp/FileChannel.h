// A channel carries the bytes of one sub-file over a session of its own. The transfer thread
// creates it, feeds it its session's events and data messages, and hears back through the
// channel's notify record: callback(notify id, report, channel id, 0, user value), report 3
// finished or 1 failed. Every call comes from the transfer thread.
#pragma once

#include "filemp/FileMsgProcessor.h"

#include "framework/IMemoryAllocator.h"
#include "sessionmanager/isessionmanager.h"
#include "wbase/WNotify.h"

#include <cstdint>
#include <cstdio>
#include <string>

enum : uint32_t
{
    FILECHANNEL_STATE_CLOSED = 0,
    FILECHANNEL_STATE_OPENED = 1,
    FILECHANNEL_STATE_SEND_START = 2,
    FILECHANNEL_STATE_RECV_START = 3,
    FILECHANNEL_STATE_SEEK = 4,
    FILECHANNEL_STATE_SENDING = 5,
    FILECHANNEL_STATE_RECEIVING = 6,
    FILECHANNEL_STATE_SEND_OK = 7,
    FILECHANNEL_STATE_RECV_OK = 8,
    FILECHANNEL_STATE_DONE = 9,
    FILECHANNEL_STATE_FAILED = 10,
};

// Channel error codes.
enum : uint32_t
{
    FILECHANNEL_ERROR_SESSION_CREATE = 2,
    FILECHANNEL_ERROR_SESSION = 3, // closed, sending failed, or a seek outside the sub-file
    FILECHANNEL_ERROR_OPEN = 4,
    FILECHANNEL_ERROR_READ = 5,
    FILECHANNEL_ERROR_WRITE = 6,
    FILECHANNEL_ERROR_NO_BUFFER = 12,
};

enum : uint32_t
{
    FILECHANNEL_REPORT_FAILED = 1,
    FILECHANNEL_REPORT_FINISHED = 3,
};

class CFileChannel
{
public:
    CFileChannel() = default;
    virtual ~CFileChannel();
    CFileChannel(const CFileChannel&) = delete;
    CFileChannel& operator=(const CFileChannel&) = delete;

    virtual bool SetContext(IMemoryAllocator* pAllocator, ISessionManager* pSessionManager,
                            CFileMsgProcessor* pProcessor);
    virtual bool Open(uint32_t dwChannelID, uint32_t dwTag, uint32_t dwSize, const char* szPath, uint8_t bRead,
                      uint8_t bResume, uint8_t bKeepAlive, uint16_t wSessionID, const WBASE_NOTIFY* pNotify) = 0;
    virtual void Close();
    virtual bool OnFileSeek(uint32_t, uint16_t) { return false; }
    virtual bool OnSendOK(uint16_t) { return false; }
    virtual bool OnRecvOK(uint16_t) { return false; }
    virtual bool OnFileData(uint32_t, const uint8_t*, uint32_t, uint16_t) { return false; }
    virtual void OnSessionSendReady(uint16_t) {}
    virtual bool OnSessionCreated(uint16_t) { return false; }
    virtual void OnSessionCreateFailed(uint16_t) {}
    virtual void OnSessionReconnecting(uint16_t) {}
    virtual void OnSessionReconnected(uint16_t) {}
    virtual void OnSessionClosed(uint16_t) {}

    uint32_t GetChannelID() const { return m_dwChannelID; }
    uint32_t GetState() const { return m_dwState; }
    uint32_t GetOffset() const { return m_dwOffset; }
    uint32_t GetSize() const { return m_dwSize; }
    uint16_t GetSessionID() const { return m_wSessionID; }
    uint8_t IsKeepAlive() const { return m_bKeepAlive; }
    uint32_t GetErrorCode() const { return m_dwErrorCode; }
    // Payload bytes this channel moved; a channel that moved none counts as a fruitless try.
    uint64_t GetBytesMoved() const { return m_qwMoved; }
    // The channel opened (and so may have made) its file at least once.
    bool OpenedFile() const { return m_bOpenedFile; }
    // Forgets the session without closing it (the transfer parks or closes it itself).
    void DetachSession() { m_wSessionID = 0; }

protected:
    bool BaseOpen(uint32_t dwChannelID, uint32_t dwTag, uint32_t dwSize, const char* szPath, uint8_t bRead,
                  uint8_t bKeepAlive, uint16_t wSessionID, const WBASE_NOTIFY* pNotify);
    void BaseClose();
    // Reading: the path as it is. Writing: see FileTargets.h; a new file unless resuming.
    bool OpenFile();
    void CloseFile();
    // Closes the file and removes it, when the path still names the file this channel opened
    // (another may have been put there since, in a shared folder).
    void RemoveFile();
    // Of the open file when there is one, else of the path; -1 when it cannot be read.
    int64_t GetFileSize() const;
    void Report(uint32_t report);
    void Fail(uint32_t error);

    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
    CFileMsgProcessor* m_pProcessor = nullptr;
    uint32_t m_dwChannelID = 0;
    uint32_t m_dwTag = 0;
    uint32_t m_dwState = FILECHANNEL_STATE_CLOSED;
    uint32_t m_dwOffset = 0;
    uint32_t m_dwSize = 0;
    std::string m_strPath;
    FILE* m_pFile = nullptr;
    uint8_t m_bRead = 0;
    // Writing: an existing part of the file is kept and continued.
    uint8_t m_bResume = 0;
    bool m_bOpenedFile = false;
    WBASE_NOTIFY m_notify{};
    uint8_t m_bKeepAlive = 0;
    uint16_t m_wSessionID = 0;
    uint32_t m_dwErrorCode = 0;
    uint64_t m_qwMoved = 0;
};
