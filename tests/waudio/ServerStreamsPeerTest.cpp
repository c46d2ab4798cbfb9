// The stream layer over the sound server's own streams, against a private PulseAudio daemon: its
// device lists; a tone played into a sink named in the list comes back from that sink's monitor
// through the capture stream in 10 ms blocks; a play block held back until the sink has played
// silence (a machine too busy to run the stream's thread) is played late on the same server
// stream, which the server reports as an underflow, and the server is asked to hold more; a capture block held back costs nothing but
// time, the stream going on with whole blocks.
#include "AwakeSink.h"
#include "AudioTestSupport.h"
#include "PollUntil.h"
#include "PulseDaemon.h"

#include "platform/audio/ISoundServer.h"
#include "platform/audio/SoundStreams.h"
#include "waudio/PulseAudioManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

using kes_test::PollUntil;
using kes_test::PulseDaemon;

namespace {

using namespace std::chrono_literals;

std::unique_ptr<waudio::PulseAudioManager> MakeLayer()
{
    const std::unique_ptr<platform::ISoundServer> server = platform::CreatePulseSoundServer();
    return std::make_unique<waudio::PulseAudioManager>(*server);
}

std::vector<std::string> Names(waudio::CAudioManagerBase& layer, bool capture)
{
    std::vector<std::string> names;
    const int count = capture ? layer.GetCapDevCount() : layer.GetPlayDevCount();
    for (int i = 0; i < count; ++i)
        names.push_back(layer.StreamDeviceName(capture, i));
    return names;
}

int IndexOf(waudio::CAudioManagerBase& layer, bool capture, const std::string& name)
{
    const std::vector<std::string> names = Names(layer, capture);
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

// The first column of pactl's short list: the daemon's numbers of its streams of that kind.
std::vector<long> StreamNumbers(const PulseDaemon& daemon, const std::string& kind)
{
    std::istringstream lines(daemon.Pactl("list short " + kind).output);
    std::vector<long> numbers;
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            numbers.push_back(std::atol(line.c_str()));
    return numbers;
}

// A 1 kHz tone that the test can hold at the start of a block, as a busy machine holds the
// stream's thread, until it lets go.
class HeldTone
{
public:
    static void Play(void* user, void*, void* buffer, uint32_t bytes)
    {
        auto* self = static_cast<HeldTone*>(user);
        {
            std::unique_lock lock(self->m_mutex);
            self->m_released.wait(lock, [self] { return !self->m_hold; });
        }
        auto* samples = static_cast<int16_t*>(buffer);
        for (uint32_t i = 0; i < bytes / 4; ++i, ++self->m_frame)
        {
            const auto value = static_cast<int16_t>(
                std::lrint(8000.0 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(self->m_frame) / 48000.0)));
            samples[2 * i] = value;
            samples[2 * i + 1] = value;
        }
    }

    void Hold(bool hold)
    {
        {
            std::lock_guard lock(m_mutex);
            m_hold = hold;
        }
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_hold = false;
    uint64_t m_frame = 0; // the stream's thread only
};

// What a sink played, judged 10 ms at a time from its monitor: how many pieces carried the tone
// and how many in a row were silent last.
class SinkEar
{
public:
    explicit SinkEar(const std::string& sink)
    {
        std::string problem;
        m_capture = platform::StartPulseCapture(
            sink + ".monitor", {48000, 1}, 960,
            [this](const uint8_t* data, uint32_t bytes) {
                const auto* s = reinterpret_cast<const int16_t*>(data);
                const double rms = std::sqrt(waudiotest::Power(s, bytes / 2));
                std::lock_guard lock(m_mutex);
                ++m_pieces;
                if (rms > 1000.0)
                {
                    ++m_heard;
                    m_silentRun = 0;
                }
                else
                {
                    ++m_silentRun;
                }
            },
            &problem);
        EXPECT_NE(m_capture, nullptr) << problem;
    }

    uint64_t Heard()
    {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }
    uint64_t SilentRun()
    {
        std::lock_guard lock(m_mutex);
        return m_silentRun;
    }
    uint64_t Pieces()
    {
        std::lock_guard lock(m_mutex);
        return m_pieces;
    }

private:
    std::mutex m_mutex;
    uint64_t m_heard = 0;
    uint64_t m_silentRun = 0;
    uint64_t m_pieces = 0;
    std::unique_ptr<platform::ISoundCapture> m_capture; // last: it stops before the counts go
};

struct Blocks
{
    std::mutex mutex;
    std::vector<uint32_t> sizes;
    std::vector<int16_t> samples;
    bool hold = false;
    std::condition_variable released;
    static void Take(void* user, void*, const void* data, uint32_t bytes)
    {
        auto* self = static_cast<Blocks*>(user);
        std::unique_lock lock(self->mutex);
        self->released.wait(lock, [self] { return !self->hold; });
        self->sizes.push_back(bytes);
        const auto* s = static_cast<const int16_t*>(data);
        self->samples.insert(self->samples.end(), s, s + bytes / 2);
    }
    size_t Count()
    {
        std::lock_guard lock(mutex);
        return sizes.size();
    }
    void Hold(bool on)
    {
        {
            std::lock_guard lock(mutex);
            hold = on;
        }
        released.notify_all();
    }
};

class ServerStreamsPeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(daemon.Start());
        ASSERT_TRUE(daemon.AddSecondDevices());
    }

