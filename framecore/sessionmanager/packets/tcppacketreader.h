// Cuts the byte stream of a session's TCP connection back into whole session packets, checks
// each head and hands each packet to the session.
#pragma once

#include "framework/IMemoryAllocator.h"
#include "wnetwork/wnetdefine.h"

#include <cstdint>

namespace WBASELIB {
class WBuffer;
}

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
    // connection. True otherwise, also when no packet was completed. holder, when given, is the
    // pooled buffer the event's bytes lie in: packets that lie whole in it are then handed on
    // where they lie, each keeping the buffer alive, rather than copied.
    bool ProcessTcpPacket(WNET_EVENT* ev, uint16_t wUserSessionID, WBASELIB::WBuffer* holder = nullptr);
    bool CheckPacketHead(uint16_t wUserSessionID, uint16_t wDstSessionID, uint16_t wPacketSize,
                         uint8_t bVersion, uint8_t bPacketType);

    // Whether the data packets lying whole in bytes fill at least half of a holder of that
    // capacity: only then are they handed on in place, so that what a peer can make this side
    // hold through them is at most twice their bytes, whatever else it sends in between.
    static bool WorthHolding(const uint8_t* bytes, uint32_t length, uint32_t capacity);

private:
    // Hands the packet at bytes, whole in the holder, to the callback as a slice of it; false
    // with *handled false when no slice could be made (the packet is then copied).
    bool HandInPlace(WNET_EVENT* ev, WBASELIB::WBuffer* holder, uint8_t* bytes, uint16_t wUserSessionID,
                     bool* handled);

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
