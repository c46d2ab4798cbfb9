// The controls of the desktop's default playback and capture devices as the system-audio
// operations (SystemAudio.h) see them: which device is the default of a side, and whether it has
// a level and a mute switch, each readable and perhaps settable. Devices are named as the sound
// server names them. Levels are fractions, 0 silent and 1 full.
#pragma once

#include "platform/audio/ISoundServer.h"

#include <memory>
#include <string>

namespace platform {

struct AudioControl
{
    bool present = false;
    bool settable = false;
};

enum class DefaultLookup
{
    Found,
    None,       // the server names no default device of that side
    Unanswered, // the server could not be asked
};

class ISystemAudioControls
{
public:
    virtual ~ISystemAudioControls() = default;

    virtual DefaultLookup DefaultDevice(SoundSide side, std::string& device) = 0;
    virtual AudioControl Level(SoundSide side, const std::string& device) = 0;
    virtual AudioControl Mute(SoundSide side, const std::string& device) = 0;
    virtual bool ReadLevel(SoundSide side, const std::string& device, float& level) = 0;
    virtual bool WriteLevel(SoundSide side, const std::string& device, float level) = 0;
    virtual bool ReadMute(SoundSide side, const std::string& device, bool& muted) = 0;
    virtual bool WriteMute(SoundSide side, const std::string& device, bool muted) = 0;
};

// The controls of a sound server's sinks (output) and sources (input): every device has a
// settable level and mute; the level read is the loudest channel's, a level written goes to
// every channel.
std::unique_ptr<ISystemAudioControls> CreateSoundServerAudioControls(std::shared_ptr<ISoundServer> server);

} // namespace platform
