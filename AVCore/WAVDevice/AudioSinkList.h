// The receivers of one kind of audio block (see SinkList.h).
#pragma once

#include "WAVDevice/IAudioDataSink.h"
#include "WAVDevice/SinkList.h"

namespace av_device {

class CAudioSinkList : public CSinkList<IAudioDataSink>
{
public:
    void Deliver(const void* data, uint32_t length)
    {
        ForEach([&](IAudioDataSink* sink, uint64_t userValue) { sink->OnAudioData(data, length, userValue); });
    }
};

} // namespace av_device
