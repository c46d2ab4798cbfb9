// The PCM format record every audio component passes around, laid out as the WAVEFORMATEX
// record of RIFF/WAVE files, and the few operations on it.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct WaveFormatEx
{
    uint16_t wFormatTag;      // 1 = PCM, the only format used
    uint16_t nChannels;       // 1 or 2
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;     // bytes per sample frame
    uint16_t wBitsPerSample;  // 16
    uint16_t cbSize;          // 0
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatEx) == 18, "the RIFF record is 18 bytes");

constexpr uint16_t WAVE_FORMAT_PCM = 1;
// Bytes of the canonical RIFF/WAVE header that CheckWavFileHeader reads.
constexpr size_t WAV_HEADER_SIZE = 44;

// Fills the record for 16-bit PCM of the given rate and channel count.
void InitPcmWaveFormat(WaveFormatEx* format, uint32_t samplesPerSec, uint16_t channels);
// The same, keeping the record's own rate and channel count.
void UpdatePcmWaveFormat(WaveFormatEx* format);
// Bytes of ms milliseconds (32-bit product, truncating division).
uint32_t WaveFormatBytesForMs(const WaveFormatEx& format, uint32_t ms);
// True when the first 44 of the length bytes are a canonical RIFF/WAVE header of 16-bit PCM,
// mono or stereo, at 8, 16, 32, 44.1 or 48 kHz. Shorter input is refused.
bool CheckWavFileHeader(const void* header, size_t length);
