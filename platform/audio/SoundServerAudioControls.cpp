/*
 * Carries out level and mute operations by asking the sound server afresh on each call, so no
 * device state is kept in between. DefaultDevice turns a side into a device name; the other
 * methods take that name, and all but WriteMute look the device up again, so one that has gone
 * since shows as an absent control or a failed call. Levels are converted here between fractions
 * of ISoundServer::kVolumeNorm and the server's volume per channel.
 */
#include "platform/audio/ISystemAudioControls.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

namespace {

class SoundServerAudioControls final : public ISystemAudioControls
{
public:
    explicit SoundServerAudioControls(std::shared_ptr<ISoundServer> server)
        : m_owned(std::move(server)), m_server(*m_owned)
    {
    }

    DefaultLookup DefaultDevice(SoundSide side, std::string& device) override
    {
        std::string name;
        if (!m_server.DefaultDeviceName(side, name))
        {
            // A server that answers but names no default looks the same as one that does not
            // answer; telling them apart needs a second question.
            std::vector<SoundDevice> devices;
            return m_server.ListDevices(side, devices) ? DefaultLookup::None : DefaultLookup::Unanswered;
        }
        SoundDevice found;
        // A default whose device went away (or never existed) is no device.
        if (name.empty() || !m_server.GetDevice(side, name, found))
            return DefaultLookup::None;
        device = name;
        return DefaultLookup::Found;
    }

    AudioControl Level(SoundSide side, const std::string& device) override
    {
        SoundDevice found;
        // A device that lists no channel volumes has no level to control, though Mute still
        // reports a switch for it.
        const bool present = m_server.GetDevice(side, device, found) && !found.volumes.empty();
        return {present, present};
    }

    AudioControl Mute(SoundSide side, const std::string& device) override
    {
        SoundDevice found;
        const bool present = m_server.GetDevice(side, device, found);
        return {present, present};
    }

    bool ReadLevel(SoundSide side, const std::string& device, float& level) override
    {
        SoundDevice found;
        if (!m_server.GetDevice(side, device, found) || found.volumes.empty())
            return false;
        // The loudest channel stands for the device: with one channel at half of kVolumeNorm and
        // one at the full norm, the level is 1.0. Volumes above the norm give more than 1.
        const uint32_t loudest = *std::max_element(found.volumes.begin(), found.volumes.end());
        level = static_cast<float>(static_cast<double>(loudest) / ISoundServer::kVolumeNorm);
        return true;
    }

    bool WriteLevel(SoundSide side, const std::string& device, float level) override
    {
        SoundDevice found;
        if (!m_server.GetDevice(side, device, found) || found.volumes.empty())
            return false;
        const double clamped = std::clamp(static_cast<double>(level), 0.0, 1.0);
        const auto volume = static_cast<uint32_t>(std::lround(clamped * ISoundServer::kVolumeNorm));
        // The lookup supplies the channel count. Every channel gets the same volume, so a
        // difference between left and right is levelled out.
        return m_server.SetVolumes(side, device, std::vector<uint32_t>(found.volumes.size(), volume));
    }

    bool ReadMute(SoundSide side, const std::string& device, bool& muted) override
    {
        SoundDevice found;
        if (!m_server.GetDevice(side, device, found))
            return false;
        muted = found.muted;
        return true;
    }

    bool WriteMute(SoundSide side, const std::string& device, bool muted) override
    {
        return m_server.SetMute(side, device, muted);
    }

private:
    // Must stay declared before m_server: members are initialised in this order, and the reference
    // is bound through this pointer, which must not be null.
    std::shared_ptr<ISoundServer> m_owned;
    ISoundServer& m_server;
};

} // namespace

std::unique_ptr<ISystemAudioControls> CreateSoundServerAudioControls(std::shared_ptr<ISoundServer> server)
{
    return std::make_unique<SoundServerAudioControls>(std::move(server));
}

} // namespace platform
