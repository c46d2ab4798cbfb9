// Receiver of audio blocks: encoded capture frames (each beginning with the full audio header),
// raw or processed capture PCM, or played blocks, depending on where it is registered.
#pragma once

#include <cstdint>

class IAudioDataSink
{
public:
    // The sink may write into the block until it returns (the media sender rewrites the header
    // in place and puts it back). The result is ignored.
    virtual int32_t OnAudioData(const void* data, uint32_t length, uint64_t userValue) = 0;

protected:
    ~IAudioDataSink() = default;
};
