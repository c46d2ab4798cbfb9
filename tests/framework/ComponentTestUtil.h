// Helpers for the component tests: a counting outer object for aggregation and a reference-count
// probe.
#pragma once

#include "framework/IUnknown.h"

#include <atomic>
#include <cstdint>

namespace frametest {

// Stands in for the framework object: owns the counts of the services aggregated into it and
// never destroys itself.
class FakeOuter final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        ++queries;
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown)
        {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // Services answer for themselves; this outer knows none by name.
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }

    std::atomic<uint32_t> refs{0};
    std::atomic<int> queries{0};
};

// The current count of an interface, read by a balanced AddRef/Release pair.
template <typename TInterface>
uint32_t RefCountOf(TInterface* p)
{
    p->AddRef();
    return p->Release();
}

} // namespace frametest
