// espeak-ng speech through the whole audio path: the encode chain cuts it into packets, a
// simulated network loses two packets and holds back a burst, and an encoded source in a
// mixing group plays it out 10 ms at a time on the tick seam. The chain's payloads are also
// decoded by FFmpeg's own decoders.
#include "AudioTestUtil.h"
#include "Command.h"
#include "PeerDecode.h"
#include "SourceTestUtil.h"
#include "SpeechSamples.h"
#include "TempDir.h"
#include "TickSeam.h"

#include "waudiofilter/encoding/AudioProcesser.h"
#include "waudiofilter/mixing/AudioGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <set>
#include <string>
#include <vector>

using namespace audio_filter;
using namespace audiotest;

namespace {

struct Chain
{
    const char* name;
    uint32_t rate;
    uint16_t channels;
    bool header, stereo, rate48k; // configuration flags: they pick the codec
    uint8_t codec;
    size_t payloadBytes; // of a 40 ms packet
    double minSnr;       // dB of a speech segment against the input, per codec
    int32_t bitrate = 0; // a bitrate request after creation (0: the chain's default)
};

const Chain kChains[] = {
    {"AMR-WB 23850", 16000, 1, false, false, false, 3, 2 * 61, 7.0},
    {"Opus 16 kHz mono", 16000, 1, true, false, false, 1, 2 * 60, 7.0},
    {"Opus 48 kHz stereo", 48000, 2, true, true, true, 1, 2 * 60, 6.0},
};

// What the simulated network does with the packet of each index.
struct Network
{
    std::set<size_t> lost;
    size_t burstFirst = 0, burstEnd = 0; // held back, then delivered together
};

struct Playout
{
    std::vector<std::vector<uint8_t>> packets; // all packets of the chain, in order
    std::vector<std::vector<int16_t>> played;  // per group: 10 ms blocks back to back
};

// Plays the speech (padded with 1.5 s of silence) through the chain into every group, each
// with one encoded source, 10 ms per step.
Playout PlayThrough(const Chain& c, const std::vector<int16_t>& speech, const Network& net, size_t groups,
                uint32_t sourceDelaySteps = 0)
{
    TickSeam tick;
    const WaveFormatEx format = Pcm(c.rate, c.channels);
    Flags flags(c.header, c.stereo, c.rate48k);
    Processer chain = MakeProcesser(true, 0, format, format, flags.Get());
    EXPECT_TRUE(chain);
    if (c.bitrate)
    {
        EXPECT_TRUE(SetParam(chain.get(), AUDIO_PROC_PARAM_BITRATE, c.bitrate));
    }
    EXPECT_EQ(GetParam(chain.get(), AUDIO_PROC_PARAM_CODEC), c.codec);
    std::vector<Group> group;
    std::vector<uint32_t> source;
    for (size_t g = 0; g < groups; ++g)
    {
        group.push_back(MakeGroup(c.rate, c.channels));
        source.push_back(WAudio_SourceGroup_AddSource(group.back().get(), AUDIO_SOURCE_ENCODED, nullptr));
    }
    const size_t step = c.rate / 100 * c.channels; // samples of 10 ms
    std::vector<int16_t> pcm = speech;
    pcm.resize(pcm.size() + 150 * step);
    Playout run;
    run.played.resize(groups);
    std::vector<std::vector<uint8_t>> held;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> late; // for a delayed second source
    const uint32_t base = 1000000;
    for (size_t s = 0; (s + 1) * step <= pcm.size(); ++s)
    {
        tick.Set(base + static_cast<uint32_t>(s) * 10);
        std::vector<int16_t> block(pcm.begin() + static_cast<long>(s * step), pcm.begin() + static_cast<long>((s + 1) * step));
        const auto out = EncodePcm(chain.get(), block, static_cast<uint32_t>(step * 2));
        std::vector<std::vector<uint8_t>> arriving;
        for (const auto& packet : out)
        {
            const size_t index = run.packets.size();
            run.packets.push_back(packet);
            if (net.lost.count(index))
                continue;
            if (index >= net.burstFirst && index < net.burstEnd)
            {
                held.push_back(packet);
                if (index + 1 == net.burstEnd)
                {
                    arriving.insert(arriving.end(), held.begin(), held.end());
                    held.clear();
                }
                continue;
            }
            arriving.push_back(packet);
        }
        for (const auto& packet : arriving)
        {
            WAudio_SourceGroup_WriteSource(group[0].get(), source[0], packet.data(), static_cast<uint32_t>(packet.size()));
            for (size_t g = 1; g < groups; ++g)
                late.emplace_back(static_cast<uint32_t>(s) + sourceDelaySteps, packet);
        }
        for (auto it = late.begin(); it != late.end();)
        {
            if (it->first > s)
            {
                ++it;
                continue;
            }
            for (size_t g = 1; g < groups; ++g)
                WAudio_SourceGroup_WriteSource(group[g].get(), source[g], it->second.data(),
                                               static_cast<uint32_t>(it->second.size()));
            it = late.erase(it);
        }
        for (size_t g = 0; g < groups; ++g)
        {
            const auto mixed = Mix(group[g].get(), static_cast<uint32_t>(step));
            run.played[g].insert(run.played[g].end(), mixed.begin(), mixed.end());
        }
    }
    return run;
}

double RmsOf(const std::vector<int16_t>& pcm) { return Rms(std::vector<double>(pcm.begin(), pcm.end())); }

// SNR in dB of test against ref at a lag of `lag` sample frames, over count samples from `from`.
double SnrAt(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, size_t from, size_t count, size_t lag,
             size_t step = 1)
{
    double signal = 0, noise = 0;
    for (size_t i = from; i < from + count; i += step)
    {
        const double d = static_cast<double>(ref[i]) - test[i + lag];
        signal += static_cast<double>(ref[i]) * ref[i];
        noise += d * d;
    }
    return 10 * std::log10(signal / (noise + 1e-9));
}

// Mean magnitude of each millisecond of pcm from sample `from` on, ms milliseconds.
std::vector<double> Envelope(const Chain& c, const std::vector<int16_t>& pcm, size_t from, size_t ms)
{
    const size_t perMs = c.rate / 1000 * c.channels;
    std::vector<double> out(ms, 0.0);
    for (size_t m = 0; m < ms && from + (m + 1) * perMs <= pcm.size(); ++m)
        for (size_t i = 0; i < perMs; ++i)
            out[m] += std::abs(static_cast<double>(pcm[from + m * perMs + i]));
    return out;
}

// The best SNR of one second of input from fromSec in the output at a lag of up to maxLagMs,
// and that lag in ms. The lag is found on the millisecond envelopes first (a waveform match
// is too narrow to search coarsely), then sample by sample within 5 ms of it.
double SegmentSnr(const Chain& c, const std::vector<int16_t>& input, const std::vector<int16_t>& output, double fromSec,
                  uint32_t maxLagMs, uint32_t* lagMs)
{
    const size_t frame = c.channels;
    const size_t perMs = c.rate / 1000;
    const size_t from = static_cast<size_t>(fromSec * c.rate) * frame;
    const size_t count = c.rate * frame;
    if (from + count > input.size())
        return -1e9;
    auto fits = [&](size_t lagFrames) { return from + count + lagFrames * frame <= output.size(); };
    const std::vector<double> ref = Envelope(c, input, from, 1000);
    const std::vector<double> out = Envelope(c, output, from, 1000 + maxLagMs);
    size_t coarse = 0;
    double bestCorr = -1;
    for (size_t ms = 0; ms <= maxLagMs && fits(ms * perMs); ++ms)
    {
        double dot = 0, energy = 0;
        for (size_t i = 0; i < ref.size(); ++i)
        {
            dot += ref[i] * out[i + ms];
            energy += out[i + ms] * out[i + ms];
        }
        const double corr = energy > 0 ? dot / std::sqrt(energy) : 0;
        if (corr > bestCorr)
        {
            bestCorr = corr;
            coarse = ms * perMs;
        }
    }
    size_t best = coarse;
    double bestSnr = -1e9;
    for (size_t l = coarse > 5 * perMs ? coarse - 5 * perMs : 0; l <= coarse + 5 * perMs && fits(l); ++l)
    {
        const double snr = SnrAt(input, output, from, count / 4, l * frame);
        if (snr > bestSnr)
        {
            bestSnr = snr;
            best = l;
        }
    }
    *lagMs = static_cast<uint32_t>(best / perMs);
    return fits(best) ? SnrAt(input, output, from, count, best * frame) : -1e9;
}

TEST(RoundTrip, SpeechThroughChainNetworkAndGroup)
{
    for (const Chain& c : kChains)
    {
        SCOPED_TRACE(c.name);
        const std::vector<int16_t> speech = Speech(static_cast<int>(c.rate), c.channels);
        ASSERT_FALSE(speech.empty());
        Network net;
        net.lost = {36, 37};      // two packets near 1.5 s
        net.burstFirst = 60;      // 2.4 s to 2.6 s held back and delivered at once
        net.burstEnd = 65;
        const Playout run = PlayThrough(c, speech, net, 1);
        const auto& played = run.played[0];
        ASSERT_GT(run.packets.size(), 70u);
        for (const auto& packet : run.packets)
            ASSERT_EQ(packet.size(), 6 + c.payloadBytes);

        // In time: before the gap the output follows the input by the start delay and the
        // packet grouping (40 to 300 ms); after the gap and the burst it still follows it,
        // later by what the burst added to the buffer.
        uint32_t lagBefore = 0, lagAfter = 0;
        const double snrBefore = SegmentSnr(c, speech, played, 0.3, 400, &lagBefore);
        const double snrAfter = SegmentSnr(c, speech, played, 2.9, 1000, &lagAfter);
        std::cout << c.name << ": SNR " << snrBefore << " dB at " << lagBefore << " ms, then " << snrAfter
                  << " dB at " << lagAfter << " ms\n";
        EXPECT_GE(lagBefore, 40u);
        EXPECT_LE(lagBefore, 300u);
        EXPECT_GT(snrBefore, c.minSnr);
        EXPECT_GE(lagAfter + 100, lagBefore);
        EXPECT_LE(lagAfter, lagBefore + 600);
        EXPECT_GT(snrAfter, c.minSnr);

        // In level: the whole output within 3 dB of the input.
        const double ratioDb = 20 * std::log10(RmsOf(played) / RmsOf(speech));
        EXPECT_GT(ratioDb, -3.0);
        EXPECT_LT(ratioDb, 3.0);
    }
}

// A peer asked for 32 kbit/s without the header flag sends G.722.1 frames categorised with the
// standard's reduced budget; the decode chain plays them out as the speech they carry (measured
// 19 to 20 dB).
TEST(RoundTrip, G7221At32kThroughTheDecodeChain)
{
    const Chain c{"G.722.1 32000", 16000, 1, false, false, false, 2, 2 * 80, 12.0, 32000};
    const std::vector<int16_t> speech = Speech(static_cast<int>(c.rate), c.channels);
    ASSERT_FALSE(speech.empty());
    const Playout run = PlayThrough(c, speech, Network{}, 1);
    ASSERT_GT(run.packets.size(), 70u);
    for (const auto& packet : run.packets)
        ASSERT_EQ(packet.size(), 6 + c.payloadBytes);
    const auto& played = run.played[0];
    uint32_t lag = 0;
    for (double fromSec : {0.3, 1.5})
    {
        const double snr = SegmentSnr(c, speech, played, fromSec, 400, &lag);
        std::cout << c.name << ": SNR " << snr << " dB at " << lag << " ms from " << fromSec << " s\n";
        EXPECT_GT(snr, c.minSnr) << fromSec;
        EXPECT_GE(lag, 40u);
        EXPECT_LE(lag, 300u);
    }
    const double ratioDb = 20 * std::log10(RmsOf(played) / RmsOf(speech));
    EXPECT_GT(ratioDb, -3.0);
    EXPECT_LT(ratioDb, 3.0);
}

TEST(RoundTrip, TwoSourcesMixedStayInRange)
{
    const Chain& c = kChains[0];
    const std::vector<int16_t> speech = Speech(static_cast<int>(c.rate), c.channels);
    ASSERT_FALSE(speech.empty());
    // The same stream alone in two groups, and twice in one group: the sum of two sources of
    // loud speech leaves 16 bits where the speech peaks.
    Playout alone = PlayThrough(c, speech, Network{}, 2, 0);
    ASSERT_EQ(alone.played[0].size(), alone.played[1].size());

    // Mixing both in one group, each packet written as it was made.
    TickSeam tick;
    Group group = MakeGroup(c.rate, c.channels);
    const uint32_t a = WAudio_SourceGroup_AddSource(group.get(), AUDIO_SOURCE_ENCODED, nullptr);
    const uint32_t b = WAudio_SourceGroup_AddSource(group.get(), AUDIO_SOURCE_ENCODED, nullptr);
    std::vector<int16_t> mixed;
    const size_t steps = alone.played[0].size() / 160;
    for (size_t s = 0; s < steps; ++s)
    {
        tick.Set(2000000 + static_cast<uint32_t>(s) * 10);
        if (s % 4 == 3 && s / 4 < alone.packets.size())
            WAudio_SourceGroup_WriteSource(group.get(), a, alone.packets[s / 4].data(),
                                           static_cast<uint32_t>(alone.packets[s / 4].size()));
        if (s % 4 == 3 && s / 4 < alone.packets.size())
            WAudio_SourceGroup_WriteSource(group.get(), b, alone.packets[s / 4].data(),
                                           static_cast<uint32_t>(alone.packets[s / 4].size()));
        const auto out = Mix(group.get(), 160);
        mixed.insert(mixed.end(), out.begin(), out.end());
    }
    ASSERT_EQ(mixed.size(), alone.played[0].size());
    size_t clipped = 0;
    for (size_t i = 0; i < mixed.size(); ++i)
    {
        const int32_t sum = alone.played[0][i] + alone.played[1][i];
        ASSERT_GE(mixed[i], -32767) << i;
        // Never wrapped: where the sum is clear, the mix has its sign and no more than its size.
        ASSERT_TRUE(sum <= 1000 || mixed[i] > 0) << i << ": " << sum << " -> " << mixed[i];
        ASSERT_TRUE(sum >= -1000 || mixed[i] < 0) << i << ": " << sum << " -> " << mixed[i];
        ASSERT_LE(std::abs(mixed[i]), std::abs(sum) + 1) << i;
        clipped += std::abs(sum) > 32767 ? 1 : 0;
    }
    EXPECT_GT(clipped, 0u) << "the speech is loud enough for the sum to leave 16 bits";
}

// The chain's payloads without their headers, as files of the codecs' own formats, decoded by
// the ffmpeg command line.
TEST(RoundTrip, PayloadsDecodeWithFfmpeg)
{
    ASSERT_TRUE(kes_test::HaveProgram("ffmpeg"));
    kes_test::TempDir dir("kes-roundtrip");
    for (const Chain& c : kChains)
    {
        SCOPED_TRACE(c.name);
        const std::vector<int16_t> speech = Speech(static_cast<int>(c.rate), c.channels);
        ASSERT_FALSE(speech.empty());
        const WaveFormatEx format = Pcm(c.rate, c.channels);
        Flags flags(c.header, c.stereo, c.rate48k);
        Processer chain = MakeProcesser(true, 0, format, format, flags.Get());
        ASSERT_TRUE(chain);
        const auto packets = EncodePcm(chain.get(), speech, WaveFormatBytesForMs(format, 10));
        ASSERT_FALSE(packets.empty());
        const size_t frameBytes = c.payloadBytes / 2;
        std::vector<std::vector<uint8_t>> frames;
        for (const auto& packet : packets)
            for (size_t f = 0; f < 2; ++f)
                frames.emplace_back(packet.begin() + 6 + static_cast<long>(f * frameBytes),
                                    packet.begin() + 6 + static_cast<long>((f + 1) * frameBytes));
        std::string input;
        if (c.codec == 3)
        {
            std::string file = "#!AMR-WB\n";
            for (const auto& frame : frames)
                file.append(reinterpret_cast<const char*>(frame.data()), frame.size());
            input = dir.File("chain.awb");
            WriteFile(input, file.data(), file.size());
        }
        else
        {
            input = dir.File("chain.ogg");
            ASSERT_TRUE(WriteOggOpus(input, frames, c.channels, static_cast<int>(c.rate)));
        }
        const std::string raw = dir.File("chain.raw");
        const kes_test::CommandResult ffmpeg =
            kes_test::Run("ffmpeg -y -v error -nostdin -c:a " + std::string(c.codec == 3 ? "amrwb" : "opus") + " -i " +
                          input + " -f s16le -ac " + std::to_string(c.channels) + " -ar " + std::to_string(c.rate) +
                          " " + raw + " 2>&1");
        ASSERT_EQ(ffmpeg.exitCode, 0) << ffmpeg.output;
        const auto theirs = ToSamples(ReadFile(raw));
        ASSERT_GE(theirs.size(), frames.size() * c.rate / 50 * c.channels - c.rate / 50 * c.channels);
        const double snr = SpeechSnr(speech, theirs, c.channels, c.rate / 100, static_cast<int>(c.rate));
        std::cout << c.name << " payloads by ffmpeg: SNR " << snr << " dB\n";
        EXPECT_GT(snr, c.minSnr);
        const double ratioDb = 20 * std::log10(RmsOf(theirs) / RmsOf(speech));
        EXPECT_GT(ratioDb, -3.0);
        EXPECT_LT(ratioDb, 3.0);
    }
}

} // namespace
