/*
 * Controls volume and mute of one speaker and one microphone through the sound server. The public
 * calls only choose a Side and pass it to a shared function, which takes the lock. Open turns a
 * stream's device index into a server device name, or notes the request when the server's state is
 * not known yet; the later calls go through Settle, which makes up for that lookup. Volume and
 * mute are not cached: reading them asks the server for the device each time.
 */
#include "waudio/VolumePulse.h"

#include "waudio/WAudioModule.h"

#include <cmath>
#include <cstdlib>

namespace waudio {

// The log lines of one side; null where that side logs nothing.
struct VolumePulse::SideTexts
{
    // Only getVolume, nullVolume, gotVolume and gotMute are tested for null before use; the other
    // texts have to be set for both sides.
    const char* open;
    const char* close;
    // Logged for any device that could not be resolved, not just for a missing default.
    const char* noDefault;
    // Logged each time a device is found; no check of who uses the device goes with it.
    const char* noHog;
    const char* formatError;
    // A format string that takes the volume; gotVolume, setMute and gotMute take one value in the
    // same way.
    const char* setVolume;
    const char* setVolumeError;
    const char* noVolumeToSet;
    const char* getVolume;
    const char* nullVolume;
    const char* getVolumeError;
    const char* noVolumeToGet;
    const char* gotVolume;
    const char* setMute;
    const char* setMuteError;
    const char* getMuteError;
    const char* gotMute;
};

namespace {

constexpr const char* kNotOpen = "  device ID has not been set";

// The texts are matched to the fields by position, so a field added to SideTexts needs an entry at
// the same place in both tables. The calls named in the messages are not made here; they are only
// text.
const VolumePulse::SideTexts kOutputTexts{
    "VolumeMac OpenSpeaker.",
    "VolumeMac CloseSpeaker.",
    "get default ouput deviceId failed.",
    " No process has hogged the output device",
    "Error in AudioObjectGetPropertyData(_outputDeviceID,&propertyAddress, 0, NULL, &size, &streamFormat)",
    "VolumeMac SetSpeakerVolume volume = %d.",
    "Error in AudioObjectSetPropertyData(_outputDeviceID, &propertyAddress, 0, NULL, size, &vol)",
    " Unable to set a volume on any output channel",
    "VolumeMac SpeakerVolume.",
    "ERR:pVolume is NULL.",
    "Error in AudioObjectGetPropertyData( _outputDeviceID, &propertyAddress, 0, NULL, &size, &channelVol)",
    " Unable to get a volume on any channel",
    nullptr,
    "VolumeMac::SetSpeakerMute(enable=%u)",
    "Error in AudioObjectSetPropertyData(_outputDeviceID, &propertyAddress, 0, NULL, size, &mute)",
    "Error in AudioObjectGetPropertyData(_outputDeviceID, &propertyAddress, 0, NULL, &size, &muted)",
    nullptr,
};

// The microphone logs the values it read, where the speaker logs that it was asked.
const VolumePulse::SideTexts kInputTexts{
    "VolumeMac OpenMicrophone.",
    "VolumeMac CloseMicrophone.",
    "get default input deviceId failed.",
    " No process has hogged the input device",
    "Error in AudioObjectGetPropertyData(_inputDeviceID, &propertyAddress, 0, NULL, &size, &streamFormat)",
    "VolumeMac::SetMicrophoneVolume(volume=%u)",
    "Error in AudioObjectSetPropertyData(_inputDeviceID, &propertyAddress, 0, NULL, size, &vol)",
    " Unable to set a level on any input channel",
    nullptr,
    nullptr,
    "Error in AudioObjectGetPropertyData( _inputDeviceID, &propertyAddress, 0, NULL, &size, &channelVol)",
    " Unable to get a level on any channel",
    "VolumeMac::MicrophoneVolume() => vol=%u",
    "VolumeMac::SetMicrophoneMute(enable=%u)",
    "Error in AudioObjectSetPropertyData(_inputDeviceID, &propertyAddress, 0, NULL, size, &mute)",
    "Error in AudioObjectGetPropertyData(_inputDeviceID, &propertyAddress, 0, NULL, &size, &muted)",
    "     VolumeMac::MicrophoneMute() => enabled=%d",
};

// The ALSA card of a hardware stream device as PortAudio names it ("HDA Intel: ALC (hw:1,0)",
// or a bare "hw:1,0"); -1 for any other device.
int HardwareCard(const std::string& name)
{
    // The last match is taken, as the device part stands at the end of the name. "HDA Intel: ALC
    // (hw:1,0)" leaves "1,0)" to parse, which stops at the comma and gives card 1.
    const size_t at = name.rfind("hw:");
    if (at == std::string::npos)
        return -1;
    const char* digits = name.c_str() + at + 3;
    char* end = nullptr;
    const long card = std::strtol(digits, &end, 10);
    // A card given by name, as in "hw:PCH,0", has no digits and is refused. The upper bound also
    // catches a number too large for strtol, which then returns LONG_MAX, and keeps the cast to
    // int exact.
    if (end == digits || card < 0 || card > 999 || (*end != ',' && *end != ')' && *end != '\0'))
        return -1;
    return static_cast<int>(card);
}

} // namespace

// deviceName may be empty; ResolveDevice tests it before calling. The sides use the static text
// tables above, which outlive this object.
VolumePulse::VolumePulse(std::shared_ptr<platform::ISoundServer> server, DeviceNameFunction deviceName)
    : m_server(std::move(server)), m_deviceName(std::move(deviceName)),
      m_output{platform::SoundSide::Output, kOutputTexts, {}, 0}, m_input{platform::SoundSide::Input, kInputTexts, {}, 0}
{
}

VolumePulse::~VolumePulse()
{
    WAUDIO_LOG("VolumeMac close.");
    // Both Close calls take this lock again on the same thread, so it has to be a re-entrant one.
    WBASELIB::WAutoLock guard(&m_lock);
    CloseSpeaker();
    CloseMicrophone();
}

// Side is the only thing these calls add. A change in a shared function below therefore affects
// speaker and microphone alike.
bool VolumePulse::OpenSpeaker(uint32_t device) { return Open(m_output, device); }
bool VolumePulse::CloseSpeaker() { return Close(m_output); }
bool VolumePulse::SetSpeakerMute(bool enable) { return SetMute(m_output, enable); }
bool VolumePulse::SpeakerMute(bool* enabled) { return GetMute(m_output, enabled); }
bool VolumePulse::SetSpeakerVolume(uint32_t volume) { return SetVolume(m_output, volume); }
bool VolumePulse::SpeakerVolume(uint32_t* volume) { return GetVolume(m_output, volume); }
bool VolumePulse::OpenMicrophone(uint32_t device) { return Open(m_input, device); }
bool VolumePulse::CloseMicrophone() { return Close(m_input); }
bool VolumePulse::SetMicrophoneMute(bool enable) { return SetMute(m_input, enable); }
bool VolumePulse::MicrophoneMute(bool* enabled) { return GetMute(m_input, enabled); }
bool VolumePulse::SetMicrophoneVolume(uint32_t volume) { return SetVolume(m_input, volume); }
bool VolumePulse::MicrophoneVolume(uint32_t* volume) { return GetVolume(m_input, volume); }

bool VolumePulse::SelectInputByType(int)
{
    // Reports failure without looking at the type; GetInputType likewise leaves its argument
    // unwritten.
    WAUDIO_LOG("SelectInputByType unsupport.");
    return false;
}

bool VolumePulse::GetInputType(int*)
{
    WAUDIO_LOG("GetInputType unsupport.");
    return false;
}

std::string VolumePulse::SpeakerDevice()
{
    WBASELIB::WAutoLock guard(&m_lock);
    // Carries out a postponed lookup first. While the server's state is still unknown the lookup
    // stays pending, and the name returned is the one the side already had.
    Settle(m_output);
    return m_output.device;
}

std::string VolumePulse::MicrophoneDevice()
{
    WBASELIB::WAutoLock guard(&m_lock);
    Settle(m_input);
    return m_input.device;
}

// Maps a stream's device index to the server's name for it; an empty result means not found. Index
// 0 and the names "pulse" and "default" mean the server's default. Any other name is compared with
// the server's own device names and, if it names an ALSA card, with their card numbers: "hw:1,0"
// finds the first device on card 1 that is not a monitor. The caller holds the lock.
std::string VolumePulse::ResolveDevice(const Side& side, uint32_t device)
{
    const bool input = side.kind == platform::SoundSide::Input;
    const std::string streamName = device == 0 || !m_deviceName ? std::string() : m_deviceName(input, device);
    std::string found;
    if (device == 0 || streamName == "pulse" || streamName == "default")
    {
        if (!m_server->DefaultDeviceName(side.kind, found))
            found.clear();
        return found;
    }
    const int card = HardwareCard(streamName);
    std::vector<platform::SoundDevice> devices;
    if (!m_server->ListDevices(side.kind, devices))
        return found;
    // The first device that fits by either test wins, so the order of the server's list decides
    // between several on one card. A card of -1 means the name held none, and is never compared.
    for (const platform::SoundDevice& candidate : devices)
    {
        // The server's streams name its devices as it does.
        if (candidate.name == streamName)
            return candidate.name;
        // A monitor repeats a sink; it is never the microphone of a card.
        if (card >= 0 && candidate.alsaCard == card && !candidate.monitor)
            return candidate.name;
    }
    return found;
}

// True can also mean that the lookup was only postponed, so it does not prove that the device
// exists.
bool VolumePulse::Open(Side& side, uint32_t device)
{
    WBASELIB::WAutoLock guard(&m_lock);
    WAUDIO_LOG("%s", side.texts.open);
    if (!m_server->StateKnown())
    {
        // Waiting for the first reading here would hold the audio manager's lock, and with it
        // the window's volume calls and the streams' callbacks.
        side.pending = true;
        // The index is kept, not a name: it is resolved when Settle finds the server's state
        // known.
        side.requested = device;
        WAUDIO_LOG("VolumeMac: the sound server is not read yet; device %u is looked up at the first call.", device);
        return true;
    }
    side.pending = false;
    return Find(side, device);
}

// Carries out the lookup that Open postponed; the caller holds the lock. True only says that no
// lookup is outstanding, not that it found a device, which is why callers go on to test
// side.device. False means the server is still not read, and the request stays for the next call.
bool VolumePulse::Settle(Side& side)
{
    if (!side.pending)
        return true;
    if (!m_server->StateKnown())
        return false;
    // Cleared before the lookup, so a device that is not found is not searched for again at every
    // call.
    side.pending = false;
    WAUDIO_LOG("%s", side.texts.open);
    Find(side, side.requested);
    return true;
}

bool VolumePulse::Find(Side& side, uint32_t device)
{
    const std::string name = ResolveDevice(side, device);
    if (name.empty())
    {
        // side.device is left as it was, which is empty after Close.
        WAUDIO_LOG("%s", side.texts.noDefault);
        return false;
    }
    // The name is fixed from here on. If the server's default changes later, this side stays with
    // the device found now until it is opened again.
    side.device = name;
    WAUDIO_LOG("%s", side.texts.noHog);
    platform::SoundDevice info;
    if (!m_server->GetDevice(side.kind, name, info))
    {
        // As a device whose format cannot be read: the device stays set.
        WAUDIO_LOG("%s", side.texts.formatError);
        return false;
    }
    // One volume per channel, so their number is the channel count.
    side.channels = static_cast<uint16_t>(info.volumes.size());
    return true;
}

bool VolumePulse::Close(Side& side)
{
    WAUDIO_LOG("%s", side.texts.close);
    WBASELIB::WAutoLock guard(&m_lock);
    side.device.clear();
    side.channels = 0;
    // Withdraws a postponed lookup too; otherwise the next call would open the closed side again.
    side.pending = false;
    return true;
}

// Scales the volume from 0..kMaxVolume to the server's 0..kVolumeNorm and sets it on every
// channel. A failure at any step before SetVolumes leaves the device's volume as it was.
bool VolumePulse::SetVolume(Side& side, uint32_t volume)
{
    WBASELIB::WAutoLock guard(&m_lock);
    WAUDIO_LOG(side.texts.setVolume, volume);
    if (!Settle(side))
    {
        WAUDIO_LOG("%s", side.texts.setVolumeError);
        return false;
    }
    if (side.device.empty())
    {
        WAUDIO_LOG("%s", kNotOpen);
        return false;
    }
    if (volume > kMaxVolume)
        return false;
    // Asked afresh because the vector sent to the server must have one entry for each channel the
    // device has now.
    platform::SoundDevice info;
    if (!m_server->GetDevice(side.kind, side.device, info))
    {
        WAUDIO_LOG("%s", side.texts.setVolumeError);
        return false;
    }
    if (info.volumes.empty())
    {
        WAUDIO_LOG("%s", side.texts.noVolumeToSet);
        return false;
    }
    // The division has to be done in floating point; as integers, each value below the maximum
    // would give 0. kMaxVolume gives 1.0 and so exactly kVolumeNorm.
    const float scalar = static_cast<float>(volume) / static_cast<float>(kMaxVolume);
    const auto serverVolume =
        static_cast<uint32_t>(std::lround(static_cast<double>(scalar) * platform::ISoundServer::kVolumeNorm));
    // Every channel gets the one volume: the master control of this device.
    if (!m_server->SetVolumes(side.kind, side.device, std::vector<uint32_t>(info.volumes.size(), serverVolume)))
    {
        WAUDIO_LOG("%s", side.texts.setVolumeError);
        return false;
    }
    return true;
}

// Writes *volume only on success; on each failing path the caller's value stays as it was.
bool VolumePulse::GetVolume(Side& side, uint32_t* volume)
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (side.texts.getVolume)
        WAUDIO_LOG("%s", side.texts.getVolume);
    if (!volume)
    {
        if (side.texts.nullVolume)
            WAUDIO_LOG("%s", side.texts.nullVolume);
        return false;
    }
    if (!Settle(side))
    {
        WAUDIO_LOG("%s", side.texts.getVolumeError);
        return false;
    }
    if (side.device.empty())
    {
        WAUDIO_LOG("%s", kNotOpen);
        return false;
    }
    platform::SoundDevice info;
    if (!m_server->GetDevice(side.kind, side.device, info))
    {
        WAUDIO_LOG("%s", side.texts.getVolumeError);
        return false;
    }
    // Besides reporting the missing volume, this keeps the mean below from dividing by zero.
    if (info.volumes.empty())
    {
        WAUDIO_LOG("%s", side.texts.noVolumeToGet);
        return false;
    }
    // The mean of the channels' scalars, each at most full scale.
    float sum = 0;
    // Channels amplified beyond kVolumeNorm count as 1.0, so the result cannot exceed kMaxVolume.
    // Two channels at 0.5 and 1.5 of the norm add up to 0.5 + 1.0 = 1.5, a mean of 0.75; the 0.5
    // added at the end makes the truncating cast round to nearest.
    for (uint32_t channelVolume : info.volumes)
        sum += std::min(1.0f, static_cast<float>(channelVolume) / static_cast<float>(platform::ISoundServer::kVolumeNorm));
    *volume = static_cast<uint32_t>(kMaxVolume * sum / static_cast<float>(info.volumes.size()) + 0.5f);
    if (side.texts.gotVolume)
        WAUDIO_LOG(side.texts.gotVolume, *volume);
    return true;
}

