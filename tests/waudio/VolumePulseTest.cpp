// The system volume over an in-memory sound server: which server device each side opens,
// master and channel volumes, mutes, and what a closed side or a missing device does.
#include "AudioTestSupport.h"
#include "GatedSoundServer.h"

#include "platform/audio/CachedSoundServer.h"
#include "platform/audio/MemorySoundServer.h"
#include "waudio/VolumePulse.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using platform::MemorySoundServer;
using platform::SoundDevice;
using platform::SoundSide;
using waudio::VolumePulse;

namespace {

// Checks VolumePulse against a sound server held in memory, so that results can be compared with
// what the server stores. A test opens the speaker or microphone side by stream device number,
// which VolumePulse turns into a server device name, and then sets or reads volume and mute
// through that side. Fixture hands the server over but keeps a plain pointer to it, with which
// tests change the default, take the server down or look at a device directly. Two volume scales
// meet here: VolumePulse counts from 0 to 65535, while the server's full volume is kNorm.
constexpr uint32_t kNorm = platform::ISoundServer::kVolumeNorm;

// The volumes vector has one entry per channel and so also fixes the channel count. Devices that
// sit on no ALSA card get card -1.
SoundDevice Device(const std::string& name, int card, std::vector<uint32_t> volumes, bool monitor = false)
{
    SoundDevice d;
    d.name = name;
    d.alsaCard = card;
    d.volumes = std::move(volumes);
    d.monitor = monitor;
    return d;
}

// A server with a default null sink and source, and a USB headset on ALSA card 1; the stream
// lists name the devices as PortAudio does over ALSA (1 to 5) and as the server's own streams do
// (1, 6 and 7).
struct Fixture
{
    // Not owned: after the constructor the server belongs to volume, so this pointer is good only
    // as long as volume lives.
    MemorySoundServer* server = nullptr;
    std::unique_ptr<VolumePulse> volume;

    explicit Fixture(std::map<uint32_t, std::string> streamNames = {{1, "pulse"},
                                                                     {2, "default"},
                                                                     {3, "USB Headset: Audio (hw:1,0)"},
                                                                     {4, "HDA Intel: ALC (hw:0,0)"},
                                                                     {5, "dmix"},
                                                                     {6, "usb_sink"},
                                                                     {7, "usb_mic"}})
    {
        auto owned = std::make_unique<MemorySoundServer>();
        // The pointer has to be taken before the move further down, which leaves owned empty.
        server = owned.get();
        server->AddDevice(SoundSide::Output, Device("null_sink", -1, {kNorm, kNorm}));
        server->AddDevice(SoundSide::Output, Device("usb_sink", 1, {kNorm / 2, kNorm / 2}));
        server->AddDevice(SoundSide::Input, Device("null_sink.monitor", -1, {kNorm, kNorm}, true));
        // This monitor shares card 1 with usb_mic and is added before it, so a search by card that
        // did not pass over monitors would stop here instead of at the microphone.
        server->AddDevice(SoundSide::Input, Device("usb_sink.monitor", 1, {kNorm, kNorm}, true));
        server->AddDevice(SoundSide::Input, Device("usb_mic", 1, {kNorm}));
        server->AddDevice(SoundSide::Input, Device("null_source", -1, {kNorm, kNorm}));
        server->SetDefault(SoundSide::Output, "null_sink");
        server->SetDefault(SoundSide::Input, "null_source");
        // The names are captured by copy because the constructor's parameter is gone when the
        // lookup runs. The direction flag is ignored, so both sides see one list, and a number
        // that is not in it gives an empty name.
        volume = std::make_unique<VolumePulse>(std::move(owned), [streamNames](bool, uint32_t index) {
            const auto found = streamNames.find(index);
            return found == streamNames.end() ? std::string() : found->second;
        });
    }
};

} // namespace

struct OpenCase
{
    const char* name;
    bool input;
    // A key into the Fixture's list. 0 is not in that list, so opening it succeeds only because it
    // stands for the server's default and needs no name.
    uint32_t device;
    const char* expectDevice; // empty: the open fails
};

class VolumePulseOpen : public ::testing::TestWithParam<OpenCase>
{
};

