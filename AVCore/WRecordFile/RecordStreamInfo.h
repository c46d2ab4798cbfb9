// What the screen recorder tells the MP4 writer about a recording's streams, and the callback
// interface the writer is handed at open.
#pragma once

#include "waudiofilter/conversion/WaveFormat.h"
#include "wbase/WTypes.h"

#include <cstdint>

namespace wrecordfile {

inline constexpr uint32_t kCompressionRgb = 0; // uncompressed RGB; with 32 bits, BGRA
inline constexpr uint32_t kCompressionBitfields = 3;

struct RecordStreamInfo
{
    uint16_t wReserved = 0;
    uint32_t dwAudioBitrate = 0; // bit/s
    uint8_t bReserved = 0;
    uint32_t dwReserved = 0;     // 80 when filled
    WaveFormatEx audioFormat{};
    uint16_t wVideoWidth = 0;
    uint16_t wVideoHeight = 0;
    uint16_t wVideoFrameRate = 0;
    uint16_t wVideoBitCount = 0;
    uint32_t dwVideoCompression = 0; // kCompressionRgb, kCompressionBitfields or a FOURCC
    uint16_t wVideoEncoder = 0;
    uint16_t wVideoReserved[4] = {};
    uint32_t dwVideoBitrate = 0; // bit/s
    uint8_t bHasAudio = 0;
    uint8_t bHasVideo = 0;
};

// Handed to the writer at open; the writer never calls it.
class IStreamCallback
{
public:
    virtual HRESULT OnStreamEvent(uint32_t event, uint64_t value) = 0;

protected:
    ~IStreamCallback() = default;
};

} // namespace wrecordfile
