// The system volume and microphone operations: on a private PulseAudio daemon, read back with
// pactl, for what the real server does; on controls held in memory for the devices PulseAudio
// never offers (no mute switch, read-only controls, failing reads).
#include "PulseDaemon.h"

#include "platform/audio/ISoundServer.h"
#include "platform/audio/ManualSystemAudioControls.h"
#include "platform/audio/SystemAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using kes_test::PulseDaemon;
using platform::SoundSide;
using platform::SystemAudio;

namespace {

const std::string kDaemonSink = PulseDaemon::kSinkName;
const std::string kDaemonSource = PulseDaemon::kSourceName;

// Runs each test against its own daemon. Pactl sets the starting state and reads back the result,
// while m_audio makes the change under test, so a check never relies on SystemAudio's own reading
// alone.
class SystemAudioPulseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its server.
        ASSERT_TRUE(m_daemon.Start());
        // SystemAudio is never given a device name and works on the server's defaults, so the
        // devices the tests inspect have to be those defaults.
        Pactl("set-default-sink " + kDaemonSink);
        Pactl("set-default-source " + kDaemonSource);
    }

    std::string Pactl(const std::string& arguments)
    {
        const kes_test::CommandResult r = m_daemon.Pactl(arguments);
        // A failing command marks the test as failed but does not stop it. The output is still
        // returned, and the helpers below must cope with error text.
        EXPECT_EQ(r.exitCode, 0) << arguments << ": " << r.output;
        return r.output;
    }

    // "NN%" of the first channel, as pactl prints it.
    std::string Percent(const std::string& what)
    {
        const std::string out = Pactl(what);
        const auto slash = out.find('/');
        // When no slash was found, the search starts at npos and finds nothing either, so one
        // check below covers both cases.
        const auto percent = out.find('%', slash);
        if (slash == std::string::npos || percent == std::string::npos)
            return "unreadable: " + out;
        // The length takes in the percent sign. From "65536 / 100% / 0.00 dB" the cut is " 100%",
        // and dropping the leading blanks leaves "100%"; a smaller level such as "  30%" is padded
        // with more blanks.
        std::string value = out.substr(slash + 1, percent - slash);
        value.erase(0, value.find_first_not_of(' '));
        return value;
    }

    // Text without "yes" counts as not muted, even an error message; in that case the exit code
    // check in Pactl is what fails the test.
    bool Muted(const std::string& what) { return Pactl(what).find("yes") != std::string::npos; }

    PulseDaemon m_daemon;
    // Members are built before SetUp runs, so these controls exist before the daemon has been
    // started.
    std::unique_ptr<platform::ISystemAudioControls> m_controls =
        platform::CreateSoundServerAudioControls(platform::CreatePulseSoundServer());
    std::vector<std::string> m_messages;
    // Declared last because it is built from m_controls and its logger writes into m_messages;
    // both must exist first and be destroyed later.
    SystemAudio m_audio{*m_controls, [this](const std::string& m) { m_messages.push_back(m); }};
};

TEST_F(SystemAudioPulseTest, AVolumeAboveFullIsClampedLoggedAndUnmutes)
{
    Pactl("set-sink-volume " + kDaemonSink + " 30%");
    // Starting from 30% and muted makes both effects visible: the level must move to 100% and the
    // mute must go.
    Pactl("set-sink-mute " + kDaemonSink + " 1");

    m_audio.SetSystemVolume(1.5f);

    EXPECT_EQ(m_messages, (std::vector<std::string>{"Tentative volume ( 1.50) was out of range; reset to  1.00"}));
    EXPECT_EQ(Percent("get-sink-volume " + kDaemonSink), "100%");
    EXPECT_FALSE(Muted("get-sink-mute " + kDaemonSink));
    EXPECT_FLOAT_EQ(m_audio.SystemVolume(), 1.0f);
}

TEST_F(SystemAudioPulseTest, ALevelBelowTheThresholdMutesAndKeepsTheVolume)
{
    Pactl("set-sink-volume " + kDaemonSink + " 60%");

    // 0.004 is inside the range 0 to 1, so nothing is logged, yet it is low enough to be treated
    // as silence. Silence is reached through the mute switch, which is why the 60% set above must
    // survive.
    m_audio.SetSystemVolume(0.004f);

    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(Muted("get-sink-mute " + kDaemonSink));
    EXPECT_EQ(Percent("get-sink-volume " + kDaemonSink), "60%");
    EXPECT_EQ(m_audio.IsDefautVolumeMute(), 1);
}

