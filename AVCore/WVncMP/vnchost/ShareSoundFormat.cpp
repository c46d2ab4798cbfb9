#include "vnchost/ShareSoundFormat.h"

namespace vnchost
{

namespace
{

// The rates of sound hardware and servers; anything else is no format the capture would open.
constexpr uint32_t kMinRate = 8000;
constexpr uint32_t kMaxRate = 192000;

} // namespace

bool HasWholeTenMsFrame(const WaveFormatEx& format)
{
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.wBitsPerSample != 16)
        return false;
    if (format.nChannels < 1 || format.nChannels > 2 || format.nBlockAlign != format.nChannels * 2)
        return false;
    if (format.nSamplesPerSec < kMinRate || format.nSamplesPerSec > kMaxRate ||
        format.nSamplesPerSec % 100 != 0)
        return false;
    // The frame size comes from the byte rate; one that disagrees with the rest would cut
    // frames across samples.
    return format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign &&
           WaveFormatBytesForMs(format, 10) > 0;
}

WaveFormatEx ShareSoundFormat(int32_t shareMode, const WaveFormatEx& playbackAnswer)
{
    if (shareMode != kExternalMediaShareMode && HasWholeTenMsFrame(playbackAnswer))
        return playbackAnswer;
    WaveFormatEx format{};
    InitPcmWaveFormat(&format, kShareSoundRate, 1);
    return format;
}

} // namespace vnchost
