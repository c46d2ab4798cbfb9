/*
 * Answers the audio-control calls from one in-memory device per side, which a test edits through
 * Side. Apart from DefaultDevice, the calls match the given name against the side's current one
 * before they look at its controls. There is no lock, so the test and the code using the controls
 * must not touch them at once from different threads.
 */
#include "platform/audio/ManualSystemAudioControls.h"

namespace platform {

ManualSystemAudioControls::ManualSystemAudioControls()
{
    m_devices[SoundSide::Output].name = "manual_sink";
    m_devices[SoundSide::Input].name = "manual_source";
}

ManualSystemAudioControls::Device* ManualSystemAudioControls::Find(SoundSide side, const std::string& device)
{
    Device& d = m_devices[side];
    // Without the test for empty, a side set to have no default would match an empty name.
    return !device.empty() && d.name == device ? &d : nullptr;
}

DefaultLookup ManualSystemAudioControls::DefaultDevice(SoundSide side, std::string& device)
{
    // Affects this lookup alone; calls that name a device still work.
    if (unanswered)
        return DefaultLookup::Unanswered;
    const Device& d = m_devices[side];
    if (d.name.empty())
        return DefaultLookup::None;
    device = d.name;
    return DefaultLookup::Found;
}

AudioControl ManualSystemAudioControls::Level(SoundSide side, const std::string& device)
{
    const Device* d = Find(side, device);
    return d ? d->level : AudioControl{};
}

AudioControl ManualSystemAudioControls::Mute(SoundSide side, const std::string& device)
{
    const Device* d = Find(side, device);
    return d ? d->mute : AudioControl{};
}

bool ManualSystemAudioControls::ReadLevel(SoundSide side, const std::string& device, float& level)
{
    const Device* d = Find(side, device);
    if (!d || !d->level.present || d->readsFail)
        return false;
    level = d->value;
    return true;
}

bool ManualSystemAudioControls::WriteLevel(SoundSide side, const std::string& device, float level)
{
    Device* d = Find(side, device);
    if (!d || !d->level.settable || d->writesFail)
        return false;
    // Stored as given, without clamping: 1.5 reads back as 1.5.
    d->value = level;
    ++d->writes;
    return true;
}

bool ManualSystemAudioControls::ReadMute(SoundSide side, const std::string& device, bool& muted)
{
    const Device* d = Find(side, device);
    if (!d || !d->mute.present || d->readsFail)
        return false;
    muted = d->muted;
    return true;
}

bool ManualSystemAudioControls::WriteMute(SoundSide side, const std::string& device, bool muted)
{
    Device* d = Find(side, device);
    if (!d || !d->mute.settable || d->writesFail)
        return false;
    d->muted = muted;
    // Shares the counter with WriteLevel: one write of each gives 2.
    ++d->writes;
    return true;
}

} // namespace platform
