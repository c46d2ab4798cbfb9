// The stream layer's format search and device lists, on the fake stream layer (the same
// search as the PortAudio one) and on PortAudio itself where no device is needed.
#include "AudioTestSupport.h"

#include "fakes/FakeAudioStreams.h"
#include "waudio/AlsaAudioManager.h"
#include "waudio/StreamFormatSearch.h"

#include "ffmpegcalls/FFmpegCalls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

using fakes::FakeSoundDevice;
using fakes::FakeAudioStreams;

namespace {

// Records the size in bytes of each block a stream hands over. The functions are static and get
// their object back through the user pointer. Nothing is locked, so a test reads sizes only after
// the call that drives the stream has returned.
struct Blocks
{
    std::vector<uint32_t> sizes;
    static void Capture(void* user, void*, const void*, uint32_t bytes) { static_cast<Blocks*>(user)->sizes.push_back(bytes); }
    static void Play(void* user, void*, void* buffer, uint32_t bytes)
    {
        static_cast<Blocks*>(user)->sizes.push_back(bytes);
        auto* samples = static_cast<int16_t*>(buffer);
        // The ramp restarts at 0 in each block: 320 bytes are 160 samples, valued 0 to 159, so a
        // test can tell which sample of a block it is looking at.
        for (uint32_t i = 0; i < bytes / 2; ++i)
            samples[i] = static_cast<int16_t>(i);
    }
};

} // namespace

// One run of the search: formats holds the (rate, channels) pairs the device accepts, the rest
// what must come out. With found false, rate and channels are not compared.
struct SearchCase
{
    const char* name;
    std::vector<std::pair<uint32_t, int>> formats;
    bool found;
    uint32_t rate;
    int channels;
};

class StreamFormatChoice : public ::testing::TestWithParam<SearchCase>
{
};

TEST_P(StreamFormatChoice, PrefersFortyEightKilohertzStereoThenTheTablesInOrder)
{
    const SearchCase& c = GetParam();
    // The device takes two input channels in every case, so only its list of formats decides the
    // result.
    FakeAudioStreams streams({FakeSoundDevice{"mic", 2, 0, c.formats}});
    Blocks blocks;
    WaveFormatEx format{};
    // The caller's wish is not read.
    InitPcmWaveFormat(&format, 8000, 1);
    ASSERT_EQ(streams.StartCaptureStream(0, &format, &blocks, &Blocks::Capture), c.found);
    if (!c.found)
        return;
    EXPECT_EQ(format.nSamplesPerSec, c.rate);
    EXPECT_EQ(format.nChannels, c.channels);
    // Samples are 16 bit: 48000 Hz stereo gives 4 bytes a frame and 192000 bytes a second.
    EXPECT_EQ(format.nBlockAlign, c.channels * 2);
    EXPECT_EQ(format.nAvgBytesPerSec, c.rate * static_cast<uint32_t>(c.channels) * 2);
    WaveFormatEx capFormat{};
    ASSERT_TRUE(streams.GetCapFormat(&capFormat));
    EXPECT_EQ(capFormat.nSamplesPerSec, c.rate);

    // 35 ms is deliberately not a whole number of blocks: the last 5 ms must not come out as a
    // short one. At 48000 Hz stereo each block is 1920 bytes, at 16000 Hz mono 320.
    streams.AdvanceMs(35);
    // Three 10 ms blocks: rate / 100 frames of channels × 2 bytes each.
    EXPECT_EQ(blocks.sizes, std::vector<uint32_t>(3, c.rate / 100 * static_cast<uint32_t>(c.channels) * 2));
}

