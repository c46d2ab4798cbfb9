/*
 * Hands out datagram records with a data buffer attached and takes them back when their last
 * reference is dropped, so that records are reused.
 */
#include "wnetwork/udp/udppacket.h"

#include "wbase/WMemoryAllocator.h"

namespace WNET_NETWORK {

CUdpPacket::~CUdpPacket()
{
    if (m_pBuffer)
        m_pBuffer->Release();
}

int CUdpPacket::Release()
{
    const int count = DropRef();
    // Pool records are never deleted one by one: at 0 they go back for reuse.
    if (count == 0 && m_pOwner)
    {
        if (m_pBuffer)
        {
            m_pBuffer->Release();
            m_pBuffer = nullptr;
        }
        m_pNext = nullptr;
        // The record is made ready before Recycle, since another caller may hold it right after;
        // AllocPacket hands it out with this one reference.
        ResetRef(1);
        m_pOwner->Recycle(this);
    }
    return count;
}

CUdpPacket* CUdpPackAllocator::AllocPacket(uint32_t size)
{
    WBASELIB::WMemoryAllocator* memory = m_pMemory.load();
    if (!memory)
        return nullptr;
    Pool::it* element = m_pool.Alloc();
    if (!element)
        return nullptr;
    CUdpPacket* packet = &element->data;
    packet->m_pOwner = this;
    packet->m_pNext = nullptr;
    packet->m_pBuffer = memory->Alloc(size);
    if (!packet->m_pBuffer)
    {
        // m_pOwner is already set, so this release puts the record back into the pool.
        packet->Release();
        return nullptr;
    }
    return packet;
}

void CUdpPackAllocator::Recycle(CUdpPacket* packet)
{
    // The element's record is its first member.
    m_pool.Free(reinterpret_cast<Pool::it*>(packet));
}

void CUdpPackAllocator::Clear() { m_pool.Clear(); }

} // namespace WNET_NETWORK
