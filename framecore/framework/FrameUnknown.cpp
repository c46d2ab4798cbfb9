#include "FrameUnknown.h"

#include <algorithm>

namespace FRAMEWORKSDK {

std::atomic<int32_t> FrameObjectCount{0};

CFrameUnknown::CFrameUnknown(const char*, IUnknown* outer, IUnknown* framework)
    : m_self(this), m_pOwner(outer ? outer : &m_self), m_pFramework(framework)
{
    FrameObjectCount.fetch_add(1, std::memory_order_relaxed);
}

CFrameUnknown::~CFrameUnknown() { FrameObjectCount.fetch_sub(1, std::memory_order_acq_rel); }

HRESULT CFrameUnknown::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown)
        return GetInterface(static_cast<IUnknown*>(&m_self), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t CFrameUnknown::NonDelegatingAddRef()
{
    return std::max(m_nRef.fetch_add(1, std::memory_order_acq_rel) + 1, 1u);
}

uint32_t CFrameUnknown::NonDelegatingRelease()
{
    const uint32_t count = DropRef();
    if (count != 0)
        return std::max(count, 1u);
    // Anything during destruction that takes and drops a reference must not delete us twice.
    m_nRef.store(1, std::memory_order_relaxed);
    delete this;
    return 0;
}

} // namespace FRAMEWORKSDK
