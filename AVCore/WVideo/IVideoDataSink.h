// Receiver of encoded video frames; each begins with the full video header (VideoFrameHeader).
#pragma once

#include "wbase/WTypes.h"

#include <cstdint>

class IVideoDataSink
{
public:
    // The sink may write into the frame until it returns (the media sender rewrites the header
    // in place and puts it back).
    virtual HRESULT OnVideoData(uint64_t userValue, const void* data, uint32_t length, bool keyFrame) = 0;

protected:
    ~IVideoDataSink() = default;
};
