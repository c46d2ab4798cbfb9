// Uploads one local file from the offsets the server asks for: SendStart, then on each
// FileSeek the data from that offset in chunks, then SendOK; the server's RecvOK finishes it.
#pragma once

#include "filemp/FileChannel.h"

class CFileSendChannel : public CFileChannel
{
public:
    // One chunk buffer of this size per channel, reused for every chunk.
    static constexpr uint32_t kChunkSize = 49152;

    ~CFileSendChannel() override;

    bool Open(uint32_t dwChannelID, uint32_t dwTag, uint32_t dwSize, const char* szPath, uint8_t bRead,
              uint8_t bResume, uint8_t bKeepAlive, uint16_t wSessionID, const WBASE_NOTIFY* pNotify) override;
    void Close() override;
    bool OnFileSeek(uint32_t dwOffset, uint16_t wSessionID) override;
    bool OnRecvOK(uint16_t wSessionID) override;
    void OnSessionSendReady(uint16_t wSessionID) override;
    bool OnSessionCreated(uint16_t wSessionID) override;
    void OnSessionCreateFailed(uint16_t wSessionID) override;
    void OnSessionReconnecting(uint16_t wSessionID) override;
    void OnSessionReconnected(uint16_t wSessionID) override;
    void OnSessionClosed(uint16_t wSessionID) override;

private:
    void Step();
    void Pump();
    void ReleaseBuffer();

    IWBuffer* m_pBuffer = nullptr;
    uint8_t m_bBlocked = 1; // until the session is up, and while it reconnects
};
