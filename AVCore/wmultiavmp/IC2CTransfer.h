// The optional client-to-client relay component. It is not part of this system: creating it
// fails, and every user tests the pointer.
#pragma once

#include "wmultiavmp/IC2CTransferNotify.h"

#include "framework/IUnknown.h"

#include <cstdint>

// {5C2E1A9B-3D47-4F0C-9E61-7B8A2C4D6E10}
inline constexpr CLSID CLSID_C2CTransfer = {0x5C2E1A9B, 0x3D47, 0x4F0C,
                                            {0x9E, 0x61, 0x7B, 0x8A, 0x2C, 0x4D, 0x6E, 0x10}};
// {8F4B6C21-0A93-4E57-B2D8-1C3E5F7A9B02}
inline constexpr IID IID_IC2CTransfer = {0x8F4B6C21, 0x0A93, 0x4E57,
                                         {0xB2, 0xD8, 0x1C, 0x3E, 0x5F, 0x7A, 0x9B, 0x02}};

class IC2CTransfer : public IUnknown
{
public:
    // Joins the local group (multicast address and port) as this user; notifications go to notify.
    virtual HRESULT Start(const GUID* guid, uint32_t userId, const char* multicastAddr, uint16_t port,
                          IC2CTransferNotify* notify) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT AddStream(uint32_t userId, uint8_t mediaType, uint8_t mediaId) = 0;
    virtual HRESULT RemoveStream(uint32_t userId, uint8_t mediaType, uint8_t mediaId) = 0;
    virtual HRESULT SendData(uint32_t userId, uint8_t mediaType, uint8_t mediaId, const uint8_t* data,
                             uint16_t length) = 0;

protected:
    ~IC2CTransfer() = default;
};