TEST_P(VolumePulseOpen, FindsTheServerDeviceOfTheStreamDevice)
{
    const OpenCase& c = GetParam();
    waudiotest::LogCapture log;
    Fixture f;
    const bool opened = c.input ? f.volume->OpenMicrophone(c.device) : f.volume->OpenSpeaker(c.device);
    const std::string expect = c.expectDevice;
    EXPECT_EQ(opened, !expect.empty());
    // A failed open must also leave the side without a device name, so the one expected string
    // serves both checks.
    EXPECT_EQ(c.input ? f.volume->MicrophoneDevice() : f.volume->SpeakerDevice(), expect);
    if (expect.empty())
    {
        EXPECT_EQ(log.Count(c.input ? "get default input deviceId failed." : "get default ouput deviceId failed."), 1);
    }
}

// Number 3 names hw:1,0, so card 1 leads to usb_sink or usb_mic depending on the side. Number 4
// names card 0, which no server device has, and 5 gives dmix, which is neither a default name, a
// hardware name nor a server device. Number 6 is found among the outputs but refused as an input,
// since the name is looked up on the side being opened.
INSTANTIATE_TEST_SUITE_P(
    Cases, VolumePulseOpen,
    ::testing::Values(OpenCase{"zero_is_default_sink", false, 0, "null_sink"},
                      OpenCase{"zero_is_default_source", true, 0, "null_source"},
                      OpenCase{"pulse_is_default", false, 1, "null_sink"},
                      OpenCase{"default_is_default", true, 2, "null_source"},
                      OpenCase{"hardware_sink_on_its_card", false, 3, "usb_sink"},
                      OpenCase{"hardware_mic_on_its_card_not_a_monitor", true, 3, "usb_mic"},
                      OpenCase{"card_without_a_server_device", false, 4, ""},
                      OpenCase{"plugin_device", true, 5, ""},
                      OpenCase{"server_sink_by_its_name", false, 6, "usb_sink"},
                      OpenCase{"server_source_by_its_name", true, 7, "usb_mic"},
                      OpenCase{"a_sink_name_is_no_source", true, 6, ""},
                      OpenCase{"index_not_in_the_list", false, 9, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Number 0 goes by the server's default and 3 by the card; both need an answer from the server, so
// both fail, with one log line per side.
TEST(VolumePulse, AServerThatDoesNotAnswerFailsTheOpen)
{
    waudiotest::LogCapture log;
    Fixture f;
    f.server->SetDown(true);
    EXPECT_FALSE(f.volume->OpenSpeaker(0));
    EXPECT_FALSE(f.volume->OpenMicrophone(3));
    EXPECT_EQ(log.Count("get default ouput deviceId failed."), 1);
    EXPECT_EQ(log.Count("get default input deviceId failed."), 1);
}

// The program's cache answers at once, also before it has first read the server: an open made
// then keeps the stream device, and the first call after the reading finds the server device.
TEST(VolumePulse, AnOpenBeforeTheCachesFirstReadingIsLookedUpAtTheFirstCallAfterIt)
{
    // The devices are in place before the cache is built, because the cache begins its first
    // reading by itself.
    MemorySoundServer memory;
    memory.AddDevice(SoundSide::Output, Device("null_sink", -1, {kNorm / 2, kNorm / 2}));
    memory.SetDefault(SoundSide::Output, "null_sink");
    memory.AddDevice(SoundSide::Input, Device("null_source", -1, {kNorm}));
    memory.SetDefault(SoundSide::Input, "null_source");
    // The gate starts closed, which holds the cache's first reading until Open is called.
    auto gated = std::make_unique<kes_test::GatedSoundServer>(memory, false);
    kes_test::GatedSoundServer* gate = gated.get();
    auto cache = std::make_shared<platform::CachedSoundServer>(std::move(gated));
    ASSERT_TRUE(gate->WaitUntilHeld()) << "the cache's first reading never began";
    // No name lookup is needed, since this test opens only number 0.
    VolumePulse volume(cache, nullptr);

    EXPECT_TRUE(volume.OpenSpeaker(0));
    // A side closed before the reading stays closed after it.
    EXPECT_TRUE(volume.OpenMicrophone(0));
    EXPECT_TRUE(volume.CloseMicrophone());
    uint32_t level = 0;
    // The side is open but has no server device yet, so reading and setting fail and the device
    // name is empty.
    EXPECT_FALSE(volume.SpeakerVolume(&level));
    EXPECT_FALSE(volume.SetSpeakerVolume(100));
    EXPECT_EQ(volume.SpeakerDevice(), "");
    // The one held call is the cache's own first reading. A volume call that went to the server
    // itself would be held too and raise the count.
    EXPECT_EQ(gate->Held(), 1) << "a call waited for the server";

    gate->Open();
    ASSERT_TRUE(cache->WaitForFreshState(kes_test::GatedSoundServer::kLimit));
    // This call finds the default sink and reads it at once. Both channels stand at half, which
    // gives 65535 × 0.5 + 0.5 = 32768.
    ASSERT_TRUE(volume.SpeakerVolume(&level));
    EXPECT_EQ(level, 32768u);
    EXPECT_EQ(volume.SpeakerDevice(), "null_sink");
    EXPECT_FALSE(volume.MicrophoneVolume(&level));
    EXPECT_EQ(volume.MicrophoneDevice(), "");
}

TEST(VolumePulse, ADeviceThatVanishesAfterItWasFoundKeepsTheSideSetButFails)
{
    waudiotest::LogCapture log;
    Fixture f;
    // The default now names a device the server does not have. Finding the name succeeds and only
    // the step that uses the device fails, which is why the name stays set although the open
    // returns false.
    f.server->SetDefault(SoundSide::Output, "gone_sink");
    EXPECT_FALSE(f.volume->OpenSpeaker(0));
    EXPECT_EQ(f.volume->SpeakerDevice(), "gone_sink");
    EXPECT_EQ(log.Count("&streamFormat)"), 1);
}

TEST(VolumePulse, AClosedSideIsRefusedAndTouchesNoDevice)
{
    waudiotest::LogCapture log;
    Fixture f;
    // A value no call would produce by chance, to show below that a refused read leaves the
    // caller's variable alone.
    uint32_t level = 7;
    bool muted = true;
    EXPECT_FALSE(f.volume->SetSpeakerVolume(1000));
    EXPECT_FALSE(f.volume->SetMicrophoneVolume(1000));
    EXPECT_FALSE(f.volume->SetSpeakerMute(true));
    EXPECT_FALSE(f.volume->SetMicrophoneMute(true));
    EXPECT_FALSE(f.volume->SpeakerVolume(&level));
    EXPECT_FALSE(f.volume->MicrophoneVolume(&level));
    EXPECT_FALSE(f.volume->SpeakerMute(&muted));
    EXPECT_FALSE(f.volume->MicrophoneMute(&muted));
    EXPECT_EQ(level, 7u);
    // Setting up the Fixture does not count as a change, so anything above 0 would come from one
    // of the refused calls.
    EXPECT_EQ(f.server->ChangeCount(), 0);
    // Four setters and four getters, each logging its refusal once.
    EXPECT_EQ(log.Count("  device ID has not been set"), 8);

    // Closing an open side refuses again.
    ASSERT_TRUE(f.volume->OpenSpeaker(0));
    ASSERT_TRUE(f.volume->CloseSpeaker());
    EXPECT_FALSE(f.volume->SetSpeakerVolume(1000));
    EXPECT_EQ(f.server->ChangeCount(), 0);
}

struct SetCase
{
    const char* name;
    uint32_t volume;
    bool ok;
    // On the server's scale, unlike volume above, which is on the scale of VolumePulse.
    uint32_t expectServer; // on every channel
};

class VolumePulseSet : public ::testing::TestWithParam<SetCase>
{
};

TEST_P(VolumePulseSet, TheMasterVolumeSetsEveryChannel)
{
    const SetCase& c = GetParam();
    Fixture f;
    // Number 3 leads to usb_sink, whose two channels start at kNorm / 2. The refused 65536 must
    // leave them there.
    ASSERT_TRUE(f.volume->OpenSpeaker(3));
    EXPECT_EQ(f.volume->SetSpeakerVolume(c.volume), c.ok);
    SoundDevice device;
    // Peek reads the stored device past VolumePulse, so the set is checked without relying on the
    // getter.
    ASSERT_TRUE(f.server->Peek(SoundSide::Output, "usb_sink", device));
    EXPECT_EQ(device.volumes, std::vector<uint32_t>(2, c.expectServer));
    if (c.ok)
    {
        uint32_t back = 0;
        ASSERT_TRUE(f.volume->SpeakerVolume(&back));
        // The two scales differ by one step, so a round trip may be off by one: 32767 is stored as
        // 32768 of 65536 and reads back as 32768.
        EXPECT_NEAR(back, c.volume, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VolumePulseSet,
                         ::testing::Values(SetCase{"full", 65535, true, kNorm}, SetCase{"silent", 0, true, 0},
                                           SetCase{"half", 32767, true, kNorm / 2},
                                           SetCase{"above_the_maximum", 65536, false, kNorm / 2}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReadCase
{
    const char* name;
    std::vector<uint32_t> channels;
    uint32_t expect;
};

class VolumePulseRead : public ::testing::TestWithParam<ReadCase>
{
};

// Each case builds its own server with a single input as the default, because the channel volumes
// are what varies.
TEST_P(VolumePulseRead, TheVolumeIsTheMeanOfTheChannels)
{
    const ReadCase& c = GetParam();
    auto server = std::make_unique<MemorySoundServer>();
    server->AddDevice(SoundSide::Input, Device("mic", -1, c.channels));
    server->SetDefault(SoundSide::Input, "mic");
    VolumePulse volume(std::move(server), nullptr);
    ASSERT_TRUE(volume.OpenMicrophone(0));
    uint32_t level = 0;
    ASSERT_TRUE(volume.MicrophoneVolume(&level));
    EXPECT_EQ(level, c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VolumePulseRead,
    // Scalars 0.2 and 0.4 give 65535 × 0.3 + 0.5 = 19661 truncated; the server stores 20 % and
    // 40 % as 13107 and 26214 of 65536, a hair below, which reads as 19660.
    ::testing::Values(ReadCase{"twenty_and_forty_percent", {kNorm * 20 / 100, kNorm * 40 / 100}, 19660},
                      ReadCase{"exact_point_two_and_point_four", {13108, 26215}, 19661},
                      ReadCase{"above_full_counts_as_full", {kNorm * 3 / 2, kNorm}, 65535},
                      ReadCase{"mono_half", {kNorm / 2}, 32768}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VolumePulse, MuteIsTheDevicesMute)
{
    waudiotest::LogCapture log;
    Fixture f;
    ASSERT_TRUE(f.volume->OpenMicrophone(0));
    // Starts as true so that the read has to write false for the next check to pass.
    bool muted = true;
    ASSERT_TRUE(f.volume->MicrophoneMute(&muted));
    EXPECT_FALSE(muted);
    ASSERT_TRUE(f.volume->SetMicrophoneMute(true));
    SoundDevice device;
    ASSERT_TRUE(f.server->Peek(SoundSide::Input, "null_source", device));
    EXPECT_TRUE(device.muted);
    ASSERT_TRUE(f.volume->MicrophoneMute(&muted));
    EXPECT_TRUE(muted);
    // The mute is read twice, but the first read found it off, so just one line reports it as on.
    EXPECT_EQ(log.Count("VolumeMac::MicrophoneMute() => enabled=1"), 1);
}

TEST(VolumePulse, InputTypesAreNotSupportedAndTheRangeIsFixed)
{
    Fixture f;
    int type = 0;
    EXPECT_FALSE(f.volume->SelectInputByType(1));
    EXPECT_FALSE(f.volume->GetInputType(&type));
    // Neither side has been opened here: the limits do not depend on a device.
    EXPECT_EQ(f.volume->MaxSpeakerVolume(), 65535u);
    EXPECT_EQ(f.volume->MinSpeakerVolume(), 0u);
    EXPECT_EQ(f.volume->MaxMicrophoneVolume(), 65535u);
    EXPECT_EQ(f.volume->MinMicrophoneVolume(), 0u);
}

TEST(VolumePulse, ANullOutputIsRefused)
{
    Fixture f;
    // Both sides are opened first, so that the refusals below come from the null pointer and not
    // from a closed side.
    ASSERT_TRUE(f.volume->OpenSpeaker(0));
    ASSERT_TRUE(f.volume->OpenMicrophone(0));
    EXPECT_FALSE(f.volume->SpeakerVolume(nullptr));
    EXPECT_FALSE(f.volume->MicrophoneVolume(nullptr));
    EXPECT_FALSE(f.volume->SpeakerMute(nullptr));
}
