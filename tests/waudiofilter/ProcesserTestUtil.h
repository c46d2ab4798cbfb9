// Helpers of the encode chain tests: formats, capture PCM, a processer through the C
// interface, and packets pulled out of it.
#pragma once

#include "waudiofilter/encoding/AudioProcesserParam.h"
#include "waudiofilter/encoding/WAudioProcesser.h"

#include "framework/ConfigCenter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace audiotest {

inline WaveFormatEx Pcm(uint32_t rate, uint16_t channels)
{
    WaveFormatEx format{};
    InitPcmWaveFormat(&format, rate, channels);
    return format;
}

// Lets Processer hand the object back to the C interface. A null handle never reaches the destroy
// call.
struct ProcesserDeleter
{
    void operator()(WAudioProcesser* p) const { WAudio_Processer_Destroy(p); }
};
using Processer = std::unique_ptr<WAudioProcesser, ProcesserDeleter>;

// A configuration centre with the three flags of the selection table.
class Flags
{
public:
    // Takes one reference, which the destructor releases. Copying is deleted because two objects
    // would then release the same reference.
    Flags(bool header, bool stereo, bool rate48k) : m_config(new CConfigCenter(nullptr))
    {
        m_config->AddRef();
        m_config->Set("avcore.trans.audioheader.v1", header ? "TRUE" : "FALSE");
        m_config->Set("avcore.audio.channel.stereo", stereo ? "TRUE" : "FALSE");
        m_config->Set("avcore.audio.sample.48k", rate48k ? "TRUE" : "FALSE");
    }
    ~Flags() { m_config->Release(); }
    Flags(const Flags&) = delete;
    Flags& operator=(const Flags&) = delete;
    // Borrowed: no reference is added for the caller.
    IConfigCenter* Get() const { return m_config; }

private:
    CConfigCenter* m_config;
};

inline Processer MakeProcesser(bool autoSelect, uint8_t codec, const WaveFormatEx& in, const WaveFormatEx& enc,
                               IConfigCenter* config = nullptr)
{
    // A local, so the pointer passed to the create call is good only while that call runs.
    const AudioProcesserParam param{codec, in, enc};
    return Processer(WAudio_Processer_Create(autoSelect, &param, config));
}

// Returns -1 when the read is refused. The 4 is the size of the int32_t in bytes.
inline int32_t GetParam(WAudioProcesser* p, uint32_t id)
{
    int32_t v = -1;
    return WAudio_Processer_GetParam(p, id, &v, 4) ? v : -1;
}

inline bool SetParam(WAudioProcesser* p, uint32_t id, int32_t v)
{
    return WAudio_Processer_SetParam(p, id, &v, 4);
}

// Feeds the PCM in pieces of `chunk` bytes (10 ms blocks by default) and keeps every packet.
inline std::vector<std::vector<uint8_t>> EncodePcm(WAudioProcesser* p, const std::vector<int16_t>& pcm,
                                                   uint32_t chunkBytes, uint32_t capacity = 4000)
{
    std::vector<std::vector<uint8_t>> packets;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    const size_t total = pcm.size() * 2;
    // chunkBytes must not be zero, or off would never advance. Bytes at the end that do not fill a
    // chunk are not fed.
    for (size_t off = 0; off + chunkBytes <= total; off += chunkBytes)
    {
        std::vector<uint8_t> out(capacity);
        audio_filter::AudioCodecFrame frame{};
        frame.input = bytes + off;
        frame.inputLength = chunkBytes;
        frame.output = out.data();
        frame.outputCapacity = capacity;
        // False is normal here: a chain that packs 40 ms per packet has nothing to give for three
        // of every four 10 ms chunks.
        if (WAudio_Processer_Encode(p, &frame))
        {
            // Cuts the buffer from its full capacity to the packet's real length, since callers
            // check packet sizes.
            out.resize(static_cast<size_t>(frame.outputLength));
            packets.push_back(std::move(out));
        }
    }
    // PCM short of a packet stays in the processer, so a caller can feed a stream over many calls,
    // as PlayThrough does with one 10 ms block each time.
    return packets;
}

} // namespace audiotest
