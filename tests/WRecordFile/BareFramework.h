// The framework object as far as the recorder asks it: nothing, so no configuration centre and
// no log centre.
#pragma once

#include "framework/IUnknown.h"

namespace record_test {

class BareFramework final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

} // namespace record_test
