#include "sessionmanager/packets/StreamSlice.h"

#include "wbase/WMemoryAllocator.h"

#include <cstring>
#include <new>

StreamSlice* StreamSlice::Make(WBASELIB::WBuffer* holder, uint8_t* data, uint32_t length)
{
    if (!holder || !data)
        return nullptr;
    return new (std::nothrow) StreamSlice(holder, data, length);
}

StreamSlice::StreamSlice(WBASELIB::WBuffer* holder, uint8_t* data, uint32_t length)
    : m_holder(holder), m_data(data), m_size(length), m_dataLen(length)
{
    m_holder->AddRef();
}

StreamSlice::~StreamSlice() { m_holder->Release(); }

HRESULT StreamSlice::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IWBuffer || iid == IID_IUnknown)
    {
        AddRef();
        *out = static_cast<IWBuffer*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t StreamSlice::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t StreamSlice::Release()
{
    const uint32_t left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT StreamSlice::GetUserData(void** out)
{
    if (!out)
        return E_POINTER;
    *out = m_userData;
    return S_OK;
}

HRESULT StreamSlice::SetUserData(void* value)
{
    m_userData = value;
    return S_OK;
}

HRESULT StreamSlice::GetDataLen(uint32_t* out)
{
    if (!out)
        return E_POINTER;
    *out = m_dataLen;
    return S_OK;
}

HRESULT StreamSlice::SetDataLen(uint32_t length)
{
    m_dataLen = length;
    return S_OK;
}

HRESULT StreamSlice::GetBufferSize(uint32_t* out)
{
    if (!out)
        return E_POINTER;
    *out = m_size;
    return S_OK;
}

HRESULT StreamSlice::GetBuffer(void** out)
{
    if (!out)
        return E_POINTER;
    *out = m_data;
    return S_OK;
}

HRESULT StreamSlice::SetData(const void* source, uint32_t length)
{
    if (!source)
        return E_POINTER;
    if (length > m_size)
        return E_OUTOFMEMORY;
    std::memmove(m_data, source, length);
    m_dataLen = length;
    return S_OK;
}

HRESULT StreamSlice::AppendData(const void* source, uint32_t length)
{
    if (!source)
        return E_POINTER;
    if (static_cast<uint64_t>(m_dataLen) + length > m_size)
        return E_OUTOFMEMORY;
    std::memmove(m_data + m_dataLen, source, length);
    m_dataLen += length;
    return S_OK;
}
