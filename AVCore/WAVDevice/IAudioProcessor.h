// The encode chain as a component: captured PCM in, audio packets behind the transport audio
// header out, with a fixed codec (no auto-selection by bitrate).
#pragma once

#include "framework/IUnknown.h"

#include <cstdint>

struct AudioProcesserParam;
class IConfigCenter;
namespace audio_filter {
struct AudioCodecFrame;
}

// {49DC2814-76DD-47FF-A382-2A4A7C6CC3EA}
inline constexpr IID IID_IAudioProcessor = {0x49DC2814, 0x76DD, 0x47FF,
                                            {0xA3, 0x82, 0x2A, 0x4A, 0x7C, 0x6C, 0xC3, 0xEA}};
// {A18A0F2B-0503-4DA0-9595-0261144A72EA}
inline constexpr CLSID CLSID_AudioProcessor = {0xA18A0F2B, 0x0503, 0x4DA0,
                                               {0x95, 0x95, 0x02, 0x61, 0x14, 0x4A, 0x72, 0xEA}};

class IAudioProcessor : public IUnknown
{
public:
    // Replaces any processer; a given configuration centre replaces the one held. E_POINTER for
    // a null parameter, E_FAIL when the processer cannot be made.
    virtual HRESULT Create(const AudioProcesserParam* param, IConfigCenter* config) = 0;
    virtual HRESULT Destroy() = 0;
    virtual HRESULT SetParam(uint32_t type, const void* value, uint32_t size) = 0;
    // The mean energy of the last two packets, 0 without a processer.
    virtual int32_t GetEnergy() = 0;
    // S_OK when a packet was written into the frame's output.
    virtual HRESULT Encode(audio_filter::AudioCodecFrame* frame) = 0;
    // Input bytes of one 20 ms frame, 0 without a processer.
    virtual uint32_t GetFrameSize() = 0;
    virtual HRESULT GetParam(uint32_t type, void* value, uint32_t size) = 0;

protected:
    ~IAudioProcessor() = default;
};
