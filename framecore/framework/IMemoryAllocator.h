// The framework's pooled, reference-counted byte buffers: how packets, media frames and protocol
// messages travel between the session, media and protocol layers. A buffer goes back to its pool
// when the last reference is released.
#pragma once

#include "framework/IUnknown.h"

#include <cstdint>

// {122CF2D6-086D-4E0A-AB0A-C5DDBADB40B9}
inline constexpr IID IID_IMemoryAllocator = {0x122CF2D6, 0x086D, 0x4E0A,
                                             {0xAB, 0x0A, 0xC5, 0xDD, 0xBA, 0xDB, 0x40, 0xB9}};
// {BE715D07-A80A-45AB-84E5-BEC729223813}
inline constexpr IID IID_IWBuffer = {0xBE715D07, 0xA80A, 0x45AB,
                                     {0x84, 0xE5, 0xBE, 0xC7, 0x29, 0x22, 0x38, 0x13}};

// The content, lengths and user data are unguarded: they belong to whoever holds the buffer.
class IWBuffer : public IUnknown
{
public:
    // E_POINTER for a null out.
    virtual HRESULT GetUserData(void** out) = 0;
    // A value of the holder's; never interpreted or freed; cleared when the buffer is pooled.
    virtual HRESULT SetUserData(void* value) = 0;
    virtual HRESULT GetDataLen(uint32_t* out) = 0;
    // Stored as given: keeping it within the capacity is the holder's task.
    virtual HRESULT SetDataLen(uint32_t length) = 0;
    virtual HRESULT GetBufferSize(uint32_t* out) = 0;
    virtual HRESULT GetBuffer(void** out) = 0;
    // Copies to the start and sets the data length. E_POINTER for a null source, E_OUTOFMEMORY
    // when it does not fit; a failure changes nothing.
    virtual HRESULT SetData(const void* source, uint32_t length) = 0;
    // Copies behind the data in use. E_POINTER for a null source, E_OUTOFMEMORY when it does
    // not fit; a failure changes nothing.
    virtual HRESULT AppendData(const void* source, uint32_t length) = 0;

protected:
    ~IWBuffer() = default;
};

class IMemoryAllocator : public IUnknown
{
public:
    // A zero-filled buffer of at least size bytes, data length 0, no user data, one reference
    // for the caller. E_OUTOFMEMORY above the maximum size or without memory (*out untouched
    // for the first, null otherwise); E_POINTER for a null out.
    virtual HRESULT Alloc(uint32_t size, IWBuffer** out) = 0;
    // As Alloc, but the bytes are left as the pool holds them (a former holder's data): only for
    // a caller that writes every byte before it is read or sent, and sends only the data length
    // it set, such as a packet built or collected whole. Zero-filling a buffer that is about to
    // be overwritten costs as much as the copy that fills it.
    virtual HRESULT AllocUnfilled(uint32_t size, IWBuffer** out) { return Alloc(size, out); }

protected:
    ~IMemoryAllocator() = default;
};
