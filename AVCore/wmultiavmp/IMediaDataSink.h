// Receiver of every frame a media session sends or receives (the local recorder). Called on
// the thread that delivers the frame.
#pragma once

#include <cstdint>

class IMediaDataSink
{
public:
    virtual void OnMediaData(uint8_t mediaType, uint8_t mediaId, const uint8_t* data, uint32_t length, uint32_t userId,
                             uint64_t userValue) = 0;

protected:
    ~IMediaDataSink() = default;
};
