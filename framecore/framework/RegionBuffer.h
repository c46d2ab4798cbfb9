// The data side of a buffer over one fixed region of memory: its data length, its user value and
// the bounds every write is held to. Where the region lies and how the buffer is counted are the
// derived buffer's own.
#pragma once

#include "framework/IMemoryAllocator.h"

#include <cstdint>

class RegionBuffer : public IWBuffer
{
public:
    HRESULT GetUserData(void** out) override;
    HRESULT SetUserData(void* value) override;
    HRESULT GetDataLen(uint32_t* out) override;
    HRESULT SetDataLen(uint32_t length) override;
    HRESULT GetBufferSize(uint32_t* out) override;
    HRESULT GetBuffer(void** out) override;
    // Writes fail with E_OUTOFMEMORY past the region's end or without a region; a source may lie
    // inside the region itself.
    HRESULT SetData(const void* source, uint32_t length) override;
    HRESULT AppendData(const void* source, uint32_t length) override;

protected:
    RegionBuffer() = default;
    ~RegionBuffer() = default;
    // Empty and without a user value, as a buffer handed out anew must be.
    void ResetData()
    {
        m_nDataLen = 0;
        m_pUserData = nullptr;
    }

private:
    virtual uint8_t* RegionData() const = 0;
    virtual uint32_t RegionCapacity() const = 0;

    uint32_t m_nDataLen = 0;
    void* m_pUserData = nullptr;
};
