/*
 * Forwards outside reference calls to the owner, and when the last reference goes, empties the
 * buffer and puts it back into its pool.
 */
#include "framework/CWBuffer.h"

CWBuffer::CWBuffer() : CFrameUnknown("WBuffer", nullptr, nullptr) {}

CWBuffer::~CWBuffer() = default;

HRESULT CWBuffer::QueryInterface(REFIID iid, void** out) { return GetOwner()->QueryInterface(iid, out); }

uint32_t CWBuffer::AddRef() { return GetOwner()->AddRef(); }

uint32_t CWBuffer::Release() { return GetOwner()->Release(); }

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
    // Reset comes first, because once returned the object may be handed out again.
    ResetData();
    WBASELIB::WSizeClassPool::Return(this);
    return 0;
}
