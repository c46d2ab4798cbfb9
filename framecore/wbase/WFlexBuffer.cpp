/*
 * Owns one heap array whose capacity changes only in Reserve; the other methods hand it out or
 * record how much of it is data. The data length stays between 0 and the capacity, and both are 0
 * while there is no array.
 */
#include "wbase/WFlexBuffer.h"

#include <cstring>
#include <limits>
#include <new>

namespace WBASELIB {

WFlexBuffer::WFlexBuffer(uint32_t size)
{
    if (size > 0)
        Reserve(size);
}

WFlexBuffer::~WFlexBuffer() { delete[] m_pData; }

unsigned char* WFlexBuffer::GetBuffer() { return m_pData; }

unsigned char* WFlexBuffer::ReserveBuffer(uint32_t n) { return Reserve(n) ? m_pData : nullptr; }

bool WFlexBuffer::SetData(const void* src, uint32_t n)
{
    if (!Reserve(n))
        return false;
    if (n > 0)
    {
        if (!src)
            return false;
        std::memcpy(m_pData, src, n);
    }
    m_nDataLen = static_cast<int32_t>(n);
    return true;
}

void WFlexBuffer::SetDataLen(int32_t n)
{
    m_nDataLen = n < 0 ? 0 : (n > m_nCapacity ? m_nCapacity : n);
}

int32_t WFlexBuffer::GetDataLen() { return m_nDataLen; }

int32_t WFlexBuffer::GetBufferSize() { return m_nCapacity; }

bool WFlexBuffer::Reserve(uint32_t n)
{
    if (n <= static_cast<uint32_t>(m_nCapacity))
        return true;
    // The capacity is a signed 32-bit count.
    if (n > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return false;
    // Freed before the new array is requested, so the two never exist together; this is why
    // growing loses the contents and resets the length. With a capacity of 100, Reserve(60) has
    // already returned above and keeps both.
    delete[] m_pData;
    m_pData = new (std::nothrow) unsigned char[n];
    m_nDataLen = 0;
    if (!m_pData)
    {
        m_nCapacity = 0;
        return false;
    }
    m_nCapacity = static_cast<int32_t>(n);
    return true;
}

} // namespace WBASELIB
