// The memory allocator's buffer: a slice of a pooled block, counted through CFrameUnknown. A
// pooled buffer has count 0; the allocator hands it out with 1, and the release that brings it
// back to 0 returns it to its size class instead of deleting it.
#pragma once

#include "framework/FrameUnknown.h"
#include "framework/IMemoryAllocator.h"
#include "wbase/WSizeClassPool.h"

#include <cstdint>

class CWBuffer : public IWBuffer, public FRAMEWORKSDK::CFrameUnknown, public WBASELIB::WPooledSlot
{
public:
    CWBuffer();
    ~CWBuffer() override;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    HRESULT GetUserData(void** out) override;
    HRESULT SetUserData(void* value) override;
    HRESULT GetDataLen(uint32_t* out) override;
    HRESULT SetDataLen(uint32_t length) override;
    HRESULT GetBufferSize(uint32_t* out) override;
    HRESULT GetBuffer(void** out) override;
    HRESULT SetData(const void* source, uint32_t length) override;
    HRESULT AppendData(const void* source, uint32_t length) override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    uint32_t NonDelegatingRelease() override;

private:
    uint32_t m_nDataLen = 0;
    void* m_pUserData = nullptr;
};
