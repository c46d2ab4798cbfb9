/*
 * Pairs each captured frame with one frame of played audio and hands both to DoProcessFrame along
 * with the current delay. PutFarEnd collects played samples into frames and queues them;
 * ProcessCapture does the same for the microphone, and ProcessNearFrame takes one queued frame, or
 * silence, for each near frame. Init has to succeed first, because both entry points return early
 * while the frame vectors are empty. The detector reports on its own thread, so the delays and the
 * detecting flag are atomic and the result callback is guarded by a mutex.
 */
#include "waudio/AECProcessor.h"

#include "waudio/WAudioModule.h"
#include "wbase/WClock.h"

#include <algorithm>
#include <cstring>

namespace waudio {

CAECProcessor::CAECProcessor()
{
    SetUpdateDelay(0);
    m_detector = std::make_unique<EchoDelayDetect>();
    WAUDIO_LOG("CAECProcessor::CAECProcessor created!\n");
}

CAECProcessor::~CAECProcessor()
{
    // The detector's thread ends before the state its result entry touches goes away.
    m_detector.reset();
}

bool CAECProcessor::Init(WaveFormatEx* format)
{
    if (!format)
        return false;
    // An unlisted rate falls back to 16000, so 44100 gives frames of 160 samples. The caller's
    // format is rewritten to the rate in use and one channel.
    uint32_t rate = format->nSamplesPerSec;
    if (rate != 8000 && rate != 16000 && rate != 32000 && rate != 48000)
        rate = 16000;
    InitPcmWaveFormat(format, rate, 1);

    m_sampleRate = rate;
    m_frameSize = static_cast<int>(rate / 100);
    // Has to come before the assigns below, since Uninit empties the same vectors.
    Uninit();
    m_farReady = false;
    m_nearFrame.assign(static_cast<size_t>(m_frameSize), 0);
    m_farFrame.assign(static_cast<size_t>(m_frameSize), 0);
    m_silenceFrame.assign(static_cast<size_t>(m_frameSize), 0);
    m_nearFill = 0;
    m_farFill = 0;
    return true;
}

void CAECProcessor::Uninit()
{
    SwitchModulesOff();
    m_nearFrame = {};
    m_farFrame = {};
    m_silenceFrame = {};
    m_nearFill = 0;
    m_farFill = 0;
}

void CAECProcessor::Reset()
{
    m_farQueue.Reset(0, WBASELIB::WPoolTemplate<CAECBuffer>::RESET_OLDEST);
    // Near frames that follow get silence until more than kReadyFrames frames are queued again.
    m_farReady = false;
}

void CAECProcessor::PutFarEnd(const int16_t* samples, int count)
{
    if (!samples || count <= 0 || m_farFrame.empty())
        return;
    const uint32_t frameSize = static_cast<uint32_t>(m_frameSize);
    uint32_t used = 0;
    const uint32_t total = static_cast<uint32_t>(count);
    while (used < total || m_farFill == frameSize)
    {
        // With frames of 160 and 100 samples held, 200 new ones give 60 to finish a frame and
        // leave 100 + 60 + 140 - 160 = 140 waiting. A full frame left by an earlier call gives 0
        // here and is offered to the queue again before new samples are copied.
        const uint32_t take = std::min(frameSize - m_farFill, total - used);
        std::memcpy(m_farFrame.data() + m_farFill, samples + used, take * sizeof(int16_t));
        m_farFill += take;
        used += take;
        if (m_farFill < frameSize)
            break;

        // A full queue drops reference audio rather than make the play thread wait: the full
        // frame stays for the next call and the rest of this input is lost.
        CAECBuffer* buffer = m_farQueue.GetFreeBuffer(0);
        if (!buffer)
            break;
        if (!buffer->SetData(m_farFrame.data(), frameSize * sizeof(int16_t)))
        {
            // The unused buffer goes back to the pool, which would otherwise have one fewer from
            // then on.
            m_farQueue.PushFreeBuffer(buffer);
            break;
        }
        buffer->m_tick = WBASELIB::GetTickCount();
        m_farQueue.PushDataBuffer(buffer);
        m_farFill = 0;
        // Set by the fifth queued frame, about 50 ms of audio. It stays set if the queue later
        // runs empty; silence then fills the gaps until Reset.
        if (!m_farReady && m_farQueue.GetDataCount() > kReadyFrames)
            m_farReady = true;
    }
}

void CAECProcessor::ProcessCapture(const int16_t* nearSamples, int count, int16_t* output, int* produced,
                                   bool* silent)
{
    if (!nearSamples)
        return;
    if (produced)
        *produced = 0;
    if (count <= 0 || m_nearFrame.empty() || !output)
        return;
    const uint32_t frameSize = static_cast<uint32_t>(m_frameSize);
    uint32_t used = 0;
    const uint32_t total = static_cast<uint32_t>(count);
    while (used < total)
    {
        // Output comes in whole frames, so one call can produce more samples than it was given:
        // with frames of 160, 120 held and 200 new give 320. The output buffer must have room for
        // that.
        const uint32_t take = std::min(frameSize - m_nearFill, total - used);
        std::memcpy(m_nearFrame.data() + m_nearFill, nearSamples + used, take * sizeof(int16_t));
        m_nearFill += take;
        used += take;
        if (m_nearFill < frameSize)
            break;
        ProcessNearFrame(output, silent);
        output += frameSize;
        if (produced)
            *produced += static_cast<int>(frameSize);
        m_nearFill = 0;
    }
}

void CAECProcessor::ProcessNearFrame(int16_t* output, bool* silent)
{
    CAECBuffer* taken = nullptr;
    if (m_farReady)
    {
        if (m_farQueue.GetDataCount() > kMaxQueuedFrames)
            Reset();
        // Only looked for when something is queued: a zero wait on an empty pool would spin
        // until the millisecond tick moves.
        if (m_farQueue.GetDataCount() > 0)
            taken = m_farQueue.GetDataBuffer(0);
    }
    const int16_t* reference = m_silenceFrame.data();
    // A buffer shorter than a frame is replaced by silence, so nothing reads past its end.
    if (taken && taken->GetDataLen() >= static_cast<int32_t>(m_frameSize * sizeof(int16_t)))
        reference = reinterpret_cast<const int16_t*>(taken->GetBuffer());

    if (m_detecting.load())
        m_detector->FeedDetect(m_nearFrame.data(), reference, static_cast<uint32_t>(m_frameSize));

    DoProcessFrame(m_nearFrame.data(), reference, output, m_frameSize, silent, m_effectiveDelay.load());
    // Given back only now, because reference may point into this buffer during both calls above.
    m_farQueue.PushFreeBuffer(taken);
}

// The first source that applies wins: the configured value, a positive detected delay, a positive
// set delay, then extraMs + 10. Only the first and last use extraMs. With extraMs 0, a configured
// 120 gives 70 and a configured 30 is clamped to 0.
void CAECProcessor::SetUpdateDelay(int extraMs)
{
    int effective = 0;
    int64_t configured = 0;
    FRAMEWORKSDK::CFramePtr<IConfigCenter> centre = WAudioGetConfigCenter();
    if (centre && centre->GetInt(kEchoTimeKey, &configured))
    {
        WAUDIO_LOG("get echotime succ,nAecDevDelay = %d\n", static_cast<int>(configured));
        effective = static_cast<int>(std::clamp<int64_t>(extraMs + configured - 50, 0, INT32_MAX));
    }
    else if (m_detectedDelay.load() > 0)
        effective = m_detectedDelay.load();
    else if (m_setDelay.load() > 0)
        effective = m_setDelay.load();
    else
        effective = std::max(0, extraMs + 10);
    m_effectiveDelay.store(effective);
    WAUDIO_LOG("SetUpdateDelay m_nAecDetectDelay = %d,m_nAecDelay = %d\n", m_detectedDelay.load(), effective);
}

void CAECProcessor::SetEchoDelayTime(int ms)
{
    WAUDIO_LOG("SetEchoDelayTime,delay = %d\n", ms);
    // Takes effect only while there is neither a configured value nor a positive detected delay.
    m_setDelay.store(ms);
    SetUpdateDelay(0);
}

void CAECProcessor::StartDelayDetect(void* user, AecDelayFunction function)
{
    WAUDIO_LOG("CAECProcessor::StartDelayDetect.\n");
    {
        std::lock_guard lock(m_delayFunctionMutex);
        m_delayUser = user;
        m_delayFunction = function;
    }
    // Set before the detector starts: it may report from its thread before StartDetect returns.
    m_detecting.store(true);
    if (m_detector && m_detector->StartDetect(this, m_sampleRate, &CAECProcessor::DelayResultEntry))
        return;
    m_detecting.store(false);
    if (function)
        function(user, 0, -1);
}

void CAECProcessor::StopDelayDetect()
{
    if (!m_detecting.exchange(false))
        return;
    {
        // Cleared before the detector is stopped, so a late result finds no function to call. The
        // lock is released first because OnDelayResult takes the same mutex.
        std::lock_guard lock(m_delayFunctionMutex);
        m_delayUser = nullptr;
        m_delayFunction = nullptr;
    }
    if (m_detector)
        m_detector->StopDetect();
}

int CAECProcessor::DelayResultEntry(void* self, int state, int delay)
{
    return static_cast<CAECProcessor*>(self)->OnDelayResult(state, delay);
}

int CAECProcessor::OnDelayResult(int state, int delay)
{
    m_detecting.store(false);
    if (state == 1)
    {
        WAUDIO_LOG("CAECProcessor::HandleDelayDetectCallback succ nDelay = %d\n", delay);
        // Stored before the recalculation, which reads it.
        m_detectedDelay.store(delay);
        SetUpdateDelay(0);
    }
    else
        WAUDIO_LOG("CAECProcessor::HandleDelayDetectCallback  failed.\n");

    void* user = nullptr;
    AecDelayFunction function = nullptr;
    {
        // The pair is copied under the lock and called outside it, so a callback that calls
        // StartDelayDetect again does not block on this mutex.
        std::lock_guard lock(m_delayFunctionMutex);
        user = m_delayUser;
        function = m_delayFunction;
    }
    return function ? function(user, state, delay) : -1;
}

} // namespace waudio
