// Cuts the byte stream of a session's TCP connection back into whole session packets, checks
// each head and hands each packet to the session.
#pragma once

#include "framework/IMemoryAllocator.h"
#include "wnetwork/wnetdefine.h"

#include <cstdint>
#include <memory>

namespace WBASELIB {
class WBuffer;
}
class HeldRead;
class HeldReadBudget;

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
    // The default bound on the reads kept for packets handed on in place.
    static constexpr uint64_t kMaxHeldBytes = uint64_t{16} << 20;

    CTcpPacketReader() = default;
    virtual ~CTcpPacketReader();
    CTcpPacketReader(const CTcpPacketReader&) = delete;
    CTcpPacketReader& operator=(const CTcpPacketReader&) = delete;

    // maxHeldBytes bounds the reads kept for packets handed on in place, each counted with its
    // buffer's whole capacity; a read past it is copied packet by packet.
    bool Init(IMemoryAllocator* pAllocator, ITcpPacketCallback* pCallback, uint64_t maxHeldBytes = kMaxHeldBytes);
    void SetVersion(uint8_t bVersion) { m_bVersion = bVersion; }
    // Drops the packet being collected and starts over with a head.
    void Reset();

    // False when the event's bytes cannot be taken (head refused, no buffer, append refused) or
    // the callback refused the last packet completed from them; the caller then drops the
    // connection. True otherwise, also when no packet was completed. holder, when given, is the
    // pooled buffer the event's bytes lie in: packets that lie whole in it are then handed on
    // where they lie, each keeping the buffer alive, rather than copied, while the buffers so
    // kept stay within the bound given to Init.
    bool ProcessTcpPacket(WNET_EVENT* ev, uint16_t wUserSessionID, WBASELIB::WBuffer* holder = nullptr);
    bool CheckPacketHead(uint16_t wUserSessionID, uint16_t wDstSessionID, uint16_t wPacketSize,
                         uint8_t bVersion, uint8_t bPacketType);

    // Whether the data packets lying whole in bytes fill at least half of a holder of that
    // capacity: only then are they handed on in place. The callee may still keep few of them
    // (a session drops the repeats of packets it delivered), so it is the bound given to Init,
    // counting each kept read whole, that limits what a peer can make this side hold.
    static bool WorthHolding(const uint8_t* bytes, uint32_t length, uint32_t capacity);
    // The capacity of the reads that packets handed on in place keep now.
    uint64_t HeldBytes() const;

private:
    // Hands the packet at bytes, whole in the holder, to the callback as a slice of it; false
    // with *handled false when no slice could be made (the packet is then copied).
    bool HandInPlace(WNET_EVENT* ev, HeldRead* read, uint8_t* bytes, uint16_t wUserSessionID, bool* handled);

    IWBuffer* m_pPacket = nullptr; // one reference; null while a head is collected
    uint8_t m_head[5] = {};
    int32_t m_nHeadCount = 0;
    uint16_t m_wPacketSize = 0;  // of the packet being collected, host order
    uint16_t m_wDstSessionID = 0;
    uint8_t m_bVersion = 0;
    IMemoryAllocator* m_pAllocator = nullptr;
    ITcpPacketCallback* m_pCallback = nullptr;
    // Shared with the kept reads, which may outlive the reader in the packets' holders.
    std::shared_ptr<HeldReadBudget> m_held;
    uint32_t m_dwSock = 0;
};
