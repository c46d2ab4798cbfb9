/*
 * Serves buffer requests from the pool of size classes that Init sets up. Alloc and AllocUnfilled
 * differ only in the zero-fill flag they pass to Take, which checks the size, picks the class and
 * takes the caller's reference. The plain IUnknown calls go to the owner, so an aggregate shows
 * one identity and one count, while the non-delegating query answers for this object itself.
 */
#include "framework/MemoryAllocator.h"

#include "framework/CWBuffer.h"
#include "framework/FrameLog.h"

#include <cstring>

CMemoryAllocator::CMemoryAllocator(IUnknown* outer)
    : CFrameUnknown("MemoryAllocator", outer, nullptr), m_pool(&WBASELIB::WPooledArrayOf<CWBuffer>::Make)
{
}

CMemoryAllocator::~CMemoryAllocator() { Clear(); }

HRESULT CMemoryAllocator::QueryInterface(REFIID iid, void** out)
{
    return GetOwner()->QueryInterface(iid, out);
}

uint32_t CMemoryAllocator::AddRef() { return GetOwner()->AddRef(); }

uint32_t CMemoryAllocator::Release() { return GetOwner()->Release(); }

HRESULT CMemoryAllocator::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IMemoryAllocator)
        return GetInterface(static_cast<IMemoryAllocator*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

bool CMemoryAllocator::Init(uint32_t cbAlign, uint32_t maxSize, uint32_t incCount)
{
    if (!m_pool.Init(cbAlign, maxSize, incCount))
        return false;
    FRAME_LOGT("Int memory allocator,cbAlign = %d,MaxSize = %d,IncCount = %d,ArraySize = %d,Shift = %d.\n",
               static_cast<int>(cbAlign), static_cast<int>(maxSize), static_cast<int>(incCount),
               static_cast<int>(m_pool.GetArraySize()), static_cast<int>(m_pool.GetShift()));
    return true;
}

void CMemoryAllocator::Clear() { m_pool.Clear(); }

HRESULT CMemoryAllocator::Alloc(uint32_t size, IWBuffer** out) { return Take(size, true, out); }

HRESULT CMemoryAllocator::AllocUnfilled(uint32_t size, IWBuffer** out) { return Take(size, false, out); }

// A size over the maximum is refused before out is looked at, so *out keeps its old value there;
// the failures after the null check leave it null.
HRESULT CMemoryAllocator::Take(uint32_t size, bool zeroFill, IWBuffer** out)
{
    if (size > m_pool.GetMaxSize())
    {
        FRAME_LOGT("Alloc memory failed,size %d out of maxsize %d.\n", static_cast<int>(size),
                   static_cast<int>(m_pool.GetMaxSize()));
        return E_OUTOFMEMORY;
    }
    if (!out)
        return E_POINTER;
    const uint32_t index = m_pool.ClassOf(size);
    *out = nullptr;
    if (index >= m_pool.GetArraySize())
    {
        FRAME_LOGT("Alloc memory failed,array index %d out of array size %d.\n", static_cast<int>(index),
                   static_cast<int>(m_pool.GetArraySize()));
        return E_OUTOFMEMORY;
    }
    // The refill count follows the requested size, not the class: 0xFFFFF bytes still pass the
    // full count, 0x100000 bytes pass 1.
    auto* buffer = static_cast<CWBuffer*>(
        m_pool.Take(index, size < kSingleRefillSize ? m_pool.GetIncCount() : 1));
    if (!buffer)
        return E_OUTOFMEMORY;
    // Clears the whole slot, not just the requested bytes, since a reused slot can still hold its
    // last user's data.
    if (zeroFill)
        std::memset(buffer->SlotData(), 0, buffer->SlotCapacity());
    buffer->NonDelegatingAddRef();
    *out = buffer;
    return S_OK;
}
