/*
 * Buffers go from a size-class pool to a holder and back: Alloc picks the class and takes a
 * buffer, and the last Release resets it and returns it.
 */
#include "wbase/WMemoryAllocator.h"

#include <cstring>

namespace WBASELIB {

int WBuffer::Release()
{
    const int count = DropRef();
    if (count != 0)
        return count;
    m_nDataLen = 0;
    m_nPos = 0;
    // Pooled buffers hold one reference, so the next Alloc hands it out without touching it.
    ResetRef(1);
    // Comes last because another thread may be handed the buffer from here on; no member may be
    // touched afterwards.
    WSizeClassPool::Return(this);
    return 0;
}

bool WBuffer::AppendData(const void* source, uint32_t length)
{
    uint8_t* data = GetBuffer();
    // Added in 64 bits because a 32-bit sum could wrap: 4294967290 + 10 would become 4 and seem to
    // fit.
    if (!data || (!source && length) ||
        static_cast<uint64_t>(m_nDataLen) + length > GetBufferSize())
        return false;
    if (length)
        std::memcpy(data + m_nDataLen, source, length);
    m_nDataLen += length;
    return true;
}

WMemoryAllocator::WMemoryAllocator() : m_pool(&WPooledArrayOf<WBuffer>::Make) {}

WMemoryAllocator::~WMemoryAllocator() { Clear(); }

bool WMemoryAllocator::Init(uint32_t cbAlign, uint32_t maxSize, uint32_t incCount)
{
    return m_pool.Init(cbAlign, maxSize, incCount);
}

void WMemoryAllocator::Clear() { m_pool.Clear(); }

WBuffer* WMemoryAllocator::Alloc(uint32_t size)
{
    if (size > m_pool.GetMaxSize())
        return nullptr;
    return static_cast<WBuffer*>(m_pool.Take(m_pool.ClassOf(size), m_pool.GetIncCount()));
}

} // namespace WBASELIB
