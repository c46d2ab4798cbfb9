#include "waudio/AudioManagerBase.h"

namespace waudio {

std::string CAudioManagerBase::StreamDeviceName(bool capture, int index)
{
    wchar_t wide[256] = {};
    const int got = capture ? GetCapDevName(index, wide, 256) : GetPlayDevName(index, wide, 256);
    std::string name;
    if (got != 0)
        return name;
    for (size_t i = 0; i < 255 && wide[i] != 0; ++i)
        name.push_back(wide[i] > 0 && wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?');
    return name;
}

} // namespace waudio
