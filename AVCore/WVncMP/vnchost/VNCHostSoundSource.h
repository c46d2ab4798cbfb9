// The source of the shared computer sound. Until the sound of the local desktop can be
// captured and sent, it refuses to start, and the host logs that and shares the picture alone.
#pragma once

#include <cstdint>

class IAudioDevice;
class IMultiAVMP;

namespace vnchost {

class VNCHostSoundSource
{
public:
    // False: nothing is sent.
    bool Start(IMultiAVMP* avmp, IAudioDevice* audioDevice, int32_t shareMode);
    void Stop() {}
    void SetVolumePercent(int32_t percent) { m_volumePercent = percent; }
    int32_t VolumePercent() const { return m_volumePercent; }
    // 16-bit PCM of share mode 4; false while not started.
    bool InputPcm(const void* data, uint32_t length);

private:
    int32_t m_volumePercent = 100;
};

} // namespace vnchost
