// The output and input operations are twins: one code path per operation, the side choosing
// the device and the wording of the messages, which users' support scripts search for as they
// stand.
#include "platform/audio/SystemAudio.h"

#include "log/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace platform {

namespace {

// Both tables below fill this by position, so a new or moved field must change in the same place
// in each. The texts are printf formats: outOfRange takes two doubles, those with %s take the
// device name, and the rest take nothing.
struct Texts
{
    const char* noDefault;
    const char* defaultUnanswered;
    const char* noLevel;
    const char* levelUnreadable;
    const char* deviceUnknown;
    const char* outOfRange;
    const char* muteNotSettable;
    const char* noLevelToSet;
    const char* levelNotSettable;
    const char* notMuted;
    const char* levelNotWritten;
    const char* finalWriteFailed;
    const char* muteUnreadable;
    const char* muteNotChanged;
};

constexpr Texts kOutputTexts{
    "Unable to get default Output audio device",
    "Unable to get output audio device",
    "No volume control for Volume device %s",
    "Unable to read volume for Volume device %s",
    "Volume Device unknown",
    "Tentative volume (%5.2f) was out of range; reset to %5.2f",
    "Should mute Volume device %s but did not success",
    "The Volume device %s does not have a volume to set",
    "The volume of device %s cannot be set",
    "The Volume device %s was not muted",
    "The Volume device %s was unable to set volume",
    "Unable to set volume for device %s",
    "Error while getting Volume mute status",
    "Cannot change mute status of Volume device %s",
};

constexpr Texts kInputTexts{
    "Unable to get default audio input device",
    "Unable to get output audio input device",
    "No input control for Micphone device %s",
    "Unable to read input for Micphone device %s",
    "Micphone Device unknown",
    "Tentative Input (%5.2f) was out of range; reset to %5.2f",
    "Should mute Micphone device %s but did not success",
    "The Micphone device %s does not have a volume to set",
    "The Micphone of device %s cannot be set",
    "The Micphone device %s was not muted",
    "The Micphone device %s was unable to set volume",
    "Unable to set Micphone for device %s",
    "Error while getting micphone mute status",
    "Cannot change mute status of Micphone device %s",
};

const Texts& TextsOf(SoundSide side)
{
    return side == SoundSide::Output ? kOutputTexts : kInputTexts;
}

} // namespace

// The controls are held by reference and must outlive this object. With an empty sink, messages go
// to the program's log instead.
SystemAudio::SystemAudio(ISystemAudioControls& controls, MessageSink messages)
    : m_controls(controls), m_messages(std::move(messages))
{
}

// The arguments must match the format's placeholders. A message longer than 511 characters is cut
// to fit the buffer, terminator included.
void SystemAudio::Log(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (m_messages)
        m_messages(line);
    else
        KES_LOGW("system audio: %s\n", line);
}

std::string SystemAudio::DefaultOutputDevice()
{
    return DefaultDevice(SoundSide::Output);
}

std::string SystemAudio::DefaultInputDevice()
{
    return DefaultDevice(SoundSide::Input);
}

// Returns an empty name when there is no default or no answer, having already logged which of the
// two it was. Callers test for empty, and the lookup runs on every call, so a changed default is
// picked up by the next operation.
std::string SystemAudio::DefaultDevice(SoundSide side)
{
    std::string device;
    switch (m_controls.DefaultDevice(side, device))
    {
    case DefaultLookup::Found:
        return device;
    case DefaultLookup::None:
        Log("%s", TextsOf(side).noDefault);
        break;
    case DefaultLookup::Unanswered:
        Log("%s", TextsOf(side).defaultUnanswered);
        break;
    }
    return {};
}

