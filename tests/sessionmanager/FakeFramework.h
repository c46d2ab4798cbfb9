// A framework object that hands out the services the session layer asks for; each service can
// be withheld to exercise a failing start.
#pragma once

#include "FakeBuffers.h"
#include "FakeNetwork.h"

#include "framework/IConfigCenter.h"
#include "framework/ITimerAllocator.h"

#include <atomic>

class FakeTimerAllocator final : public ITimerAllocator
{
public:
    HRESULT QueryInterface(REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    uint32_t SetTimer(uint32_t, const WBASE_NOTIFY*) override { return 0; }
    HRESULT KillTimer(uint32_t) override { return S_OK; }

    std::atomic<uint32_t> refs{1};
};

class FakeFramework final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        IUnknown* service = nullptr;
        if (iid == IID_IWNetwork && giveNetwork)
            service = &network;
        else if (iid == IID_IMemoryAllocator && giveMemory)
            service = &memory;
        else if (iid == IID_ITimerAllocator && giveTimer)
            service = &timers;
        else if (iid == IID_IConfigCenter && configCenter)
            service = configCenter;
        if (!service)
            return E_NOINTERFACE;
        service->AddRef();
        *out = service;
        return S_OK;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    // Every service holds only the test's own reference again.
    bool AllReleased() const { return network.RefCount() == 1 && memory.refs == 1 && timers.refs == 1; }

    FakeNetwork network;
    FakeAllocator memory;
    FakeTimerAllocator timers;
    bool giveNetwork = true;
    bool giveMemory = true;
    bool giveTimer = true;
    IConfigCenter* configCenter = nullptr; // not served unless set
};
