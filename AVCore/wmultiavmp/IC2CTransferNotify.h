// Callbacks of the optional client-to-client relay component into the media processor. They may
// arrive on any thread of the relay.
#pragma once

#include "wbase/WTypes.h"

#include <cstdint>

class IC2CTransferNotify
{
public:
    // The stream now arrives from another client (recv 1) or no longer does (0).
    virtual HRESULT OnRecvFromC2C(uint32_t mediaUserId, uint8_t mediaType, uint8_t mediaId, uint16_t recv) = 0;
    // This client is to relay the stream to other clients (send 1) or to stop (0).
    virtual HRESULT OnSendToC2C(uint32_t mediaUserId, uint8_t mediaType, uint8_t mediaId, uint16_t send) = 0;
    // Media of one stream received from another client.
    virtual HRESULT OnC2CData(uint32_t mediaUserId, uint8_t mediaType, uint8_t mediaId, const uint8_t* data,
                              uint16_t length) = 0;

protected:
    ~IC2CTransferNotify() = default;
};