// Returns 0 on every failure as well as for a silent device; only the logged message tells them
// apart.
float SystemAudio::Level(SoundSide side)
{
    const Texts& texts = TextsOf(side);
    const std::string device = DefaultDevice(side);
    if (device.empty())
        return 0;
    if (!m_controls.Level(side, device).present)
    {
        Log(texts.noLevel, device.c_str());
        return 0;
    }
    float level = 0;
    if (!m_controls.ReadLevel(side, device, level))
    {
        Log(texts.levelUnreadable, device.c_str());
        return 0;
    }
    // A device can be set above its normal full volume: a reading of 1.5 is returned as 1.0.
    return std::clamp(level, 0.0f, 1.0f);
}

// Below kMuteThreshold this sets the mute switch and leaves the stored level alone; from the
// threshold up it writes the level and then clears the mute.
void SystemAudio::SetLevel(SoundSide side, float requested)
{
    const Texts& texts = TextsOf(side);
    const std::string device = DefaultDevice(side);
    if (device.empty())
    {
        Log("%s", texts.deviceUnknown);
        return;
    }
    // A NaN compares false both ways; it is taken as silence rather than written to the device.
    const float level = requested >= 0.0f ? std::min(requested, 1.0f) : 0.0f;
    // A request of 1.4 becomes 1.0 and -0.2 becomes 0.0, and both are logged. So is a NaN, which
    // is unequal to any level.
    if (level != requested)
        Log(texts.outOfRange, static_cast<double>(requested), static_cast<double>(level));

    const bool muting = level < kMuteThreshold;
    const AudioControl mute = m_controls.Mute(side, device);
    // The control checked is the one about to be used, so a device with a mute switch but no level
    // can still be muted.
    const AudioControl chosen = muting ? mute : m_controls.Level(side, device);
    // This does not return: the settable check below then logs its own message too and stops.
    if (muting && mute.present && !mute.settable)
        Log(texts.muteNotSettable, device.c_str());
    if (!chosen.present)
    {
        Log(texts.noLevelToSet, device.c_str());
        return;
    }
    if (!chosen.settable)
    {
        Log(texts.levelNotSettable, device.c_str());
        return;
    }
    if (muting)
    {
        // Only a settable mute switch gets here: any other device stopped above.
        if (!m_controls.WriteMute(side, device, true))
            Log(texts.notMuted, device.c_str());
        return;
    }
    // A failed level write is logged but does not stop the unmute that follows; each failure has
    // its own message.
    bool written = m_controls.WriteLevel(side, device, level);
    if (!written)
        Log(texts.levelNotWritten, device.c_str());
    // A level that can be heard ends muting, as a user moving a slider up expects.
    written = m_controls.WriteMute(side, device, false);
    if (!written)
        Log(texts.finalWriteFailed, device.c_str());
}

// Gives 1 for muted, 0 for not muted and -1 when the device or its state cannot be read, so
// callers must not treat the result as a plain boolean.
int32_t SystemAudio::IsMuted(SoundSide side)
{
    const Texts& texts = TextsOf(side);
    const std::string device = DefaultDevice(side);
    if (device.empty())
    {
        Log("%s", texts.deviceUnknown);
        return -1;
    }
    bool muted = false;
    if (!m_controls.ReadMute(side, device, muted))
    {
        Log("%s", texts.muteUnreadable);
        return -1;
    }
    return muted ? 1 : 0;
}

// Any nonzero value mutes, and zero unmutes. The level is not touched.
void SystemAudio::ApplyMute(SoundSide side, uint8_t mute)
{
    const Texts& texts = TextsOf(side);
    const std::string device = DefaultDevice(side);
    if (device.empty())
    {
        Log("%s", texts.deviceUnknown);
        return;
    }
    const AudioControl control = m_controls.Mute(side, device);
    // A device without a usable mute switch is passed over with no message; a missing default or a
    // failed write is logged.
    if (!control.present || !control.settable)
        return;
    if (!m_controls.WriteMute(side, device, mute != 0))
        Log(texts.muteNotChanged, device.c_str());
}

} // namespace platform
