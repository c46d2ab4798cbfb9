// The audio manager's parameters and echo delay detection.
#include "waudio/AudioManagerBase.h"

#include "waudio/ManagerProcessing.h"
#include "waudio/WAudioModule.h"

namespace waudio {

namespace {

constexpr uint32_t kParamSize = 4;

// Percent to the volume control's 0 to 65535 and back, both truncating.
uint32_t DeviceVolume(int percent)
{
    // The product is formed before the division, so the fraction is dropped only once: 50 gives
    // 3276750 / 100 = 32767, and 100 gives exactly 65535.
    return static_cast<uint32_t>(percent * 65535 / 100);
}

int PercentVolume(uint32_t volume)
{
    // Because both directions truncate, a percentage can read back one lower than it was set: 50
    // is stored as 32767, and 3276700 / 65535 gives 49. The ends, 0 and 100, come back unchanged.
    return static_cast<int>(volume * 100u / 65535u);
}

} // namespace

// Runs under the lock that OnCapture and OnPlay hold while they process a block, so a change falls
// between two processing steps, not inside one. The canceller's settings answer true even when
// there is no canceller and the value goes nowhere; volume and input type answer false without a
// volume control.
bool CAudioManagerBase::SetParam(int type, const int* value, uint32_t size)
{
    if (!value || size != kParamSize)
        return false;
    const int v = *value;
    WBASELIB::WAutoLock lock(&m_lock);
    switch (type)
    {
    case AUDIO_PARAM_AEC:
        if (m_aec)
            m_aec->SetAEC(static_cast<uint32_t>(v));
        return true;
    case AUDIO_PARAM_ANS:
        if (m_aec)
            m_aec->SetANS(static_cast<uint32_t>(v));
        return true;
    case AUDIO_PARAM_VAD:
        if (m_aec)
            m_aec->SetVAD(static_cast<uint32_t>(v));
        return true;
    case AUDIO_PARAM_AGC:
        if (m_aec)
            m_aec->SetAGC(static_cast<uint32_t>(v));
        return true;
    case AUDIO_PARAM_RESERVED:
        if (m_aec)
            m_aec->SetReserved(static_cast<uint32_t>(v));
        return true;
    case AUDIO_PARAM_CAP_VOLUME:
        return m_volume && m_volume->SetMicrophoneVolume(DeviceVolume(v));
    case AUDIO_PARAM_PLAY_VOLUME:
        return m_volume && m_volume->SetSpeakerVolume(DeviceVolume(v));
    // ProcessCaptureLocked tests this after the energy is measured, so the capture level keeps
    // moving while muted. Raw blocks still go out; only processed ones are held back.
    case AUDIO_PARAM_CAP_MUTE:
        m_capMute = v != 0;
        return true;
    // OnPlay clears the block before it feeds the echo reference and the energy filter, so both
    // see the silence that is really played.
    case AUDIO_PARAM_PLAY_MUTE:
        m_playMute = v != 0;
        return true;
    case AUDIO_PARAM_CAP_INPUT_TYPE:
        return m_volume && m_volume->SelectInputByType(v);
    default:
        return false;
    }
}

bool CAudioManagerBase::GetParam(int type, int* value, uint32_t size)
{
    if (!value || size != kParamSize)
        return false;
    // 4110 to 4113 read the same as 4106 to 4109.
    if (type >= 4110 && type <= 4113)
        type -= 4;
    WBASELIB::WAutoLock lock(&m_lock);
    uint32_t volume = 0;
    bool ok = false;
    switch (type)
    {
    case AUDIO_PARAM_AEC:
        *value = m_aec ? static_cast<int>(m_aec->GetAEC()) : 0;
        return true;
    case AUDIO_PARAM_ANS:
        *value = m_aec ? static_cast<int>(m_aec->GetANS()) : 0;
        return true;
    case AUDIO_PARAM_VAD:
        *value = m_aec ? static_cast<int>(m_aec->GetVAD()) : 0;
        return true;
    case AUDIO_PARAM_AGC:
        *value = m_aec ? static_cast<int>(m_aec->GetAGC()) : 0;
        return true;
    case AUDIO_PARAM_RESERVED:
        *value = m_aec ? static_cast<int>(m_aec->GetReserved()) : 0;
        return true;
    case AUDIO_PARAM_CAP_VOLUME:
    case AUDIO_PARAM_PLAY_VOLUME:
        if (!m_volume)
            return false;
        // The control fills a local first, so the caller's value is left untouched when the read
        // fails.
        ok = type == AUDIO_PARAM_CAP_VOLUME ? m_volume->MicrophoneVolume(&volume) : m_volume->SpeakerVolume(&volume);
        if (ok)
            *value = PercentVolume(volume);
        return ok;
    case AUDIO_PARAM_CAP_MUTE:
        *value = m_capMute ? 1 : 0;
        return true;
    case AUDIO_PARAM_PLAY_MUTE:
        *value = m_playMute ? 1 : 0;
        return true;
    case AUDIO_PARAM_CAP_INPUT_TYPE:
        return m_volume && m_volume->GetInputType(value);
    default:
        return false;
    }
}

void CAudioManagerBase::StartDelayDetect(const char* fileName, int nameLength, void* user,
                                         ManagerDelayFunction function)
{
    WBASELIB::WAutoLock lock(&m_lock);
    // A call during a running probe changes nothing: the file name, user value and function of the
    // first call stay in force.
    if (m_probePlaying)
        return;
    WAUDIO_LOG("CAudioManagerBase::StartDelayDetect pFileName:%s, nSize:%d\n", fileName ? fileName : "", nameLength);
    m_p->probe.SetName(fileName, nameLength);
    m_delayUser = user;
    m_delayFunction = function;
    if (m_aec)
        m_aec->StartDelayDetect(this, &DelayEntry);
    m_probePlaying = true;
}

void CAudioManagerBase::StopDelayDetect()
{
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_probePlaying)
    {
        m_p->probe.Close();
        m_probePlaying = false;
    }
    // Stands outside the test above because OnPlay clears m_probePlaying itself when the file
    // ends, while the canceller's detection still has to be stopped.
    if (m_aec)
        m_aec->StopDelayDetect();
}

void CAudioManagerBase::SetEchoDelayTime(int ms)
{
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_aec)
        m_aec->SetEchoDelayTime(ms);
}

// The canceller calls this with the manager as its user value, as StartDelayDetect passed it. The
// result is forwarded to the function stored there, or answered with -1 when there is none.
int CAudioManagerBase::DelayEntry(void* user, int state, int delay)
{
    auto* self = static_cast<CAudioManagerBase*>(user);
    WAUDIO_LOG("CAudioManagerBase::DelayDetectCallback nDelay:%d \n", delay);
    void* delayUser;
    ManagerDelayFunction function;
    {
        // Both are copied under one lock so that the function always gets its own user value, and
        // the call is made after the lock is released so that it may call the manager.
        WBASELIB::WAutoLock lock(&self->m_lock);
        delayUser = self->m_delayUser;
        function = self->m_delayFunction;
    }
    return function ? function(delayUser, state, delay) : -1;
}

} // namespace waudio
