#include "framework/CWBuffer.h"

#include <cstring>

CWBuffer::CWBuffer() : CFrameUnknown("WBuffer", nullptr, nullptr) {}

CWBuffer::~CWBuffer() = default;

HRESULT CWBuffer::QueryInterface(REFIID iid, void** out) { return GetOwner()->QueryInterface(iid, out); }

uint32_t CWBuffer::AddRef() { return GetOwner()->AddRef(); }

uint32_t CWBuffer::Release() { return GetOwner()->Release(); }

HRESULT CWBuffer::GetUserData(void** out)
{
    if (!out)
        return E_POINTER;
    *out = m_pUserData;
    return S_OK;
}

HRESULT CWBuffer::SetUserData(void* value)
{
    m_pUserData = value;
    return S_OK;
}

HRESULT CWBuffer::GetDataLen(uint32_t* out)
{
    if (!out)
        return E_POINTER;
    *out = m_nDataLen;
    return S_OK;
}

HRESULT CWBuffer::SetDataLen(uint32_t length)
{
    m_nDataLen = length;
    return S_OK;
}

HRESULT CWBuffer::GetBufferSize(uint32_t* out)
{
    if (!out)
        return E_POINTER;
    *out = SlotCapacity();
    return S_OK;
}

HRESULT CWBuffer::GetBuffer(void** out)
{
    if (!out)
        return E_POINTER;
    *out = SlotData();
    return S_OK;
}

HRESULT CWBuffer::SetData(const void* source, uint32_t length)
{
    if (!source)
        return E_POINTER;
    if (!SlotData() || length > SlotCapacity())
        return E_OUTOFMEMORY;
    std::memcpy(SlotData(), source, length);
    m_nDataLen = length;
    return S_OK;
}

HRESULT CWBuffer::AppendData(const void* source, uint32_t length)
{
    if (!source)
        return E_POINTER;
    // The sum is taken in 64 bits, so no length can wrap it past the check.
    if (!SlotData() || static_cast<uint64_t>(m_nDataLen) + length > SlotCapacity())
        return E_OUTOFMEMORY;
    std::memcpy(SlotData() + m_nDataLen, source, length);
    m_nDataLen += length;
    return S_OK;
}

HRESULT CWBuffer::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IWBuffer)
        return GetInterface(static_cast<IWBuffer*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

uint32_t CWBuffer::NonDelegatingRelease()
{
    const uint32_t count = DropRef();
    if (count != 0)
        return count;
    m_nDataLen = 0;
    m_pUserData = nullptr;
    WBASELIB::WSizeClassPool::Return(this);
    return 0;
}
