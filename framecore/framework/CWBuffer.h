// The memory allocator's buffer: a slice of a pooled block, counted through CFrameUnknown. A
// pooled buffer has count 0; the allocator hands it out with 1, and the release that brings it
// back to 0 returns it to its size class instead of deleting it.
#pragma once

#include "framework/FrameUnknown.h"
#include "framework/RegionBuffer.h"
#include "wbase/WSizeClassPool.h"

#include <cstdint>

class CWBuffer : public RegionBuffer, public FRAMEWORKSDK::CFrameUnknown, public WBASELIB::WPooledSlot
{
public:
    CWBuffer();
    ~CWBuffer() override;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    uint32_t NonDelegatingRelease() override;

private:
    uint8_t* RegionData() const override { return SlotData(); }
    uint32_t RegionCapacity() const override { return SlotCapacity(); }
};
