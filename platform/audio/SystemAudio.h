// The desktop's output volume and microphone level, and the mute switches of the default
// playback and capture devices, as the meeting's status bar reads and sets them. Keeps no state:
// every call asks the controls afresh. Failures are logged and answered with 0, -1 or no change.
// A level below kMuteThreshold mutes instead of setting the level.
#pragma once

#include "platform/audio/ISystemAudioControls.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class SystemAudio
{
public:
    static constexpr float kMuteThreshold = 0.005f;
    // Where the messages go; the program's log when empty.
    using MessageSink = std::function<void(const std::string& message)>;

    explicit SystemAudio(ISystemAudioControls& controls, MessageSink messages = {});

    // The default device's name; empty when there is none or the server cannot be asked.
    std::string DefaultOutputDevice();
    std::string DefaultInputDevice();

    // In [0, 1]; 0 on failure.
    float SystemVolume() { return Level(SoundSide::Output); }
    float SystemMicphone() { return Level(SoundSide::Input); }
    // Clamped into [0, 1]; below the threshold the device is muted and its level kept.
    void SetSystemVolume(float level) { SetLevel(SoundSide::Output, level); }
    void SetSystemMicphone(float level) { SetLevel(SoundSide::Input, level); }
    void IncreaseSystemVolumeBy(float step) { SetSystemVolume(SystemVolume() + step); }
    void DecreaseSystemVolumeBy(float step) { SetSystemVolume(SystemVolume() - step); }
    void IncreaseSystemMicphoneBy(float step) { SetSystemMicphone(SystemMicphone() + step); }
    void DecreaseSystemMicphoneBy(float step) { SetSystemMicphone(SystemMicphone() - step); }

    // 1 muted, 0 not, -1 on failure.
    int32_t IsDefautVolumeMute() { return IsMuted(SoundSide::Output); }
    int32_t IsDefautMicphoneMute() { return IsMuted(SoundSide::Input); }
    // A device without a settable mute switch is left as it is.
    void ApplyMuteForVolume(uint8_t mute) { ApplyMute(SoundSide::Output, mute); }
    void ApplyMuteForMicphone(uint8_t mute) { ApplyMute(SoundSide::Input, mute); }

    // The same by side, for callers that treat both alike.
    float Level(SoundSide side);
    void SetLevel(SoundSide side, float level);
    int32_t IsMuted(SoundSide side);
    void ApplyMute(SoundSide side, uint8_t mute);

private:
    std::string DefaultDevice(SoundSide side);
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    ISystemAudioControls& m_controls;
    MessageSink m_messages;
};

} // namespace platform
