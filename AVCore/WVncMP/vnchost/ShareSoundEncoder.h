// The encoder behind the shared sound: 20 ms of PCM in, one audio packet (transport audio
// header and payload) out. The source makes one per start through a factory, so tests can put
// a recording encoder where the audio processor sits.
#pragma once

#include "waudiofilter/conversion/WaveFormat.h"

#include <cstdint>
#include <functional>
#include <memory>

class IConfigCenter;

namespace vnchost
{

class IShareSoundEncoder
{
public:
    virtual ~IShareSoundEncoder() = default;
    // The packet's length in out, or 0 when no packet came of this PCM (silence, failure).
    virtual uint32_t Encode(const uint8_t* pcm, uint32_t length, uint8_t* out,
                            uint32_t capacity) = 0;
};

// Null when no encoder can be made for the format.
using ShareSoundEncoderFactory = std::function<std::unique_ptr<IShareSoundEncoder>(
    const WaveFormatEx& format, IConfigCenter* config)>;

// The audio processor of the encode chain at 32 kbit/s, the wave format as its input.
std::unique_ptr<IShareSoundEncoder> CreateProcesserSoundEncoder(const WaveFormatEx& format,
                                                                IConfigCenter* config);

} // namespace vnchost
