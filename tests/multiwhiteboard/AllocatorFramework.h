// The framework as the whiteboard core asks it: for the memory allocator only. Shared by the
// core's tests and the fuzz target that drives the same core.
#pragma once

#include "framework/MemoryAllocator.h"

namespace wbtest {

class AllocatorFramework final : public IUnknown
{
public:
    AllocatorFramework() : m_allocator(new CMemoryAllocator(nullptr)) { m_allocator->AddRef(); }
    ~AllocatorFramework() { m_allocator->Release(); }
    AllocatorFramework(const AllocatorFramework&) = delete;
    AllocatorFramework& operator=(const AllocatorFramework&) = delete;

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid != IID_IMemoryAllocator)
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        m_allocator->AddRef();
        *out = static_cast<IMemoryAllocator*>(m_allocator);
        return S_OK;
    }
    // The framework outlives every user: counting its references would only hide a fault.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

private:
    CMemoryAllocator* m_allocator;
};

} // namespace wbtest
