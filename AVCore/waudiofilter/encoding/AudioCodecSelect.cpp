/*
 * Maps a wanted bitrate to a supported one by nearest match in two constant tables.
 * SelectCodecByBitrate may change codec, channels and rate together, limited by the feature flags,
 * while SnapBitrate keeps those three and moves only the bitrate. Both scan in table order and
 * replace a candidate only for a strictly smaller distance, so row order decides ties.
 */
#include "waudiofilter/encoding/AudioCodecSelect.h"

#include "waudiofilter/codec/AudioCodec.h"

#include <cstdlib>
#include <initializer_list>

namespace audio_filter {

namespace {

// Bits that combine in one row, so new values must be powers of two.
enum Needs : uint8_t
{
    kNone = 0,
    kHeader = 1,
    kStereo = 2,
    k48k = 4,
};

struct SelectRow
{
    uint32_t requested;
    CodecChoice choice;
    uint8_t needs;
};

// The first number is only the matching key; the bitrate used is in choice and can differ, as 6000
// leads to 6600. Among rows with the same key the first eligible one wins, so the more demanding
// variants must stand above the plainer ones.
constexpr SelectRow kSelectRows[] = {
    {6000, {6600, AUDIO_CODEC_AMRWB, 1, 16000}, kNone},
    {8000, {8000, AUDIO_CODEC_G7221, 1, 16000}, kNone},
    {12000, {12000, AUDIO_CODEC_OPUS, 1, 16000}, kHeader},
    {12000, {12650, AUDIO_CODEC_AMRWB, 1, 16000}, kNone},
    {12000, {12000, AUDIO_CODEC_G7221, 1, 16000}, kNone},
    {16000, {16000, AUDIO_CODEC_OPUS, 1, 48000}, kHeader | k48k},
    {16000, {16000, AUDIO_CODEC_OPUS, 1, 16000}, kHeader},
    {16000, {18250, AUDIO_CODEC_AMRWB, 1, 16000}, kNone},
    {24000, {24000, AUDIO_CODEC_OPUS, 2, 48000}, kHeader | kStereo | k48k},
    {24000, {24000, AUDIO_CODEC_OPUS, 2, 16000}, kHeader | kStereo},
    {24000, {24000, AUDIO_CODEC_OPUS, 1, 48000}, kHeader | k48k},
    {24000, {24000, AUDIO_CODEC_OPUS, 1, 16000}, kHeader},
    {24000, {23850, AUDIO_CODEC_AMRWB, 1, 16000}, kNone},
    {24000, {24000, AUDIO_CODEC_G7221, 1, 16000}, kNone},
    {32000, {32000, AUDIO_CODEC_OPUS, 2, 48000}, kHeader | kStereo | k48k},
    {32000, {32000, AUDIO_CODEC_OPUS, 2, 16000}, kHeader | kStereo},
    {32000, {32000, AUDIO_CODEC_OPUS, 1, 48000}, kHeader | k48k},
    {32000, {32000, AUDIO_CODEC_OPUS, 1, 16000}, kHeader},
    {32000, {32000, AUDIO_CODEC_G7221, 1, 16000}, kNone},
    {48000, {48000, AUDIO_CODEC_OPUS, 2, 48000}, kHeader | kStereo | k48k},
    {64000, {64000, AUDIO_CODEC_OPUS, 2, 48000}, kHeader | kStereo | k48k},
    {128000, {128000, AUDIO_CODEC_OPUS, 2, 48000}, kHeader | kStereo | k48k},
};

struct SnapRow
{
    uint8_t codecId;
    uint16_t channels;
    uint32_t sampleRate;
    std::initializer_list<uint32_t> bitrates;
};

// Each list's backing array lives as long as this static table; copying a row would copy only the
// view, not the numbers.
const SnapRow kSnapRows[] = {
    {AUDIO_CODEC_AMRWB, 1, 16000, {6600, 12650, 18250, 23850}},
    {AUDIO_CODEC_G7221, 1, 16000, {8000, 12000, 24000, 32000}},
    {AUDIO_CODEC_OPUS, 1, 16000, {8000, 12000, 24000, 32000}},
    {AUDIO_CODEC_OPUS, 1, 48000, {8000, 12000, 24000, 32000, 48000, 64000}},
    {AUDIO_CODEC_OPUS, 2, 16000, {12000, 24000, 32000, 48000}},
    {AUDIO_CODEC_OPUS, 2, 48000, {24000, 32000, 48000, 64000, 96000, 128000, 256000}},
};

bool Eligible(const SelectRow& row, const CodecSelectFlags& flags)
{
    if ((row.needs & kHeader) && !flags.header)
        return false;
    if ((row.needs & kStereo) && !flags.stereo)
        return false;
    return !(row.needs & k48k) || flags.rate48k;
}

// Signed 64-bit arguments let a negative request compare correctly with the unsigned table values.
int64_t Distance(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

} // namespace

bool SelectCodecByBitrate(int64_t requested, const CodecSelectFlags& flags, CodecChoice* choice)
{
    const SelectRow* best = nullptr;
    for (const SelectRow& row : kSelectRows)
    {
        if (!Eligible(row, flags))
            continue;
        // Without flags, 20000 is 4000 away from both the 16000 and the 24000 key; the earlier row
        // stays, giving AMR-WB at 18250.
        if (!best || Distance(row.requested, requested) < Distance(best->requested, requested))
            best = &row;
    }
    if (!best || !choice)
        return false;
    *choice = best->choice;
    return true;
}

bool SnapBitrate(int64_t requested, uint8_t codecId, uint16_t channels, uint32_t sampleRate, uint32_t* bitrate)
{
    for (const SnapRow& row : kSnapRows)
    {
        if (row.codecId != codecId || row.channels != channels || row.sampleRate != sampleRate)
            continue;
        const uint32_t* best = nullptr;
        // For Opus mono at 16 kHz, 20000 becomes 24000 (4000 away) rather than 12000 (8000 away).
        for (const uint32_t& allowed : row.bitrates)
            if (!best || Distance(allowed, requested) < Distance(*best, requested))
                best = &allowed;
        if (!best || !bitrate)
            return false;
        *bitrate = *best;
        return true;
    }
    return false;
}

} // namespace audio_filter
