// The silence detector on synthetic silence and on espeak-ng speech with long pauses.
#include "SpeechSamples.h"

#include "waudiofilter/analysis/SilenceDetectionWebRTC.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace audio_filter;

namespace {

// Checks a detector that counts consecutive quiet frames and calls the input silent from the 250th
// on, which is 5 s of 20 ms frames. The tests feed it deterministic noise from Hiss, real speech,
// or both spliced together, one frame per IsSilence call. The answer depends on the frames that
// came before, so each test makes its own detector and the order of calls matters.
constexpr uint32_t kFrame = 320; // 20 ms at 16 kHz

// Quiet noise of a few steps, as a microphone gives in a pause.
std::vector<int16_t> Hiss(size_t count)
{
    // The fixed seed makes every run produce the same samples, all from -2 to 2. The first step
    // gives state 3554416254, whose upper half is 54236; modulo 5 that is 1, so the first sample
    // is -1.
    std::vector<int16_t> out(count);
    uint32_t state = 12345;
    for (auto& s : out)
    {
        state = state * 1103515245u + 12345u;
        s = static_cast<int16_t>(static_cast<int32_t>((state >> 16) % 5) - 2);
    }
    return out;
}

// The loudest 20 ms frame of the speech: surely voiced.
std::vector<int16_t> LoudestFrame(const std::vector<int16_t>& speech)
{
    // Offsets advance by whole frames, so the result is one aligned frame, and on a tie the
    // earlier one stays. The speech must hold at least kFrame samples, because the slice at the
    // end takes a full frame whether or not the loop ran.
    size_t best = 0;
    // Below any possible RMS, so the first frame is always accepted, even if it is all zeros.
    double bestRms = -1;
    for (size_t off = 0; off + kFrame <= speech.size(); off += kFrame)
    {
        const double rms =
            audiotest::Rms(std::vector<double>(speech.begin() + static_cast<long>(off),
                                               speech.begin() + static_cast<long>(off + kFrame)));
        if (rms > bestRms)
        {
            bestRms = rms;
            best = off;
        }
    }
    return {speech.begin() + static_cast<long>(best), speech.begin() + static_cast<long>(best + kFrame)};
}

TEST(SilenceDetection, TheTwoHundredFiftiethSilentFrameAnswersTrueAndSpeechClearsIt)
{
    const std::vector<int16_t> speech = audiotest::Speech(16000, 1);
    ASSERT_FALSE(speech.empty());
    const std::vector<int16_t> voiced = LoudestFrame(speech);
    const std::vector<int16_t> hiss = Hiss(kFrame);

    CSilenceDetectionWebRTC detector;
    ASSERT_TRUE(detector.Init(kFrame, 16000));
    // Frames 1 to 249 must all answer false; the next call is the 250th and the first that may
    // answer true.
    for (int i = 1; i < 250; ++i)
        ASSERT_FALSE(detector.IsSilence(hiss.data(), kFrame)) << "frame " << i;
    EXPECT_TRUE(detector.IsSilence(hiss.data(), kFrame)) << "frame 250";
    EXPECT_TRUE(detector.IsSilence(hiss.data(), kFrame)) << "frame 251";
    // One voiced frame has to drop the count to zero, not merely pause it. Otherwise the hiss
    // frame that follows would be called silent again at once.
    EXPECT_FALSE(detector.IsSilence(voiced.data(), kFrame)) << "one speech frame";
    EXPECT_FALSE(detector.IsSilence(hiss.data(), kFrame)) << "counting starts over";
}

TEST(SilenceDetection, SpeechWithLongPausesIsSilentOnlyInsideThePauses)
{
    const std::vector<int16_t> speech = audiotest::Speech(16000, 1);
    ASSERT_FALSE(speech.empty());
    // speech, 7 s pause, speech, 7 s pause, speech
    const size_t pause = 7 * 16000;
    std::vector<int16_t> pcm;
    std::vector<std::pair<size_t, size_t>> pauses; // frame ranges
    for (int part = 0; part < 3; ++part)
    {
        pcm.insert(pcm.end(), speech.begin(), speech.end());
        // Pads with zeros to the next frame boundary, so that each pause starts exactly on a
        // frame. A length of 1000 leaves 40 over and gets 280 more, making 1280; the outer modulo
        // keeps an already whole length unchanged.
        pcm.resize(pcm.size() + (kFrame - pcm.size() % kFrame) % kFrame); // whole frames
        if (part == 2)
            break;
        const size_t first = pcm.size() / kFrame;
        const std::vector<int16_t> hiss = Hiss(pause);
        pcm.insert(pcm.end(), hiss.begin(), hiss.end());
        // The range is half-open. A pause of 112000 samples is 350 frames, so 101 of them, from
        // first + 249 on, must be silent.
        pauses.emplace_back(first, pcm.size() / kFrame);
    }

    CSilenceDetectionWebRTC detector;
    ASSERT_TRUE(detector.Init(kFrame, 16000));
    std::vector<bool> silent;
    for (size_t off = 0; off + kFrame <= pcm.size(); off += kFrame)
        silent.push_back(detector.IsSilence(pcm.data() + off, kFrame));

    auto inPause = [&](size_t frame) {
        for (const auto& [first, end] : pauses)
            if (frame >= first && frame < end)
                return true;
        return false;
    };
    for (size_t i = 0; i < silent.size(); ++i)
    {
        EXPECT_TRUE(!silent[i] || inPause(i)) << "frame " << i << " of speech called silent";
    }
    for (const auto& [first, end] : pauses)
    {
        // The count may begin in the quiet tail of the speech, so silence may come earlier,
        // never later than the 250th frame of the pause.
        EXPECT_TRUE(silent[first + 249]) << "the 250th frame of the pause";
        for (size_t i = first + 249; i < end; ++i)
        {
            EXPECT_TRUE(silent[i]) << "frame " << i - first << " of the pause";
        }
        // Index end is valid because the loop above puts another speech part after each pause.
        EXPECT_FALSE(silent[end]) << "speech resumes";
    }
}

TEST(SilenceDetection, KeepsJudgingAcrossTheReinitialisation)
{
    const std::vector<int16_t> hiss = Hiss(kFrame);
    CSilenceDetectionWebRTC detector;
    ASSERT_TRUE(detector.Init(kFrame, 16000));
    int silentAnswers = 0;
    // The run goes 300 frames past kReinitFrames. Only the first 249 answers may be false, so a
    // count lost on the way would lower the total.
    for (int i = 0; i < CSilenceDetectionWebRTC::kReinitFrames + 300; ++i)
        silentAnswers += detector.IsSilence(hiss.data(), kFrame) ? 1 : 0;
    EXPECT_EQ(silentAnswers, CSilenceDetectionWebRTC::kReinitFrames + 300 - 249);
}

TEST(SilenceDetection, WithoutInitNothingIsSilent)
{
    const std::vector<int16_t> hiss = Hiss(kFrame);
    CSilenceDetectionWebRTC detector;
    // 300 frames go beyond the 250 that would bring a true answer from an initialised detector.
    for (int i = 0; i < 300; ++i)
        ASSERT_FALSE(detector.IsSilence(hiss.data(), kFrame));
    ASSERT_TRUE(detector.Init(kFrame, 48000));
    detector.Uninit();
    EXPECT_FALSE(detector.IsSilence(hiss.data(), kFrame));
}

} // namespace
