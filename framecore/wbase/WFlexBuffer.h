// Byte buffer that grows on demand and never shrinks: the element of the media buffer pools,
// which keep their buffers for the life of a stream so that warm-up is the only allocation.
#pragma once

#include <cstdint>

namespace WBASELIB {

class WFlexBuffer
{
public:
    explicit WFlexBuffer(uint32_t size = 0);
    virtual ~WFlexBuffer();
    WFlexBuffer(const WFlexBuffer&) = delete;
    WFlexBuffer& operator=(const WFlexBuffer&) = delete;

    virtual unsigned char* GetBuffer();
    // At least n bytes of room; the contents are lost when the buffer has to grow. Null when it
    // cannot grow.
    virtual unsigned char* ReserveBuffer(uint32_t n);
    // Copies n bytes to the start and makes them the data; false when the room cannot be had.
    virtual bool SetData(const void* src, uint32_t n);
    // For data written straight into GetBuffer. Kept within [0, capacity], so a consumer that
    // trusts GetDataLen never reads past the allocation.
    virtual void SetDataLen(int32_t n);
    virtual int32_t GetDataLen();
    virtual int32_t GetBufferSize();
    // Grows to n bytes when smaller (old contents lost); false when n cannot be allocated.
    virtual bool Reserve(uint32_t n);

private:
    int32_t m_nCapacity = 0;
    int32_t m_nDataLen = 0;
    unsigned char* m_pData = nullptr;
};

} // namespace WBASELIB
