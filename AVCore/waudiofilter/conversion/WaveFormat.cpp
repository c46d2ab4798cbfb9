/*
 * Fills in the derived fields of a 16-bit PCM format record, converts durations to bytes and
 * screens WAV file headers for the formats accepted here.
 */
#include "waudiofilter/conversion/WaveFormat.h"

#include <cstring>

namespace {

uint16_t ReadLe16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadLe32(const unsigned char* p)
{
    // Widened before shifting, so a high top byte cannot reach a sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

void InitPcmWaveFormat(WaveFormatEx* format, uint32_t samplesPerSec, uint16_t channels)
{
    if (!format)
        return;
    format->nChannels = channels;
    format->nSamplesPerSec = samplesPerSec;
    UpdatePcmWaveFormat(format);
}

void UpdatePcmWaveFormat(WaveFormatEx* format)
{
    if (!format)
        return;
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->wBitsPerSample = 16;
    // Block size first, because the byte rate is built on it: 48 kHz stereo gives 4, then 192000.
    format->nBlockAlign = static_cast<uint16_t>(2 * format->nChannels);
    format->nAvgBytesPerSec = format->nBlockAlign * format->nSamplesPerSec;
    format->cbSize = 0;
}

uint32_t WaveFormatBytesForMs(const WaveFormatEx& format, uint32_t ms)
{
    // 20 ms at 32000 bytes per second is 640.
    return ms * format.nAvgBytesPerSec / 1000;
}

bool CheckWavFileHeader(const void* header, size_t length)
{
    if (!header || length < WAV_HEADER_SIZE)
        return false;
    const auto* h = static_cast<const unsigned char*>(header);
    // The offsets are fixed, so this accepts only files whose data tag directly follows a 16-byte
    // fmt body, at offset 36.
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 ||
        std::memcmp(h + 12, "fmt ", 4) != 0 || std::memcmp(h + 36, "data", 4) != 0)
        return false;
    if (ReadLe16(h + 34) != 16)
        return false;
    const uint16_t channels = ReadLe16(h + 22);
    if (channels != 1 && channels != 2)
        return false;
    switch (ReadLe32(h + 24))
    {
    case 8000:
    case 16000:
    case 32000:
    case 44100:
    case 48000:
        break;
    default:
        return false;
    }
    return ReadLe16(h + 20) == WAVE_FORMAT_PCM;
}