TEST_F(SystemAudioPulseTest, ALevelOnAMutedMicrophoneSetsItAndUnmutes)
{
    Pactl("set-source-volume " + kDaemonSource + " 80%");
    Pactl("set-source-mute " + kDaemonSource + " 1");
    // Confirms that the mute set through pactl is seen, so the 0 expected after the change is a
    // real transition.
    EXPECT_EQ(m_audio.IsDefautMicphoneMute(), 1);

    m_audio.SetSystemMicphone(0.5f);

    EXPECT_EQ(Percent("get-source-volume " + kDaemonSource), "50%");
    EXPECT_FALSE(Muted("get-source-mute " + kDaemonSource));
    EXPECT_EQ(m_audio.IsDefautMicphoneMute(), 0);
    // PulseAudio stores volumes as integers, so the level read back is compared with a tolerance
    // instead of exactly.
    EXPECT_NEAR(m_audio.SystemMicphone(), 0.5f, 0.001f);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(SystemAudioPulseTest, AppliedMuteAndStepsReachTheDefaultDevices)
{
    // The known start makes the step checkable: 50% plus 0.25 gives the 75% expected below.
    Pactl("set-sink-volume " + kDaemonSink + " 50%");
    m_audio.ApplyMuteForVolume(1);
    EXPECT_TRUE(Muted("get-sink-mute " + kDaemonSink));
    m_audio.ApplyMuteForVolume(0);
    EXPECT_FALSE(Muted("get-sink-mute " + kDaemonSink));

    m_audio.IncreaseSystemVolumeBy(0.25f);
    EXPECT_EQ(Percent("get-sink-volume " + kDaemonSink), "75%");
    m_audio.DecreaseSystemMicphoneBy(2.0f); // below 0: clamped, then a mute
    EXPECT_TRUE(Muted("get-source-mute " + kDaemonSource));
}

TEST_F(SystemAudioPulseTest, WithoutSinkAndSourceEveryCallGivesTheNoDeviceAnswer)
{
    // Unloading by module name removes the null devices while the daemon keeps running, so the
    // server still answers but has no device to offer.
    Pactl("unload-module module-null-sink");
    Pactl("unload-module module-null-source");

    EXPECT_EQ(m_audio.SystemVolume(), 0.0f);
    EXPECT_EQ(m_audio.SystemMicphone(), 0.0f);
    EXPECT_EQ(m_audio.IsDefautVolumeMute(), -1);
    EXPECT_EQ(m_audio.IsDefautMicphoneMute(), -1);
    m_audio.SetSystemVolume(0.5f);
    // The order shows which call logged what. The two level reads give one line each, the two mute
    // queries give two lines each, and SetSystemVolume gives the last two, eight in all.
    EXPECT_EQ(m_messages, (std::vector<std::string>{
                              "Unable to get default Output audio device",
                              "Unable to get default audio input device",
                              "Unable to get default Output audio device",
                              "Volume Device unknown",
                              "Unable to get default audio input device",
                              "Micphone Device unknown",
                              "Unable to get default Output audio device",
                              "Volume Device unknown",
                          }));
}

// Controls PulseAudio never offers.
class SystemAudioManualTest : public ::testing::Test
{
protected:
    platform::ManualSystemAudioControls m_controls;
    // These references point into m_controls, so a test that changes m_sink or m_source changes
    // the device m_audio sees on its next call. m_controls has to be declared before them.
    platform::ManualSystemAudioControls::Device& m_sink = m_controls.Side(SoundSide::Output);
    platform::ManualSystemAudioControls::Device& m_source = m_controls.Side(SoundSide::Input);
    std::vector<std::string> m_messages;
    SystemAudio m_audio{m_controls, [this](const std::string& m) { m_messages.push_back(m); }};
};

TEST_F(SystemAudioManualTest, SettingALevelFollowsTheDevicesControls)
{
    // Each AudioControl pair says first whether the control exists and second whether it can be
    // written: {true, false} is a read-only control, {false, false} a missing one.
    struct Case
    {
        const char* what;
        platform::AudioControl level;
        platform::AudioControl mute;
        float request;
        float valueAfter;
        bool mutedAfter;
        std::vector<std::string> messages;
    };
    // The device starts at 0.5 and muted. A request of 0.0 goes to the mute switch, so the value
    // stays 0.5 even where the level is writable. With 0.7 and no mute switch the level is written
    // first and the unmute fails afterwards, which leaves 0.7 on a device that is still muted.
    const std::vector<Case> cases = {
        {"no mute switch: silence is refused", {true, true}, {false, false}, 0.0f, 0.5f, true,
         {"The Volume device manual_sink does not have a volume to set"}},
        {"read-only mute switch: silence is refused", {true, true}, {true, false}, 0.0f, 0.5f, true,
         {"Should mute Volume device manual_sink but did not success",
          "The volume of device manual_sink cannot be set"}},
        {"read-only level", {true, false}, {true, true}, 0.7f, 0.5f, true,
         {"The volume of device manual_sink cannot be set"}},
        {"no level", {false, false}, {true, true}, 0.7f, 0.5f, true,
         {"The Volume device manual_sink does not have a volume to set"}},
        {"no mute switch: a level is set, the unmute fails", {true, true}, {false, false}, 0.7f, 0.7f, true,
         {"Unable to set volume for device manual_sink"}},
        {"not a number is silence", {true, true}, {true, true}, std::numeric_limits<float>::quiet_NaN(), 0.5f,
         true, {"Tentative volume (  nan) was out of range; reset to  0.00"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // One device serves all the cases, so its controls, value, mute and the message list are
        // set anew each time; otherwise the 0.7 of one case would leak into the next.
        m_sink.level = c.level;
        m_sink.mute = c.mute;
        m_sink.value = 0.5f;
        m_sink.muted = true;
        m_messages.clear();

        m_audio.SetSystemVolume(c.request);

        EXPECT_FLOAT_EQ(m_sink.value, c.valueAfter);
        EXPECT_EQ(m_sink.muted, c.mutedAfter);
        EXPECT_EQ(m_messages, c.messages);
    }
}

TEST_F(SystemAudioManualTest, MuteWithoutASettableSwitchLeavesTheDeviceUnchanged)
{
    m_source.mute = {true, false};
    m_source.muted = false;
    m_audio.ApplyMuteForMicphone(1);
    EXPECT_FALSE(m_source.muted);
    // The write counter shows that no write was even attempted, which the unchanged mute state
    // alone could not prove.
    EXPECT_EQ(m_source.writes, 0);
    EXPECT_TRUE(m_messages.empty());

    m_source.mute = {true, true};
    // Now the switch claims to be settable and the write itself fails. Only this case is logged;
    // the read-only switch above is passed over silently.
    m_source.writesFail = true;
    m_audio.ApplyMuteForMicphone(1);
    EXPECT_EQ(m_messages, (std::vector<std::string>{"Cannot change mute status of Micphone device manual_source"}));
}

TEST_F(SystemAudioManualTest, ReadFailuresAnswerZeroOrMinusOne)
{
    // Only the input side fails its reads; the output side is made to fail in two other ways
    // below.
    m_source.readsFail = true;
    EXPECT_EQ(m_audio.IsDefautMicphoneMute(), -1);
    EXPECT_EQ(m_audio.SystemMicphone(), 0.0f);
    m_sink.level = {false, false};
    EXPECT_EQ(m_audio.SystemVolume(), 0.0f);
    // Here the controls give no answer at all, which is reported differently from a server that
    // answers without a default device: the message lacks the word "default".
    m_controls.unanswered = true;
    EXPECT_EQ(m_audio.IsDefautVolumeMute(), -1);
    EXPECT_EQ(m_messages, (std::vector<std::string>{
                              "Error while getting micphone mute status",
                              "Unable to read input for Micphone device manual_source",
                              "No volume control for Volume device manual_sink",
                              "Unable to get output audio device",
                              "Volume Device unknown",
                          }));

    // The earlier failures are undone so that the last check reaches the value itself.
    m_controls.unanswered = false;
    m_sink.level = {true, true};
    m_sink.value = 1.7f; // a server that over-amplifies still reads as full
    EXPECT_EQ(m_audio.SystemVolume(), 1.0f);
}

} // namespace
