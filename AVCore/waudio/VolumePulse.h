// System volume and mute of the open loudspeaker and microphone, on the sound server's devices.
// Each channel volume of a device stands for one channel control, and setting the volume sets
// every channel; mute is the device's mute. The server has no exclusive mode, so no device is
// ever held by another program.
//
// The window reaches these calls through the audio manager, under its lock: the server given
// must answer at once, as the program's cached one does (platform/audio/CachedSoundServer.h);
// its writes then answer true once handed over. An open made before that cache has first read
// the server keeps the stream device and looks its server device up at the first call after
// the reading, instead of waiting for it.
//
// Which device a side opens: 0, and the stream devices named "pulse" or "default", are the
// server's default sink or source; a stream device named as a server device is that device; a
// hardware stream device ("... (hw:1,0)") is the server's device on the same ALSA card; any other
// device cannot be opened.
#pragma once

#include "platform/audio/ISoundServer.h"
#include "waudio/IVolumeControl.h"
#include "wbase/WLock.h"

#include <functional>
#include <memory>
#include <string>

namespace waudio {

class VolumePulse final : public IVolumeControl
{
public:
    static constexpr uint32_t kMaxVolume = 65535;

    // The name of a stream device by its list index; input true for the capture list.
    using DeviceNameFunction = std::function<std::string(bool input, uint32_t index)>;

    VolumePulse(std::shared_ptr<platform::ISoundServer> server, DeviceNameFunction deviceName);
    ~VolumePulse() override;

    bool OpenSpeaker(uint32_t device) override;
    bool CloseSpeaker() override;
    bool SetSpeakerMute(bool enable) override;
    bool SpeakerMute(bool* enabled) override;
    bool SetSpeakerVolume(uint32_t volume) override;
    bool SpeakerVolume(uint32_t* volume) override;
    uint32_t MaxSpeakerVolume() override { return kMaxVolume; }
    uint32_t MinSpeakerVolume() override { return 0; }

    bool OpenMicrophone(uint32_t device) override;
    bool CloseMicrophone() override;
    bool SetMicrophoneMute(bool enable) override;
    bool MicrophoneMute(bool* enabled) override;
    bool SetMicrophoneVolume(uint32_t volume) override;
    bool MicrophoneVolume(uint32_t* volume) override;
    uint32_t MaxMicrophoneVolume() override { return kMaxVolume; }
    uint32_t MinMicrophoneVolume() override { return 0; }

    bool SelectInputByType(int type) override;
    bool GetInputType(int* type) override;

    // The server device a side has open; empty when closed or not looked up yet.
    std::string SpeakerDevice();
    std::string MicrophoneDevice();

    struct SideTexts;

private:
    struct Side
    {
        platform::SoundSide kind;
        const SideTexts& texts;
        std::string device;
        uint16_t channels = 0;
        // Opened while the server's state was not known yet: `requested` is looked up later.
        bool pending = false;
        uint32_t requested = 0;
    };

    bool Open(Side& side, uint32_t device);
    // Finds the server device of a stream device and sets the side to it, logging as an open.
    bool Find(Side& side, uint32_t device);
    // Looks a pending side's device up once the server's state is known; false while it is not.
    bool Settle(Side& side);
    bool Close(Side& side);
    bool SetMute(Side& side, bool enable);
    bool GetMute(Side& side, bool* enabled);
    bool SetVolume(Side& side, uint32_t volume);
    bool GetVolume(Side& side, uint32_t* volume);
    // The server device a stream device index stands for; empty when there is none.
    std::string ResolveDevice(const Side& side, uint32_t device);

    WBASELIB::WLock m_lock;
    std::shared_ptr<platform::ISoundServer> m_server;
    DeviceNameFunction m_deviceName;
    Side m_output;
    Side m_input;
};

} // namespace waudio