    void Pactl(const std::string& command)
    {
        const kes_test::CommandResult r = daemon.Pactl(command);
        ASSERT_EQ(r.exitCode, 0) << command << ": " << r.output;
    }

    PulseDaemon daemon;
};

} // namespace

TEST_F(ServerStreamsPeer, TheListsBeginWithTheServersDefaultAndNameItsDevicesWithoutMonitors)
{
    const auto layer = MakeLayer();
    ASSERT_TRUE(layer->ServerAnswered());
    const std::vector<std::string> play = Names(*layer, false);
    const std::vector<std::string> capture = Names(*layer, true);
    ASSERT_FALSE(play.empty());
    ASSERT_FALSE(capture.empty());
    EXPECT_EQ(play.front(), "pulse");
    EXPECT_EQ(capture.front(), "pulse");
    EXPECT_EQ(std::set<std::string>(play.begin() + 1, play.end()),
              (std::set<std::string>{PulseDaemon::kSinkName, PulseDaemon::kSecondSinkName}));
    EXPECT_EQ(std::set<std::string>(capture.begin() + 1, capture.end()),
              (std::set<std::string>{PulseDaemon::kSourceName, PulseDaemon::kSecondSourceName}));
    EXPECT_EQ(layer->GetDefaultPlayDev(), 0);
    EXPECT_EQ(layer->GetDefaultCapDev(), 0);
}

TEST_F(ServerStreamsPeer, AToneIntoTheNamedSinkComesBackFromItsMonitorInTenMillisecondBlocks)
{
    // The default source is the second sink's monitor: what the capture stream on the default
    // hears is what was played into the sink the play stream named.
    Pactl(std::string("set-default-source ") + PulseDaemon::kSecondSinkName + ".monitor");
    // The sink plays in short steps from now on: the tone is heard as soon as it plays.
    const waudiotest::AwakeSink awake(daemon, PulseDaemon::kSecondSinkName);
    ASSERT_TRUE(awake.Awake());
    HeldTone tone;
    Blocks captured;
    const auto layer = MakeLayer();
    const int play = IndexOf(*layer, false, PulseDaemon::kSecondSinkName);
    ASSERT_GT(play, 0);
    WaveFormatEx playFormat{};
    ASSERT_TRUE(layer->StartPlayStream(play, &playFormat, &tone, &HeldTone::Play));
    EXPECT_EQ(playFormat.nSamplesPerSec, 48000u);
    EXPECT_EQ(playFormat.nChannels, 2);
    WaveFormatEx format{};
    ASSERT_TRUE(layer->StartCaptureStream(0, &format, &captured, &Blocks::Take));
    EXPECT_EQ(format.nSamplesPerSec, 48000u);
    EXPECT_EQ(format.nChannels, 2);

    // Two seconds of capture; the bound only ends a run whose stream never delivers.
    ASSERT_TRUE(PollUntil([&] { return captured.Count() >= 200; }, 1min));
    layer->StopCaptureStream();
    layer->StopPlayStream();

    std::lock_guard lock(captured.mutex);
    EXPECT_EQ(captured.sizes, std::vector<uint32_t>(captured.sizes.size(), 1920u));
    const size_t from = captured.samples.size() / 2 - 48000 * 3 / 2;
    const auto tone1k = waudiotest::StrongestToneWindow(captured.samples, from, 2, 48000, 1000, 1500);
    EXPECT_NEAR(tone1k.atHz, 8000.0, 2000.0);
    EXPECT_LT(tone1k.atOtherHz, 200.0);
}

