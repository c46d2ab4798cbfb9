// The operating system's volume and mute of the loudspeaker and the microphone that the audio
// manager has open. Volumes cross this interface as 0 to 65535.
#pragma once

#include <cstdint>

namespace waudio {

class IVolumeControl
{
public:
    virtual ~IVolumeControl() = default;

    // device: the index the stream was opened with; 0 is the system's default device.
    virtual bool OpenSpeaker(uint32_t device) = 0;
    virtual bool CloseSpeaker() = 0;
    virtual bool SetSpeakerMute(bool enable) = 0;
    virtual bool SpeakerMute(bool* enabled) = 0;
    virtual bool SetSpeakerVolume(uint32_t volume) = 0;
    virtual bool SpeakerVolume(uint32_t* volume) = 0;
    virtual uint32_t MaxSpeakerVolume() = 0;
    virtual uint32_t MinSpeakerVolume() = 0;

    virtual bool OpenMicrophone(uint32_t device) = 0;
    virtual bool CloseMicrophone() = 0;
    virtual bool SetMicrophoneMute(bool enable) = 0;
    virtual bool MicrophoneMute(bool* enabled) = 0;
    virtual bool SetMicrophoneVolume(uint32_t volume) = 0;
    virtual bool MicrophoneVolume(uint32_t* volume) = 0;
    virtual uint32_t MaxMicrophoneVolume() = 0;
    virtual uint32_t MinMicrophoneVolume() = 0;

    virtual bool SelectInputByType(int type) = 0;
    virtual bool GetInputType(int* type) = 0;
};

} // namespace waudio
