// One queued datagram and the pool that recycles datagram records among the UDP sockets.
#pragma once

#include "wbase/WBaseObject.h"
#include "wbase/WElementAllocator.h"

#include <atomic>
#include <cstdint>

namespace WBASELIB {
class WBuffer;
class WMemoryAllocator;
} // namespace WBASELIB

namespace WNET_NETWORK {

class CUdpPackAllocator;

class CUdpPacket : public WBASELIB::WBaseObject
{
public:
    CUdpPacket() = default;
    ~CUdpPacket() override;

    // The release that reaches 0 gives the buffer back and returns the record to its pool.
    int Release() override;

    CUdpPacket* m_pNext = nullptr; // link of a socket's send queue
    CUdpPackAllocator* m_pOwner = nullptr;
    WBASELIB::WBuffer* m_pBuffer = nullptr; // the datagram; its data length is the length
    uint32_t m_dwDestIP = 0;                // network order
    uint16_t m_wDestPort = 0;               // host order
};

class CUdpPackAllocator
{
public:
    static constexpr uint32_t kGrowth = 100;

    CUdpPackAllocator() = default;
    virtual ~CUdpPackAllocator() = default;

    void SetMemoryAllocator(WBASELIB::WMemoryAllocator* memory) { m_pMemory.store(memory); }
    // A packet holding a buffer of at least size bytes, or null.
    CUdpPacket* AllocPacket(uint32_t size);
    void Recycle(CUdpPacket* packet);
    // Destroys every packet; none may be held any more.
    void Clear();

private:
    using Pool = WBASELIB::WElementAllocator<CUdpPacket>;

    std::atomic<WBASELIB::WMemoryAllocator*> m_pMemory{nullptr};
    Pool m_pool{kGrowth};
};

} // namespace WNET_NETWORK
