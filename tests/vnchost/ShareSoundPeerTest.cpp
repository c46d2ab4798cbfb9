// The shared sound on a private PulseAudio daemon: a tone that pacat plays into the default (null)
// sink reaches the source's encoder through the sink's monitor, the record stream exists only
// while the source runs, and a playback-format answer without whole 10 ms frames records at
// 16 kHz mono; the same tone through the real encode chain comes out as audio packets.
#include "Command.h"
#include "PulseDaemon.h"
#include "SoundSourceDoubles.h"
#include "TempDir.h"

#include "fakes/FakeComponentSet.h"
#include "fakes/FakeMultiAVMP.h"
#include "vnchost/VNCHostSoundSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using kes_test::PulseDaemon;
using vnchost::VNCHostSoundSource;
using vnchost_test::CountingSink;
using vnchost_test::EncoderJournal;
using vnchost_test::kAddSource;
using vnchost_test::kRemoveSource;
using vnchost_test::SourcePtr;

namespace
{

constexpr int32_t kScreenMode = 0;
constexpr uint32_t kToneRate = 16000;
constexpr double kToneHz = 1000.0;
constexpr double kToneSeconds = 1.5;
constexpr int16_t kToneAmplitude = 8000;

// Lines of "pactl list short source-outputs": the record streams the daemon serves now.
std::vector<std::string> RecordStreams(const PulseDaemon& daemon)
{
    std::vector<std::string> lines;
    std::istringstream text(daemon.Pactl("list short source-outputs").output);
    for (std::string line; std::getline(text, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

double Rms(const std::vector<int16_t>& samples)
{
    double sum = 0;
    for (int16_t s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// The share of the signal's power at the frequency (Goertzel), 0 to about 1.
double ToneShare(const std::vector<int16_t>& samples, double hz, double rate)
{
    const double w = 2 * M_PI * hz / rate;
    double s1 = 0, s2 = 0;
    for (int16_t x : samples)
    {
        const double s0 = x + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    const double total = Rms(samples) * Rms(samples) * static_cast<double>(samples.size());
    return total > 0 ? 2 * power / (static_cast<double>(samples.size()) * total) : 0;
}

class ShareSoundPeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kes_test::HaveProgram("pacat"));
        ASSERT_TRUE(daemon.Start());
        const kes_test::CommandResult r =
            daemon.Pactl(std::string("set-default-sink ") + PulseDaemon::kSinkName);
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }

    // Plays the tone into the default sink and returns once pacat has played it.
    ::testing::AssertionResult PlayTone()
    {
        const std::string file = dir.File("tone.raw");
        {
            std::ofstream out(file, std::ios::binary);
            const auto count = static_cast<size_t>(kToneSeconds * kToneRate);
            for (size_t i = 0; i < count; ++i)
            {
                const auto sample = static_cast<int16_t>(
                    kToneAmplitude * std::sin(2 * M_PI * kToneHz * i / kToneRate));
                out.write(reinterpret_cast<const char*>(&sample), sizeof(sample));
            }
        }
        const kes_test::CommandResult r =
            kes_test::Run("pacat --playback --server=" + kes_test::ShellQuote(daemon.Server()) +
                          " --raw --format=s16le --rate=16000 --channels=1 " +
                          kes_test::ShellQuote(file) + " 2>&1");
        if (r.exitCode != 0)
            return ::testing::AssertionFailure() << "pacat: " << r.output;
        return ::testing::AssertionSuccess();
    }

    std::vector<std::string> AvmpCalls() { return set.log.CallsOf("MultiAVMP."); }

    PulseDaemon daemon;
    kes_test::TempDir dir{"share-sound"};
    fakes::FakeComponentSet set;
    fakes::FakeMultiAVMP avmp{set};
};

// The playback-format answers that leave the source at 16 kHz mono: the record the device leaves
// unfilled, and one whose 10 ms are no whole number of samples.
struct AnswerCase
{
    const char* name;
    WaveFormatEx answer;
};

const AnswerCase kAnswers[] = {
    {"Unfilled", {}},
    {"NoWholeTenMsFrame", {1, 1, 11025, 22050, 2, 16, 0}},
};

class ShareSoundMonitor : public ShareSoundPeer, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(ShareSoundMonitor, ATonePlayedReachesTheEncoderWhileTheSourceRuns)
{
    EncoderJournal journal;
    vnchost::SoundSourceParts parts;
    parts.encoder = vnchost_test::RecordingEncoders(journal);
    parts.playbackFormat = [](IAudioDevice*) { return GetParam().answer; };
    SourcePtr source(VNCHostSoundSource::Create(nullptr, parts));
    ASSERT_TRUE(RecordStreams(daemon).empty());

    ASSERT_EQ(source->StartShareAudio(&avmp, nullptr, kScreenMode), S_OK);
    EXPECT_EQ(AvmpCalls(), std::vector<std::string>{kAddSource});
    const std::vector<std::string> streams = RecordStreams(daemon);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_NE(streams.front().find("s16le 1ch 16000Hz"), std::string::npos) << streams.front();

    ASSERT_TRUE(PlayTone());
    // What the sink played last is still on its way through the monitor: a few more packets.
    const size_t played = journal.Inputs().size();
    ASSERT_TRUE(journal.WaitForPackets(played + 5));
    source->StopShareAudio();
    EXPECT_EQ(AvmpCalls(), (std::vector<std::string>{kAddSource, kRemoveSource}));
    EXPECT_TRUE(RecordStreams(daemon).empty());

    // The tone's packets: loud, and nearly all of their power at the tone's frequency. A packet
    // of tone throughout has an RMS of amplitude / sqrt(2); those where it starts or ends less.
    int tonePackets = 0;
    for (const std::vector<int16_t>& packet : journal.Inputs())
    {
        ASSERT_EQ(packet.size(), 320u); // 20 ms at 16 kHz mono
        if (Rms(packet) < kToneAmplitude * 0.6)
            continue;
        ++tonePackets;
        EXPECT_GT(ToneShare(packet, kToneHz, kToneRate), 0.9);
    }
    // 1.5 s of tone is 75 packets; the monitor may start a little late or end a little early.
    EXPECT_GE(tonePackets, 50);
}

INSTANTIATE_TEST_SUITE_P(PlaybackAnswers, ShareSoundMonitor, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShareSoundPeer, TheEncodeChainTurnsTheToneIntoAudioPackets)
{
    SourcePtr source(VNCHostSoundSource::Create(nullptr));
    CountingSink sink;
    ASSERT_EQ(source->AddDataSink(&sink, 5), S_OK);
    ASSERT_EQ(source->StartShareAudio(&avmp, nullptr, kScreenMode), S_OK);
    ASSERT_TRUE(PlayTone());
    source->StopShareAudio();

    // The chain puts two 20 ms frames in a packet: 1.5 s of tone is about 37 packets.
    const std::vector<CountingSink::Call> calls = sink.Calls();
    EXPECT_GE(calls.size(), 25u);
    for (const CountingSink::Call& call : calls)
    {
        // The transport audio header and a payload behind it.
        EXPECT_GT(call.length, 6u);
        EXPECT_EQ(call.userValue, 5u);
    }
}

} // namespace
