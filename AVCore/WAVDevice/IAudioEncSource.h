// An encoded-audio source: the audio device's capture path, or another producer of encoded
// frames, to which the media sender registers as a sink.
#pragma once

#include "WAVDevice/IAudioDataSink.h"

#include "framework/IUnknown.h"

// {557CA888-1602-4CCB-B737-1AFE31E66FA9}
inline constexpr IID IID_IAudioEncSource = {0x557CA888, 0x1602, 0x4CCB,
                                            {0xB7, 0x37, 0x1A, 0xFE, 0x31, 0xE6, 0x6F, 0xA9}};

// Parameters of SetParam/GetParam (4-byte values).
enum : uint32_t
{
    AUDIO_PARAM_ENC_CODEC = 0x1006,
    AUDIO_PARAM_ENC_BITRATE = 0x1015, // bit/s
};

class IAudioEncSource : public IUnknown
{
public:
    virtual HRESULT AddDataSink(IAudioDataSink* sink, uint64_t userValue) = 0;
    virtual HRESULT RemoveDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT SetParam(uint32_t type, const void* value, uint32_t size) = 0;
    virtual HRESULT GetParam(uint32_t type, void* value, uint32_t size) = 0;
    virtual HRESULT Enable(bool enable) = 0;

protected:
    ~IAudioEncSource() = default;
};
