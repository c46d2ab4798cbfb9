/*
 * Runs 16-bit mono audio through one WebRTC audio-processing instance, one frame of m_frameSize
 * samples at a time. The setters switch the library's modules and remember the value asked for;
 * ProcessOneFrame reads those values to choose between copying the near end and processing it. In
 * each processed frame the far end goes in first, then the near end, whose result becomes the
 * output. The count of samples without voice carries over between calls, so silence is judged
 * across them.
 */
#include "waudio/WebRTCAECProcessor.h"

#include "waudio/WAudioModule.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <cstring>

namespace waudio {

namespace {

// The count must fit the frame's fixed data_ array and match the rate, since the library takes 10
// ms frames: 16000 Hz goes with 160 samples, which copies 320 bytes.
void FillFrame(webrtc::AudioFrame* frame, const int16_t* samples, int count, uint32_t rate)
{
    frame->sample_rate_hz_ = static_cast<int>(rate);
    frame->samples_per_channel_ = static_cast<size_t>(count);
    frame->num_channels_ = 1;
    std::memcpy(frame->data_, samples, static_cast<size_t>(count) * sizeof(int16_t));
}

} // namespace

// The two frames are allocated once and refilled for each frame processed. Without a library
// instance the setters merely store their values and audio is copied through.
CWebRTCAECProcessor::CWebRTCAECProcessor()
    : m_apm(webrtc::AudioProcessing::Create()), m_nearFrame(std::make_unique<webrtc::AudioFrame>()),
      m_farFrame(std::make_unique<webrtc::AudioFrame>())
{
}

CWebRTCAECProcessor::~CWebRTCAECProcessor()
{
    // Called here because a virtual call made from the base destructor would no longer reach this
    // class's overrides, and m_apm would already be gone.
    Uninit();
}

bool CWebRTCAECProcessor::Init(WaveFormatEx* format)
{
    if (!CAECProcessor::Init(format))
        return false;
    // A new stream: the modules start from a clean state at the new rate.
    if (m_apm)
        m_apm->Initialize();
    // A missing library instance does not fail Init, as frames can still be passed through.
    return true;
}

// Goes through the setters so that the remembered values and the library change together;
// afterwards AnyModuleOn is false and frames are copied.
void CWebRTCAECProcessor::SwitchModulesOff()
{
    SetAEC(0);
    SetAGC(0);
    SetANS(0);
    SetVAD(0);
    SetReserved(0);
}

// Zero is off and any other value is on; the number itself does not reach the library. A repeated
// value returns at once: 0 to 1 enables, 1 to 1 does nothing, 1 to 2 configures again.
void CWebRTCAECProcessor::SetAEC(uint32_t value)
{
    if (value == m_aec)
        return;
    m_aec = value;
    if (!m_apm)
        return;
    webrtc::EchoCancellation* aec = m_apm->echo_cancellation();
    if (value == 0)
    {
        aec->Enable(false);
        return;
    }
    WAUDIO_LOG("CWebRTCAECProcessor::CreateAECHandle.m_nSampleRate = %d\n", static_cast<int>(m_sampleRate));
    int err = aec->Enable(true);
    if (err != webrtc::AudioProcessing::kNoError)
    {
        WAUDIO_LOG("ERR::CWebRTCAECProcessor::CreateAECHandle, Invoke WebRtcAec_Init failed, m_nSampleRate = %d, "
                   "err = %d.\n",
                   static_cast<int>(m_sampleRate), err);
        return;
    }
    // Each step runs only if the one before succeeded, so the error logged is the first one. Drift
    // compensation is off because the library would otherwise expect a drift figure for each
    // frame, and none is given.
    err = aec->set_suppression_level(webrtc::EchoCancellation::kModerateSuppression);
    if (err == webrtc::AudioProcessing::kNoError)
        err = aec->enable_drift_compensation(false);
    if (err == webrtc::AudioProcessing::kNoError)
        err = aec->enable_metrics(false);
    if (err == webrtc::AudioProcessing::kNoError)
        err = aec->enable_delay_logging(false);
    if (err != webrtc::AudioProcessing::kNoError)
        WAUDIO_LOG("ERR::CWebRTCAECProcessor::CreateAECHandle, Invoke WebRtcAec_set_config failed, err = %d.\n", err);
}

void CWebRTCAECProcessor::SetAGC(uint32_t value)
{
    if (value == m_agc)
        return;
    m_agc = value;
    if (!m_apm)
        return;
    webrtc::GainControl* agc = m_apm->gain_control();
    if (value == 0)
    {
        agc->Enable(false);
        return;
    }
    // Mode and limits come before Enable, so the gain control does not start with settings that
    // were refused.
    int err = agc->set_mode(webrtc::GainControl::kAdaptiveDigital);
    // kStreamAnalogLevel, told with each frame, must lie within these limits.
    if (err == webrtc::AudioProcessing::kNoError)
        err = agc->set_analog_level_limits(0, 100);
    if (err == webrtc::AudioProcessing::kNoError)
        err = agc->Enable(true);
    if (err != webrtc::AudioProcessing::kNoError)
        WAUDIO_LOG("ERR::CWebRTCAECProcessor::SetAGC, Invoke WebRtcAgc_Init failed, m_nSampleRate = %d, err = %d.\n",
                   static_cast<int>(m_sampleRate), err);
}

void CWebRTCAECProcessor::SetANS(uint32_t value)
{
    if (value == m_ans)
        return;
    m_ans = value;
    if (!m_apm)
        return;
    webrtc::NoiseSuppression* ns = m_apm->noise_suppression();
    if (value == 0)
    {
        ns->Enable(false);
        return;
    }
    int err = ns->Enable(true);
    if (err != webrtc::AudioProcessing::kNoError)
    {
        WAUDIO_LOG("ERR::CWebRTCAECProcessor::SetANS, Invoke WebRtcNs_Init failed, m_nSampleRate = %d, err = %d.\n",
                   static_cast<int>(m_sampleRate), err);
        return;
    }
    // A refusal here is logged and leaves the suppression enabled.
    err = ns->set_level(webrtc::NoiseSuppression::kHigh);
    if (err != webrtc::AudioProcessing::kNoError)
        WAUDIO_LOG("ERR::CWebRTCAECProcessor::SetANS, Invoke WebRtcNs_set_policy failed, m_nSampleRate = %d, err = "
                   "%d.\n",
                   static_cast<int>(m_sampleRate), err);
}

void CWebRTCAECProcessor::SetVAD(uint32_t value)
{
    if (value == m_vad)
        return;
    m_vad = value;
    if (!m_apm)
        return;
    webrtc::VoiceDetection* vad = m_apm->voice_detection();
    if (value == 0)
    {
        vad->Enable(false);
        // Makes SilentChunks answer 0 while detection is off.
        m_silentSamples = 0;
        return;
    }
    // The least aggressive detector: the most likely to call a frame voice.
    int err = vad->set_likelihood(webrtc::VoiceDetection::kHighLikelihood);
    if (err == webrtc::AudioProcessing::kNoError)
        err = vad->Enable(true);
    if (err != webrtc::AudioProcessing::kNoError)
    {
        WAUDIO_LOG("ERR::CWebRTCAECProcessor::SetVAD, Invoke WebRtcVad_Init failed, err = %d.\n", err);
        return;
    }
    m_silentSamples = 0;
}

// Neither this nor ProcessStream checks m_apm; ProcessOneFrame has ruled out null before calling
// them.
int CWebRTCAECProcessor::AnalyzeReverseStream(webrtc::AudioFrame* frame)
{
    return m_apm->AnalyzeReverseStream(frame);
}

int CWebRTCAECProcessor::ProcessStream(webrtc::AudioFrame* frame)
{
    return m_apm->ProcessStream(frame);
}

bool CWebRTCAECProcessor::DoProcessFrame(const int16_t* nearSamples, const int16_t* farSamples, int16_t* output,
                                         int count, bool* silent, int delayMs)
{
    // The frame size check also keeps the loop below from stepping by zero for ever.
    if (!nearSamples || !farSamples || !output || count <= 0 || m_frameSize <= 0)
        return false;
    // Whole frames only; a remainder is left as it was.
    bool ok = true;
    // With 160-sample frames and a count of 400, frames start at 0 and 160 and the last 80 samples
    // are not touched. A failed frame clears ok but does not stop the later ones, and silent ends
    // with the last verdict written.
    for (int done = 0; done + m_frameSize <= count; done += m_frameSize)
        ProcessOneFrame(nearSamples + done, farSamples + done, output + done, silent, delayMs, &ok);
    return ok;
}

void CWebRTCAECProcessor::ProcessOneFrame(const int16_t* nearSamples, const int16_t* farSamples, int16_t* output,
                                          bool* silent, int delayMs, bool* ok)
{
    const size_t bytes = static_cast<size_t>(m_frameSize) * sizeof(int16_t);
    if (!m_apm || !AnyModuleOn())
    {
        // memmove allows the output to be the near-end buffer itself. The silent flag is not
        // written on this path.
        std::memmove(output, nearSamples, bytes);
        return;
    }

    // The reference goes in before the near end so that the echo canceller has it when it looks
    // for the echo. If it is refused, the call answers false but the near end is still processed.
    FillFrame(m_farFrame.get(), farSamples, m_frameSize, m_sampleRate);
    int err = AnalyzeReverseStream(m_farFrame.get());
    if (err != webrtc::AudioProcessing::kNoError)
    {
        WAUDIO_LOG("ERR::CWebRTCAECProcessor::DoProcess, Invoke WebRtcAec_BufferFarend failed, nSamples = %d, err = "
                   "%d.\n",
                   m_frameSize, err);
        *ok = false;
    }

    FillFrame(m_nearFrame.get(), nearSamples, m_frameSize, m_sampleRate);
    // Has to be set anew before each ProcessStream while echo cancellation is on. A delay of 120
    // gives 110, and 5 gives 0 rather than a negative value.
    m_apm->set_stream_delay_ms(std::max(0, delayMs - 10));
    if (m_agc)
        m_apm->gain_control()->set_stream_analog_level(kStreamAnalogLevel);
    err = ProcessStream(m_nearFrame.get());
    if (err != webrtc::AudioProcessing::kNoError)
    {
        WAUDIO_LOG("ERR::CWebRTCAECProcessor::DoProcess, Invoke WebRtcAec_Process failed, nSamples = %d, err = %d.\n",
                   m_frameSize, err);
        *ok = false;
        // The frame still goes out, as it came in, rather than whatever the output held.
        std::memmove(output, nearSamples, bytes);
        // Leaves before voice detection, so a failed frame changes neither the silent count nor
        // the flag.
        return;
    }
    std::memcpy(output, m_nearFrame->data_, bytes);

    if (m_vad)
    {
        // One frame with voice restarts the count. It is capped at 300 * 160 = 48000 samples, so
        // it cannot overflow in a long silence; that is 3 seconds at 16 kHz and 6 at 8 kHz.
        if (m_apm->voice_detection()->stream_has_voice())
            m_silentSamples = 0;
        else
            m_silentSamples = std::min(m_silentSamples + static_cast<uint32_t>(m_frameSize),
                                       kSilentChunks * kChunkSamples);
        if (silent)
            *silent = m_silentSamples >= kSilentChunks * kChunkSamples;
    }
}

} // namespace waudio
