// System audio controls held in memory, for tests: each side has at most one default device
// whose controls the test shapes (a level or mute switch missing or read-only, reads or writes
// that fail) and whose writes are counted.
#pragma once

#include "platform/audio/ISystemAudioControls.h"

#include <map>

namespace platform {

class ManualSystemAudioControls final : public ISystemAudioControls
{
public:
    struct Device
    {
        std::string name; // empty: no default device
        AudioControl level{true, true};
        AudioControl mute{true, true};
        float value = 0.5f;
        bool muted = false;
        bool readsFail = false;
        bool writesFail = false;
        int writes = 0; // successful writes of level or mute
    };

    ManualSystemAudioControls();

    Device& Side(SoundSide side) { return m_devices[side]; }
    bool unanswered = false;

    DefaultLookup DefaultDevice(SoundSide side, std::string& device) override;
    AudioControl Level(SoundSide side, const std::string& device) override;
    AudioControl Mute(SoundSide side, const std::string& device) override;
    bool ReadLevel(SoundSide side, const std::string& device, float& level) override;
    bool WriteLevel(SoundSide side, const std::string& device, float level) override;
    bool ReadMute(SoundSide side, const std::string& device, bool& muted) override;
    bool WriteMute(SoundSide side, const std::string& device, bool muted) override;

private:
    // The side's device when it is the one named; null otherwise.
    Device* Find(SoundSide side, const std::string& device);

    std::map<SoundSide, Device> m_devices;
};

} // namespace platform
