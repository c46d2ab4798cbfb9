// The shared sound source over a recording encoder, a fed monitor capture and the fake media
// processor: how PCM is cut into 10 ms frames and paced into 20 ms packets, the volume, the
// sinks, registration as source 253, the monitor's lifetime and the wave format's fallback.
#include "SoundSourceDoubles.h"

#include "fakes/FakeComponentSet.h"
#include "fakes/FakeMultiAVMP.h"
#include "vnchost/ShareSoundFormat.h"
#include "vnchost/VNCHostSoundSource.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using vnchost::VNCHostSoundSource;
using vnchost_test::CountingSink;
using vnchost_test::EncoderJournal;
using vnchost_test::kAddSource;
using vnchost_test::kRemoveSource;
using vnchost_test::SourcePtr;
using vnchost_test::MonitorLedger;

namespace
{

constexpr int32_t kCallerMode = 4;
constexpr int32_t kScreenMode = 0;
constexpr uint32_t kFrameBytes = 320; // 10 ms of 16 kHz mono
constexpr uint32_t kFrameSamples = kFrameBytes / 2;

// Sample i (counting from 1 over everything a test puts): 1001, -1001, 1002, -1002 ...
int16_t SampleAt(uint32_t i)
{
    const int16_t size = static_cast<int16_t>(1000 + (i + 1) / 2);
    return i % 2 ? size : static_cast<int16_t>(-size);
}

class SoundSource : public ::testing::Test
{
protected:
    SourcePtr Make(vnchost::SoundSourceParts parts = {})
    {
        parts.encoder = vnchost_test::RecordingEncoders(journal);
        return SourcePtr(VNCHostSoundSource::Create(nullptr, monitors.Parts(std::move(parts))));
    }
    // The next bytes of the running sample sequence.
    std::vector<uint8_t> NextPcm(uint32_t bytes)
    {
        std::vector<uint8_t> pcm(bytes);
        for (uint32_t at = 0; at + 1 < bytes; at += 2)
        {
            const int16_t sample = SampleAt(++m_nextSample);
            std::memcpy(pcm.data() + at, &sample, 2);
        }
        return pcm;
    }
    uint32_t Put(VNCHostSoundSource& source, uint32_t bytes)
    {
        const std::vector<uint8_t> pcm = NextPcm(bytes);
        return source.PutAudio(pcm.data(), bytes);
    }
    std::vector<std::string> AvmpCalls() { return set.log.CallsOf("MultiAVMP."); }