// The device's own order must not matter, so the winner often stands last in its list. 44100
// stereo beats 48000 mono, and among mono formats 16000 beats 44100. The names become part of the
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamFormatChoice,
    ::testing::Values(SearchCase{"stereo_48k_always_wins", {{16000, 1}, {44100, 2}, {48000, 2}}, true, 48000, 2},
                      SearchCase{"mono_16k_only", {{16000, 1}}, true, 16000, 1},
                      SearchCase{"stereo_before_mono", {{48000, 1}, {44100, 2}}, true, 44100, 2},
                      SearchCase{"rate_order_within_mono", {{44100, 1}, {16000, 1}}, true, 16000, 1},
                      SearchCase{"nothing_in_the_tables", {{8000, 1}, {32000, 2}}, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamLayer, AnIndexOutsideTheListFailsWithoutAskingTheDevice)
{
    FakeAudioStreams streams({FakeSoundDevice{"mic", 1, 0, {{16000, 1}}}, FakeSoundDevice{"spk", 0, 2, {{48000, 2}}}});
    Blocks blocks;
    WaveFormatEx format{};
    // Index 1 is the speaker's place among the devices, but the capture list holds only the
    // microphone, so it is one past the end.
    EXPECT_FALSE(streams.StartCaptureStream(1, &format, &blocks, &Blocks::Capture));
    EXPECT_FALSE(streams.StartPlayStream(-1, &format, &blocks, &Blocks::Play));
    // No format query shows that the index was refused before the search began.
    EXPECT_EQ(streams.FormatQueries(), 0);
    EXPECT_FALSE(streams.CaptureOpen());
}

TEST(StreamLayer, ADeviceWithBothDirectionsHasAnIndexInEachList)
{
    // The trailing 2 and 1 are the default capture and play devices, counted over all devices.
    // Device 2, the microphone, is entry 1 of the capture list after the headset; device 1, the
    // headset, is entry 1 of the play list after the speaker.
    FakeAudioStreams streams({FakeSoundDevice{"speaker", 0, 2, {{48000, 2}}},
                              FakeSoundDevice{"headset", 1, 2, {{48000, 2}, {16000, 1}}},
                              FakeSoundDevice{"mic", 1, 0, {{16000, 1}}}},
                             2, 1);
    EXPECT_EQ(streams.GetCapDevCount(), 2);
    EXPECT_EQ(streams.GetPlayDevCount(), 2);
    EXPECT_EQ(streams.StreamDeviceName(true, 0), "headset");
    EXPECT_EQ(streams.StreamDeviceName(false, 1), "headset");
    EXPECT_EQ(streams.StreamDeviceName(true, 2), "");
    EXPECT_EQ(streams.GetDefaultCapDev(), 1);
    EXPECT_EQ(streams.GetDefaultPlayDev(), 1);
}

TEST(StreamLayer, NoDefaultDeviceIsMinusOne)
{
    FakeAudioStreams streams({FakeSoundDevice{"speaker", 0, 2, {{48000, 2}}}});
    // A speaker is present, yet it does not become the default by itself.
    EXPECT_EQ(streams.GetDefaultCapDev(), -1);
    EXPECT_EQ(streams.GetDefaultPlayDev(), -1);
}

TEST(StreamLayer, TheTestClockPlaysWhatThePlayFunctionLeavesInTheBuffer)
{
    FakeAudioStreams streams({FakeSoundDevice{"speaker", 0, 1, {{16000, 1}}}});
    Blocks blocks;
    WaveFormatEx format{};
    ASSERT_TRUE(streams.StartPlayStream(0, &format, &blocks, &Blocks::Play));
    // Half a block plays nothing, but the time is kept: the next 5 ms complete the first block and
    // 20 ms more give two others, 480 samples in all.
    streams.AdvanceMs(5);
    EXPECT_TRUE(blocks.sizes.empty());
    streams.AdvanceMs(5);
    streams.AdvanceMs(20);
    EXPECT_EQ(blocks.sizes, std::vector<uint32_t>(3, 320));
    const std::vector<int16_t> played = streams.Played();
    ASSERT_EQ(played.size(), 480u);
    EXPECT_EQ(played[159], 159);
    streams.StopPlayStream();
    // Enough time for ten more blocks, had the stream still been open.
    streams.AdvanceMs(100);
    EXPECT_EQ(blocks.sizes.size(), 3u);
}

// The probing loads ALSA's a52 plugin, which opens and closes libavcodec on its own; this program
// does not link the library, so unless the manager holds it first, that close unloads it and
// what it allocated is lost (the sanitizer build reports it as leaked).
TEST(AlsaAudioManager, TheProbingLeavesLibavcodecLoaded)
{
    {
        waudio::AlsaAudioManager manager;
    }
    const char* codec = ffmpegcalls::LibraryFileName(ffmpegcalls::FFmpegLibrary::Codec);
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so the check
    // cannot load it itself. A handle obtained this way counts as a reference and has to be
    // closed.
    void* handle = dlopen(codec, RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << codec << " was unloaded after the probing";
    if (handle)
        dlclose(handle);
}

TEST(AlsaAudioManager, AnIndexBeyondTheListsFailsWithTheLogLineAndTheNameIsRefused)
{
    waudiotest::LogCapture log;
    waudio::AlsaAudioManager manager;
    WaveFormatEx format{};
    const int caps = manager.GetCapDevCount();
    const int plays = manager.GetPlayDevCount();
    // The count is the first index past the end, also when the machine has no device and it is 0.
    // The null callbacks are never needed because the call fails first.
    EXPECT_FALSE(manager.StartCaptureStream(caps, &format, nullptr, nullptr));
    EXPECT_FALSE(manager.StartPlayStream(plays + 3, &format, nullptr, nullptr));
    wchar_t name[64];
    EXPECT_EQ(manager.GetCapDevName(caps, name, 64), -1);
    // Two lines, because StartCaptureStream and GetCapDevName were both given this index.
    EXPECT_EQ(log.Count("AlsaAudioManager not find capdev, idx[" + std::to_string(caps) + "]"), 2);
    EXPECT_EQ(log.Count("AlsaAudioManager not find playdev, idx[" + std::to_string(plays + 3) + "]"), 1);
    EXPECT_FALSE(manager.GetCapFormat(nullptr));
    // The format is answered although no capture stream was opened.
    ASSERT_TRUE(manager.GetCapFormat(&format));
    EXPECT_EQ(format.nSamplesPerSec, 48000u);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(manager.StopCaptureStream(), 0);
    EXPECT_EQ(manager.StopPlayStream(), 0);
}

namespace {

// Sends the process's stderr to a file while it lives and hands back what was written.
class StderrToFile
{
public:
    StderrToFile() : m_file(std::tmpfile())
    {
        // Text still buffered from before belongs to the old stderr, so it is flushed before the
        // descriptor is switched.
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        if (m_file)
            dup2(fileno(m_file), STDERR_FILENO);
    }
    ~StderrToFile()
    {
        Restore();
        if (m_file)
            std::fclose(m_file);
    }
    std::string Text()
    {
        // Reading ends the redirection: whatever is written to stderr afterwards is no longer
        // collected.
        Restore();
        std::string text;
        // Not an empty string, so a test expecting silence fails instead of passing without having
        // captured anything.
        if (!m_file)
            return "(no file)";
        // The duplicated descriptor shares the file's offset, which the writes left at the end.
        std::rewind(m_file);
        char chunk[512];
        while (size_t n = std::fread(chunk, 1, sizeof(chunk), m_file))
            text.append(chunk, n);
        return text;
    }

private:
    void Restore()
    {
        // Makes a second call harmless, as when the destructor follows Text.
        if (m_saved < 0)
            return;
        // Flushed while stderr still points at the file, so that buffered text is captured too.
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }

    std::FILE* m_file;
    int m_saved = -1;
};

// Sets an environment variable for its lifetime, then puts back the old value, or removes the
// variable if there was none. Only the pointer to the name is kept, so the name must outlive the
// object, as a literal does.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // Copied, since setenv may invalidate the string getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace

TEST(AlsaAudioManager, WithoutASoundServerTheProbingSaysOneLineToTheLogAndNothingToStderr)
{
    // No sound server to reach: a PulseAudio socket that does not exist and a JACK server name
    // nobody runs. ALSA's configured devices and JACK's client then fail as on a desktop
    // without a sound server.
    const std::string unique = std::to_string(getpid());
    const ScopedEnv pulse("PULSE_SERVER", ("unix:/nonexistent/kes-no-sound-" + unique).c_str());
    const ScopedEnv jack("JACK_DEFAULT_SERVER", ("kes-no-sound-" + unique).c_str());
    waudiotest::LogCapture log;
    StderrToFile err;
    int devices = 0;
    {
        waudio::AlsaAudioManager manager;
        devices = manager.GetCapDevCount() + manager.GetPlayDevCount();
    }
    EXPECT_EQ(err.Text(), "");
    // What the libraries said is in the log, and, when nothing was found, the one line why.
    EXPECT_EQ(log.Count("no sound device found"), devices == 0 ? 1 : 0);
}