// Unlike SetVolume it does not read the device first: mute is one flag for the whole device, so no
// channel count is needed.
bool VolumePulse::SetMute(Side& side, bool enable)
{
    WBASELIB::WAutoLock guard(&m_lock);
    WAUDIO_LOG(side.texts.setMute, static_cast<unsigned>(enable));
    if (!Settle(side))
    {
        WAUDIO_LOG("%s", side.texts.setMuteError);
        return false;
    }
    if (side.device.empty())
    {
        WAUDIO_LOG("%s", kNotOpen);
        return false;
    }
    if (!m_server->SetMute(side.kind, side.device, enable))
    {
        WAUDIO_LOG("%s", side.texts.setMuteError);
        return false;
    }
    return true;
}

bool VolumePulse::GetMute(Side& side, bool* enabled)
{
    WBASELIB::WAutoLock guard(&m_lock);
    // Tried before the pointer is checked, so even a call with a null argument completes a
    // postponed lookup.
    if (!Settle(side))
    {
        WAUDIO_LOG("%s", side.texts.getMuteError);
        return false;
    }
    if (side.device.empty())
    {
        WAUDIO_LOG("%s", kNotOpen);
        return false;
    }
    platform::SoundDevice info;
    // A null pointer shares the error path of a device that cannot be read, and is tested first,
    // so the server is not asked in vain.
    if (!enabled || !m_server->GetDevice(side.kind, side.device, info))
    {
        WAUDIO_LOG("%s", side.texts.getMuteError);
        return false;
    }
    *enabled = info.muted;
    if (side.texts.gotMute)
        WAUDIO_LOG(side.texts.gotMute, static_cast<int>(*enabled));
    return true;
}

} // namespace waudio