    fakes::FakeComponentSet set;
    std::unique_ptr<fakes::FakeMultiAVMP> avmp = std::make_unique<fakes::FakeMultiAVMP>(set);
    EncoderJournal journal;
    MonitorLedger monitors;

private:
    uint32_t m_nextSample = 0;
};

// The pool holds three frames, so a case that puts more than that before the thread has taken
// any waits for a packet first, unless losing the oldest is what it shows.
// One put of the sequence: its bytes; whether the encoder is then held busy on the packet that
// put completes (the puts after it find the thread not taking frames); and, when not 0, the
// packets to wait for after letting the encoder go, before this put.
struct PutStep
{
    uint32_t bytes;
    bool holdEncoder = false;
    size_t afterPackets = 0;
};

struct PacingCase
{
    const char* name;
    int32_t volume; // the host's scale
    int sinkAdds;
    std::vector<PutStep> puts;
    // Each packet the encoder gets, as the first sample numbers of its two frames.
    std::vector<std::pair<uint32_t, uint32_t>> packets;
    std::vector<int16_t> firstSamples; // of the first packet, when the case names them
};

const PacingCase kPacingCases[] = {
    {"ThousandBytesMakeThreeFramesAndThreeHundredNone",
     0,
     1,
     {{1000}, {300}, {320, false, 1}},
     {{1, 161}, {321, 651}},
     {}},
    {"FourFramesWhileTheEncoderIsBusyKeepTheLastThree",
     0,
     1,
     {{640, true}, {320}, {320}, {320}, {320}, {320, false, 2}},
     {{1, 161}, {481, 641}, {801, 961}},
     {}},
    {"HalfVolumeHalvesEverySampleTruncating",
     -5000,
     1,
     {{640}},
     {{1, 161}},
     {500, -500, 501, -501}},
    {"ASinkAddedTwiceIsCalledOncePerPacket",
     0,
     2,
     {{640}, {640, false, 1}},
     {{1, 161}, {321, 481}},
     {}},
};

class SoundSourcePacing : public SoundSource, public ::testing::WithParamInterface<PacingCase>
{
};

TEST_P(SoundSourcePacing, CutsQueuesAndEncodesAsTheCaseSays)
{
    const PacingCase& c = GetParam();
    SourcePtr source = Make();
    ASSERT_EQ(source->StartShareAudio(avmp.get(), nullptr, kCallerMode), S_OK);
    ASSERT_EQ(source->FrameSize(), kFrameBytes);
    source->SetVolumePercent(c.volume);
    CountingSink sink;
    for (int i = 0; i < c.sinkAdds; ++i)
        ASSERT_EQ(source->AddDataSink(&sink, 9), S_OK);

    for (const PutStep& step : c.puts)
    {
        if (step.afterPackets > 0)
        {
            journal.Release();
            ASSERT_TRUE(journal.WaitForPackets(step.afterPackets));
        }
        if (step.holdEncoder)
            journal.Hold();
        EXPECT_EQ(Put(*source, step.bytes), step.bytes);
        if (step.holdEncoder)
        {
            ASSERT_TRUE(journal.WaitUntilHolding());
        }
    }
    journal.Release();
    ASSERT_TRUE(journal.WaitForPackets(c.packets.size()));
    source->StopShareAudio();

    const int32_t percent = c.volume == 0 ? 100 : (c.volume + 10000) / 100;
    const std::vector<std::vector<int16_t>> inputs = journal.Inputs();
    ASSERT_EQ(inputs.size(), c.packets.size());
    for (size_t p = 0; p < inputs.size(); ++p)
    {
        std::vector<int16_t> expected;
        for (uint32_t first : {c.packets[p].first, c.packets[p].second})
            for (uint32_t i = first; i < first + kFrameSamples; ++i)
                expected.push_back(static_cast<int16_t>(SampleAt(i) * percent / 100));
        EXPECT_EQ(inputs[p], expected) << "packet " << p;
    }
    for (size_t i = 0; i < c.firstSamples.size(); ++i)
        EXPECT_EQ(inputs.front().at(i), c.firstSamples[i]);
    const std::vector<CountingSink::Call> calls = sink.Calls();
    ASSERT_EQ(calls.size(), c.packets.size());
    for (const CountingSink::Call& call : calls)
    {
        EXPECT_EQ(call.length, 4u);
        EXPECT_EQ(call.userValue, 9u);
    }
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, SoundSourcePacing, ::testing::ValuesIn(kPacingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundSource, RegistersAsSource253OnceAndLeavesOnStop)
{
    SourcePtr source = Make();
    EXPECT_EQ(source->StartShareAudio(nullptr, nullptr, kCallerMode), E_FAIL);
    source->StopShareAudio();
    EXPECT_TRUE(AvmpCalls().empty());

    ASSERT_EQ(source->StartShareAudio(avmp.get(), nullptr, kCallerMode), S_OK);
    EXPECT_EQ(source->StartShareAudio(avmp.get(), nullptr, kCallerMode), E_FAIL);
    EXPECT_EQ(AvmpCalls(), std::vector<std::string>{kAddSource});
    source->StopShareAudio();
    source->StopShareAudio();
    EXPECT_EQ(AvmpCalls(), (std::vector<std::string>{kAddSource, kRemoveSource}));
    EXPECT_FALSE(source->IsStarted());

    // Started again, it encodes again.
    ASSERT_EQ(source->StartShareAudio(avmp.get(), nullptr, kCallerMode), S_OK);
    Put(*source, 2 * kFrameBytes);
    EXPECT_TRUE(journal.WaitForPackets(1));
}

TEST_F(SoundSource, ARefusedRegistrationLeavesItStoppedWithoutMonitor)
{
    set.settings.results["MultiAVMP"]["AddSource"] = E_FAIL;
    avmp = std::make_unique<fakes::FakeMultiAVMP>(set);
    SourcePtr source = Make();
    EXPECT_EQ(source->StartShareAudio(avmp.get(), nullptr, kScreenMode), E_FAIL);
    EXPECT_FALSE(source->IsStarted());
    EXPECT_EQ(monitors.OpenCount(), 0);
    source->StopShareAudio();
    EXPECT_EQ(AvmpCalls(), std::vector<std::string>{kAddSource});
}

TEST_F(SoundSource, WithoutAnEncoderItRefusesToStart)
{
    SourcePtr source(VNCHostSoundSource::Create(
        nullptr,
        monitors.Parts({[](const WaveFormatEx&, IConfigCenter*) { return nullptr; }, {}, {}})));
    EXPECT_EQ(source->StartShareAudio(avmp.get(), nullptr, kScreenMode), E_FAIL);
    EXPECT_TRUE(AvmpCalls().empty());
    EXPECT_EQ(monitors.OpenCount(), 0);
}

TEST_F(SoundSource, TheMonitorRecordsOnlyWhileItRunsOutsideCallerMode)
{
    SourcePtr source = Make();
    ASSERT_EQ(source->StartShareAudio(avmp.get(), nullptr, kScreenMode), S_OK);
    ASSERT_EQ(monitors.OpenCount(), 1);
    const MonitorLedger::Opened opened = monitors.History().back();
    EXPECT_EQ(opened.format.sampleRate, 16000u);
    EXPECT_EQ(opened.format.channels, 1);
    EXPECT_EQ(opened.blockBytes, kFrameBytes);

    // Its blocks are the source's PCM.
    ASSERT_TRUE(monitors.Deliver(NextPcm(kFrameBytes)));
    ASSERT_TRUE(monitors.Deliver(NextPcm(kFrameBytes)));
    ASSERT_TRUE(journal.WaitForPackets(1));
    EXPECT_EQ(journal.Inputs().front().front(), SampleAt(1));

    source->StopShareAudio();
    EXPECT_EQ(monitors.OpenCount(), 0);

    // The caller gives the PCM in share mode 4: nothing is recorded.
    ASSERT_EQ(source->StartShareAudio(avmp.get(), nullptr, kCallerMode), S_OK);
    EXPECT_EQ(monitors.History().size(), 1u);
    source->StopShareAudio();
}

TEST_F(SoundSource, TheAudioDataSinkTakesPcmOnlyWithUserValueOne)
{
    SourcePtr source = Make();
    // Before any start there is no frame size: the PCM is answered and dropped.
    std::vector<uint8_t> pcm = NextPcm(4 * kFrameBytes);
    EXPECT_EQ(source->PutAudio(pcm.data(), 4 * kFrameBytes), 4 * kFrameBytes);

    ASSERT_EQ(source->StartShareAudio(avmp.get(), nullptr, kCallerMode), S_OK);
    const uint32_t length = 2 * kFrameBytes;
    pcm = NextPcm(length);
    EXPECT_EQ(source->OnAudioData(pcm.data(), length, 0), static_cast<int32_t>(length));
    EXPECT_EQ(source->OnAudioData(pcm.data(), length, 2), 0);
    EXPECT_EQ(source->OnAudioData(pcm.data(), length, 1), static_cast<int32_t>(length));
    ASSERT_TRUE(journal.WaitForPackets(1));
    source->StopShareAudio();
    // Only the third call was encoded: its first sample follows the dropped ones.
    ASSERT_EQ(journal.Inputs().size(), 1u);
    EXPECT_EQ(journal.Inputs().front().front(), SampleAt(4 * kFrameSamples + 1));

    CountingSink sink;
    EXPECT_EQ(source->AddDataSink(nullptr, 1), E_POINTER);
    EXPECT_EQ(source->AddDataSink(&sink, 1), S_OK);
    EXPECT_EQ(source->RemoveDataSink(&sink), S_OK);
    EXPECT_EQ(source->RemoveDataSink(&sink), S_OK);
}

TEST_F(SoundSource, AnswersTheEncodedSourceInterfaceAndKeepsItsVolume)
{
    SourcePtr source = Make();
    IAudioEncSource* encSource = nullptr;
    ASSERT_EQ(source->QueryInterface(IID_IAudioEncSource, reinterpret_cast<void**>(&encSource)),
              S_OK);
    EXPECT_EQ(encSource, static_cast<IAudioEncSource*>(source.get()));
    encSource->Release();
    EXPECT_EQ(source->GetVolumeLevel(), 0);
    source->SetVolumePercent(-2500);
    EXPECT_EQ(source->GetVolumeLevel(), -2500);
    source->SetVolumePercent(-20000);
    EXPECT_EQ(source->GetVolumeLevel(), -10000);
}

// The audio device's answer for the playback format: only one holding whole 10 ms frames is the
// source's format outside share mode 4; every other answer, and share mode 4, is 16 kHz mono.
struct FormatCase
{
    const char* name;
    int32_t shareMode;
    WaveFormatEx answer;
    uint32_t rate;
    uint16_t channels;
    uint32_t frameBytes;
};

const FormatCase kFormatCases[] = {
    {"UnfilledRecord", kScreenMode, {}, 16000, 1, 320},
    {"WholeFramesOf48kStereo", kScreenMode, {1, 2, 48000, 192000, 4, 16, 0}, 48000, 2, 1920},
    {"CallerModeIgnoresTheAnswer", kCallerMode, {1, 2, 48000, 192000, 4, 16, 0}, 16000, 1, 320},
    {"RateWithoutWholeSamplesIn10Ms", kScreenMode, {1, 1, 11025, 22050, 2, 16, 0}, 16000, 1, 320},
    {"NoByteRate", kScreenMode, {1, 1, 16000, 0, 2, 16, 0}, 16000, 1, 320},
    {"ByteRateAcrossSamples", kScreenMode, {1, 1, 16000, 32100, 2, 16, 0}, 16000, 1, 320},
    {"NoBlockAlign", kScreenMode, {1, 2, 48000, 192000, 0, 16, 0}, 16000, 1, 320},
    {"EightBitSamples", kScreenMode, {1, 1, 16000, 16000, 1, 8, 0}, 16000, 1, 320},
    {"NotPcm", kScreenMode, {3, 1, 16000, 64000, 4, 32, 0}, 16000, 1, 320},
    {"SixChannels", kScreenMode, {1, 6, 48000, 576000, 12, 16, 0}, 16000, 1, 320},
    {"HugeRate", kScreenMode, {1, 1, 0x7FFFFF00, 0xFFFFFE00, 2, 16, 0}, 16000, 1, 320},
};

class SoundSourceFormat : public SoundSource, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P(SoundSourceFormat, FallsBackTo16kMonoWithoutWholeTenMsFrames)
{
    const FormatCase& c = GetParam();
    vnchost::SoundSourceParts parts;
    parts.playbackFormat = [&c](IAudioDevice*) { return c.answer; };
    SourcePtr source = Make(parts);
    ASSERT_EQ(source->StartShareAudio(avmp.get(), nullptr, c.shareMode), S_OK);
    const WaveFormatEx format = source->Format();
    EXPECT_EQ(format.nSamplesPerSec, c.rate);
    EXPECT_EQ(format.nChannels, c.channels);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(source->FrameSize(), c.frameBytes);
    if (c.shareMode != kCallerMode)
    {
        ASSERT_EQ(monitors.OpenCount(), 1);
        EXPECT_EQ(monitors.History().back().format.sampleRate, c.rate);
        EXPECT_EQ(monitors.History().back().blockBytes, c.frameBytes);
    }
    // Cutting by the chosen frame size never divides by zero; a packet of two frames holds as
    // many 16-bit samples as one frame has bytes.
    EXPECT_EQ(Put(*source, 2 * c.frameBytes), 2 * c.frameBytes);
    ASSERT_TRUE(journal.WaitForPackets(1));
    EXPECT_EQ(journal.Inputs().front().size(), c.frameBytes);
}

INSTANTIATE_TEST_SUITE_P(PlaybackAnswers, SoundSourceFormat, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
