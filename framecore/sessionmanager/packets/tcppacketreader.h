// Cuts the byte stream of a session's TCP connection back into whole session packets, checks
// each head and hands each packet to the session.
#pragma once

#include "framework/IMemoryAllocator.h"
#include "wnetwork/wnetdefine.h"

#include <cstdint>

class ITcpPacketCallback
{
public:
    // pBuffer holds the whole packet, head in wire order; it stays the reader's (the callee may
    // change its bytes and takes a reference of its own to keep it). ev is the event that
    // brought the packet's last bytes.
    virtual bool OnTcpPacket(uint16_t wDstSessionID, WNET_EVENT* ev, IWBuffer* pBuffer,
                             uint16_t wUserSessionID) = 0;

protected:
    ~ITcpPacketCallback() = default;
};

// Not locked: a session's reader is fed only from its socket's receive events, which the
// network delivers one at a time.
class CTcpPacketReader
{
public:
    CTcpPacketReader() = default;
    virtual ~CTcpPacketReader();
    CTcpPacketReader(const CTcpPacketReader&) = delete;
    CTcpPacketReader& operator=(const CTcpPacketReader&) = delete;

    bool Init(IMemoryAllocator* pAllocator, ITcpPacketCallback* pCallback);
    void SetVersion(uint8_t bVersion) { m_bVersion = bVersion; }
    // Drops the packet being collected and starts over with a head.
    void Reset();

    // False when the event's bytes cannot be taken (head refused, no buffer, append refused) or
    // the callback refused the last packet completed from them; the caller then drops the
    // connection. True otherwise, also when no packet was completed.
    bool ProcessTcpPacket(WNET_EVENT* ev, uint16_t wUserSessionID);
    bool CheckPacketHead(uint16_t wUserSessionID, uint16_t wDstSessionID, uint16_t wPacketSize,
                         uint8_t bVersion, uint8_t bPacketType);

private:
    IWBuffer* m_pPacket = nullptr; // one reference; null while a head is collected
    uint8_t m_head[5] = {};
    int32_t m_nHeadCount = 0;
    uint16_t m_wPacketSize = 0;  // of the packet being collected, host order
    uint16_t m_wDstSessionID = 0;
    uint8_t m_bVersion = 0;
    IMemoryAllocator* m_pAllocator = nullptr;
    ITcpPacketCallback* m_pCallback = nullptr;
    uint32_t m_dwSock = 0;
};
