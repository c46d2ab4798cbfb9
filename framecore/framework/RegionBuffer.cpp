/*
 * Keeps a data length and a user value over a region that the derived class supplies through
 * RegionData and RegionCapacity. SetData replaces the content and AppendData continues at the
 * current length; a refused write changes neither bytes nor length.
 */
#include "framework/RegionBuffer.h"

#include <cstring>

HRESULT RegionBuffer::GetUserData(void** out)
{
    if (!out)
        return E_POINTER;
    *out = m_pUserData;
    return S_OK;
}

HRESULT RegionBuffer::SetUserData(void* value)
{
    m_pUserData = value;
    return S_OK;
}

HRESULT RegionBuffer::GetDataLen(uint32_t* out)
{
    if (!out)
        return E_POINTER;
    *out = m_nDataLen;
    return S_OK;
}

// Sets the length alone: no byte is moved or cleared, and the next AppendData writes from this
// offset.
HRESULT RegionBuffer::SetDataLen(uint32_t length)
{
    m_nDataLen = length;
    return S_OK;
}

HRESULT RegionBuffer::GetBufferSize(uint32_t* out)
{
    if (!out)
        return E_POINTER;
    *out = RegionCapacity();
    return S_OK;
}

HRESULT RegionBuffer::GetBuffer(void** out)
{
    if (!out)
        return E_POINTER;
    *out = RegionData();
    return S_OK;
}

HRESULT RegionBuffer::SetData(const void* source, uint32_t length)
{
    if (!source)
        return E_POINTER;
    if (!RegionData() || length > RegionCapacity())
        return E_OUTOFMEMORY;
    std::memmove(RegionData(), source, length);
    m_nDataLen = length;
    return S_OK;
}

HRESULT RegionBuffer::AppendData(const void* source, uint32_t length)
{
    if (!source)
        return E_POINTER;
    // The sum is taken in 64 bits, so no length can wrap it past the check.
    if (!RegionData() || static_cast<uint64_t>(m_nDataLen) + length > RegionCapacity())
        return E_OUTOFMEMORY;
    // With capacity 100 and length 90, 10 more bytes fit exactly and 11 are refused.
    std::memmove(RegionData() + m_nDataLen, source, length);
    m_nDataLen += length;
    return S_OK;
}
