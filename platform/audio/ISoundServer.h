// The desktop's sound server as the audio library sees it: its playback devices (sinks) and
// capture devices (sources), their channel volumes and mutes, and which of them are the
// defaults. Volumes are the server's own units, where kVolumeNorm is full (100 %). Every
// operation answers false when no server answers or the device is gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class SoundSide
{
    Output, // sinks
    Input,  // sources
};

// What a wait for the server's change reports ended with.
enum class ServerChange
{
    Reported,    // a device or a default changed, or the connection was made anew (and may have
                 // missed changes meanwhile)
    None,        // the limit passed, or Wake was called
    NotReported, // the server makes no change reports: the caller reads again on its own schedule
};

struct SoundDevice
{
    std::string name;
    // The ALSA card the device sits on; -1 for a device of no card (null, network, ...).
    int alsaCard = -1;
    // A source that only repeats what a sink plays.
    bool monitor = false;
    // One volume per channel.
    std::vector<uint32_t> volumes;
    bool muted = false;
};

class ISoundServer
{
public:
    static constexpr uint32_t kVolumeNorm = 0x10000;

    virtual ~ISoundServer() = default;

    virtual bool ListDevices(SoundSide side, std::vector<SoundDevice>& devices) = 0;
    virtual bool DefaultDeviceName(SoundSide side, std::string& name) = 0;
    virtual bool GetDevice(SoundSide side, const std::string& name, SoundDevice& device) = 0;
    // One volume per channel of the device; a count that differs from the device's is refused.
    virtual bool SetVolumes(SoundSide side, const std::string& name, const std::vector<uint32_t>& volumes) = 0;
    virtual bool SetMute(SoundSide side, const std::string& name, bool muted) = 0;

    // For a caller that keeps a copy of the server's state (CachedSoundServer.h): waits, at most
    // `limit`, for the server to report a change. Wake ends the wait at once, also a wait that
    // begins after it. A server without change reports answers NotReported at once.
    virtual ServerChange WaitForChange(std::chrono::milliseconds limit)
    {
        (void)limit;
        return ServerChange::NotReported;
    }
    // Any thread.
    virtual void Wake() {}
    // Any thread, by the owner at its end: the call under way and every later one fail at once
    // instead of waiting for the server.
    virtual void Abort() {}
    // False while what the server holds is not known yet and the calls answer false for that
    // reason alone (a copy of the state before its first reading); such a caller may ask again.
    // A server asked afresh at every call always knows.
    virtual bool StateKnown() { return true; }
};

// The PulseAudio server (or PipeWire's PulseAudio service) the environment names: PULSE_SERVER
// when set, else the user's own. One connection, kept and made again after the server went
// away; calls are taken one at a time, and each gives up after a few seconds or at Abort. It
// reports the changes of sinks, sources and defaults to WaitForChange. A caller that must not
// wait puts it behind CachedSoundServer.h.
std::unique_ptr<ISoundServer> CreatePulseSoundServer();

} // namespace platform
