/*
 * A reference-counted buffer view over part of a kept read: the constructor takes one reference to
 * the read, and the destructor, run by the last Release, gives it back.
 */
#include "sessionmanager/packets/StreamSlice.h"

#include "sessionmanager/packets/HeldRead.h"

#include <new>

StreamSlice* StreamSlice::Make(HeldRead* read, uint8_t* data, uint32_t length)
{
    if (!read || !data)
        return nullptr;
    return new (std::nothrow) StreamSlice(read, data, length);
}

StreamSlice::StreamSlice(HeldRead* read, uint8_t* data, uint32_t length) : m_read(read), m_data(data), m_size(length)
{
    SetDataLen(length);
    // Taken only once the slice exists, so a failed allocation leaves the read's count untouched.
    // The caller keeps its own reference either way.
    m_read->AddRef();
}

StreamSlice::~StreamSlice() { m_read->Release(); }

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
