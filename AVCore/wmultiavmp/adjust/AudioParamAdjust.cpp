// Carrying out the audio decisions on the encoder source.
#include "wmultiavmp/adjust/AudioParamAdjust.h"

#include "WAVDevice/IAudioEncSource.h"
#include "avqostransfer/AVQosManager.h"
#include "log/Log.h"

#include <optional>

namespace wmultiavmp {

// The thresholds are held by reference and must outlive the adjuster. It starts disabled and
// without a source, so reports are ignored until both are set.
CAudioParamAdjust::CAudioParamAdjust(uint32_t streamId, const CAVAutoAdjustParam& params,
                                     std::function<void()> reduceVideo)
    : m_params(params), m_streamId(streamId), m_reduceVideo(std::move(reduceVideo))
{
}

CAudioParamAdjust::~CAudioParamAdjust()
{
    // Waits for a report that is still using the source before the members are destroyed.
    DetachSource();
}

void CAudioParamAdjust::SetAudioSource(IAudioEncSource* source)
{
    std::lock_guard<std::mutex> guard(m_sourceLock);
    m_source = source;
}

void CAudioParamAdjust::EnableAdaptiveBandwidth(bool enable)
{
    // Set without the source lock, so a report already past its check still runs to the end.
    m_enabled.store(enable, std::memory_order_release);
    KES_LOGT("INF:CAudioParamAdjust::EnableAdaptiveBandwidth stmid[%d] enable[%d]\n", m_streamId,
             enable ? 1 : 0);
}

void CAudioParamAdjust::DetachSource()
{
    // Blocks while OnQosState is calling the source. The mutex is not recursive, so calling this
    // from inside such a call on the same thread would deadlock.
    std::lock_guard<std::mutex> guard(m_sourceLock);
    m_source = nullptr;
}

bool CAudioParamAdjust::IsAtMinimum()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_core.IsAtMinimum();
}

void CAudioParamAdjust::OnQosState(const AVQosState& state)
{
    bool reduce = false;
    {
        // Lock order is m_sourceLock, then m_lock; taking them the other way round elsewhere could
        // deadlock.
        std::lock_guard<std::mutex> sourceGuard(m_sourceLock);
        // Returning before the core is reached leaves its counts frozen, not reset, while disabled
        // or detached.
        if (!m_source || !m_enabled.load(std::memory_order_acquire))
            return;
        std::optional<uint32_t> bitrate;
        uint32_t value = 0;
        // On a failed read the core still counts the report and may ask for less video, but it
        // proposes no new bit rate.
        if (SUCCEEDED(m_source->GetParam(AUDIO_PARAM_ENC_BITRATE, &value, sizeof(value))))
            bitrate = value;
        const AVAdjustParamSet audio = m_params.Audio();
        AudioAdjustActions actions;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            actions = m_core.OnQosState(state, bitrate, audio);
        }
        reduce = actions.reduceTopVideo;
        if (actions.setBitrate)
        {
            uint32_t next = *actions.setBitrate;
            // One rung per run of good reports: by default, five of them take an encoder at 12000
            // to 12650.
            m_source->SetParam(AUDIO_PARAM_ENC_BITRATE, &next, sizeof(next));
            uint32_t readBack = 0, codec = 0;
            // Read back so that the log shows the rate the encoder reports, not the one requested.
            m_source->GetParam(AUDIO_PARAM_ENC_BITRATE, &readBack, sizeof(readBack));
            m_source->GetParam(AUDIO_PARAM_ENC_CODEC, &codec, sizeof(codec));
            KES_LOGT("WAR:CAudioParamAdjust::OnQosState stmid[%d] Audio Good[%d],so increase audio "
                     "codec[%d] br[%d].\n",
                     m_streamId, audio.goodCount, codec, readBack);
        }
    }
    // Outside the locks: the request travels through the QoS module to another sender.
    if (reduce)
    {
        if (m_reduceVideo)
            m_reduceVideo();
        else
            ReduceTopVideoSender();
    }
}

} // namespace wmultiavmp
