/*
 * Decides whether a long silence is under way by running each frame through the WebRTC voice
 * detector and counting the frames without voice in a row. Init must succeed first; without a
 * detector IsSilence answers false. Whatever cannot be judged counts as voice, so doubt ends a
 * silence and never starts one.
 */
#include "waudiofilter/analysis/SilenceDetectionWebRTC.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>

namespace audio_filter {

// Defined here because the header only forward-declares AudioProcessing, and the unique_ptr needs
// the full type to delete it.
CSilenceDetectionWebRTC::CSilenceDetectionWebRTC() = default;

CSilenceDetectionWebRTC::~CSilenceDetectionWebRTC()
{
    Uninit();
}

bool CSilenceDetectionWebRTC::Init(int32_t, int32_t sampleRate)
{
    Uninit();
    m_pDetector.reset(webrtc::AudioProcessing::Create());
    if (!m_pDetector)
        return false;
    m_pDetector->Initialize();
    // Only the detector runs; the very-low likelihood is its most aggressive setting, the one
    // that calls the fewest frames speech.
    webrtc::VoiceDetection* vad = m_pDetector->voice_detection();
    vad->Enable(true);
    vad->set_likelihood(webrtc::VoiceDetection::kVeryLowLikelihood);
    vad->set_frame_size_ms(10);
    m_nSilentFrames = 0;
    m_nFramesSinceInit = 0;
    m_nSampleRate = sampleRate;
    return true;
}

void CSilenceDetectionWebRTC::Uninit()
{
    m_pDetector.reset();
}

bool CSilenceDetectionWebRTC::HasVoice(const int16_t* samples, uint32_t count)
{
    // Samples in 10 ms: 160 at 16000 Hz, so a frame of 320 takes two passes. A rate below 100
    // gives 0, with which the loop would not advance.
    const uint32_t part = static_cast<uint32_t>(m_nSampleRate) / 100;
    if (part == 0 || count == 0 || !samples)
        return true;
    bool voice = false;
    webrtc::AudioFrame frame;
    for (uint32_t off = 0; off < count; off += part)
    {
        const uint32_t n = std::min(part, count - off);
        if (n != part)
            return true; // a ragged end cannot be judged
        frame.UpdateFrame(0, 0, samples + off, n, m_nSampleRate, webrtc::AudioFrame::kNormalSpeech,
                          webrtc::AudioFrame::kVadUnknown, 1);
        // The loop goes on after voice is found, so that the detector still receives the rest of
        // the frame.
        if (m_pDetector->ProcessStream(&frame) != webrtc::AudioProcessing::kNoError ||
            m_pDetector->voice_detection()->stream_has_voice())
            voice = true;
    }
    return voice;
}

bool CSilenceDetectionWebRTC::IsSilence(const int16_t* samples, uint32_t count)
{
    if (!m_pDetector)
        return false;
    if (HasVoice(samples, count))
        m_nSilentFrames = 0;
    else
        ++m_nSilentFrames;
    // Restarting the detector leaves m_nSilentFrames as it is, so a silence already under way is
    // not interrupted.
    if (m_nFramesSinceInit++ >= kReinitFrames)
    {
        m_pDetector->Initialize();
        m_nFramesSinceInit = 0;
    }
    return m_nSilentFrames >= kSilentFrames;
}

} // namespace audio_filter
