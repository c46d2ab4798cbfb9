#include "vnchost/VNCHostSoundSource.h"

namespace vnchost {

bool VNCHostSoundSource::Start(IMultiAVMP*, IAudioDevice*, int32_t)
{
    return false;
}

bool VNCHostSoundSource::InputPcm(const void*, uint32_t)
{
    return false;
}

} // namespace vnchost
