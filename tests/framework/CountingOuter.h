// An outer object for aggregated components in tests: counts the references it receives.
#pragma once

#include "framework/IUnknown.h"

struct CountingOuter : IUnknown
{
    HRESULT QueryInterface(REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }

    uint32_t refs = 0;
};