TEST_F(ServerStreamsPeer, APlayBlockHeldUntilTheSinkRanDryIsPlayedLateOnTheSameServerStream)
{
    Pactl(std::string("set-default-sink ") + PulseDaemon::kSinkName);
    SinkEar ear(PulseDaemon::kSinkName);
    // The sink plays in short steps from now on: the tone is heard as soon as it plays.
    const waudiotest::AwakeSink awake(daemon, PulseDaemon::kSinkName);
    ASSERT_TRUE(awake.Awake());
    HeldTone tone;
    const auto layer = MakeLayer();
    WaveFormatEx format{};
    ASSERT_TRUE(layer->StartPlayStream(0, &format, &tone, &HeldTone::Play));
    ASSERT_TRUE(PollUntil([&] { return ear.Heard() >= 20; }, 1min)) << "the tone never reached the sink";
    const std::vector<long> before = StreamNumbers(daemon, "sink-inputs");
    ASSERT_EQ(before.size(), 1u);

    // Held until the sink has played a tenth of a second of silence: well past what the server
    // held of ours, so it ran dry.
    tone.Hold(true);
    const bool ranDry = PollUntil([&] { return ear.SilentRun() >= 10; }, 1min);
    tone.Hold(false);
    ASSERT_TRUE(ranDry) << "the sink never went silent";
    const uint64_t heard = ear.Heard();
    ASSERT_TRUE(PollUntil([&] { return ear.Heard() >= heard + 20; }, 1min)) << "the tone never came back";
    EXPECT_TRUE(PollUntil([&] { return layer->PlayUnderflows() >= 1; }, 1min));
    EXPECT_GT(layer->PlayTargetMs(), platform::kPlaybackTargetMs) << "a stream that ran dry holds more";
    EXPECT_EQ(StreamNumbers(daemon, "sink-inputs"), before) << "the late block made a new server stream";
    layer->StopPlayStream();
}

TEST_F(ServerStreamsPeer, ACaptureBlockHeldBackCostsOnlyTimeAndTheStreamGoesOnInWholeBlocks)
{
    Pactl(std::string("set-default-source ") + PulseDaemon::kSourceName);
    Blocks captured;
    SinkEar clock(PulseDaemon::kSinkName); // its pieces mark the time the sound server kept
    const auto layer = MakeLayer();
    WaveFormatEx format{};
    ASSERT_TRUE(layer->StartCaptureStream(0, &format, &captured, &Blocks::Take));
    ASSERT_TRUE(PollUntil([&] { return captured.Count() >= 10; }, 1min));
    const std::vector<long> before = StreamNumbers(daemon, "source-outputs");

    // Held for a third of a second of the server's time.
    captured.Hold(true);
    const uint64_t at = clock.Pieces();
    const bool waited = PollUntil([&] { return clock.Pieces() >= at + 33; }, 1min);
    const size_t heldAt = captured.Count();
    captured.Hold(false);
    ASSERT_TRUE(waited);
    ASSERT_TRUE(PollUntil([&] { return captured.Count() >= heldAt + 50; }, 1min));
    EXPECT_EQ(StreamNumbers(daemon, "source-outputs"), before) << "the late block made a new server stream";
    layer->StopCaptureStream();
    std::lock_guard lock(captured.mutex);
    EXPECT_EQ(captured.sizes, std::vector<uint32_t>(captured.sizes.size(), 1920u));
}
