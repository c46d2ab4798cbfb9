// The framework object as the media sessions see it, with the timer service replaced by one of
// the test's (a manual one, mostly): every other interface is answered by the real framework
// behind it.
#pragma once

#include "ManualTimerAllocator.h"

#include "framework/IUnknown.h"

namespace fakes {

class FrameworkShim final : public IUnknown
{
public:
    FrameworkShim(IUnknown* framework, ITimerAllocator* timers) : m_pFramework(framework), m_pTimers(timers) {}

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_ITimerAllocator)
            return m_pTimers->QueryInterface(iid, out);
        if (!m_pFramework)
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return m_pFramework->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

private:
    IUnknown* m_pFramework;
    ITimerAllocator* m_pTimers;
};

} // namespace fakes
