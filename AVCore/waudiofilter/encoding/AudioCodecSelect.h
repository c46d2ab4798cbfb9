// The encode chain's choice of codec, bitrate and format: from a requested bitrate through the
// selection table (auto-select), or by snapping a request to the bitrates one codec and
// format allow.
#pragma once

#include <cstdint>

namespace audio_filter {

// What the selection table's rows need: the transport audio header flag admits the Opus rows,
// the stereo and 48 kHz flags their variants.
struct CodecSelectFlags
{
    bool header = false;
    bool stereo = false;
    bool rate48k = false;
};

struct CodecChoice
{
    uint32_t bitrate;
    uint8_t codecId;
    uint16_t channels;
    uint32_t sampleRate;
};

// The eligible row whose requested bitrate is nearest to the request (the lower row on a tie).
// False when no row is.
bool SelectCodecByBitrate(int64_t requested, const CodecSelectFlags& flags, CodecChoice* choice);

// The allowed bitrate of this codec, channel count and rate nearest to the request (the first
// on a tie); false when the table has no such row.
bool SnapBitrate(int64_t requested, uint8_t codecId, uint16_t channels, uint32_t sampleRate, uint32_t* bitrate);

} // namespace audio_filter
