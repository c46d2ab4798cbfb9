// Downloads one sub-file into a local file: RecvStart, FileSeek from the bytes already
// written, the data in order, then RecvOK. Without the resume flag the file must be a new one
// and is written from offset 0; with it, an existing part is kept and continued from its end.
// A file that could not be written whole (a full disk) is removed and the channel fails.
#pragma once

#include "filemp/FileChannel.h"

class CFileRecvChannel : public CFileChannel
{
public:
    bool Open(uint32_t dwChannelID, uint32_t dwTag, uint32_t dwSize, const char* szPath, uint8_t bRead,
              uint8_t bResume, uint8_t bKeepAlive, uint16_t wSessionID, const WBASE_NOTIFY* pNotify) override;
    void Close() override;
    bool OnFileData(uint32_t dwOffset, const uint8_t* pData, uint32_t n, uint16_t wSessionID) override;
    bool OnSendOK(uint16_t wSessionID) override;
    bool OnSessionCreated(uint16_t wSessionID) override;
    void OnSessionCreateFailed(uint16_t wSessionID) override;
    void OnSessionClosed(uint16_t wSessionID) override;
    // A step the full send window refused is sent again once the session can send.
    void OnSessionSendReady(uint16_t wSessionID) override;

private:
    void Step();
    // A write of the file failed: a file that is not whole is no download, so it goes.
    void FailWrite();
};
