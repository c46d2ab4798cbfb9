#include "waudio/AudioManagerBase.h"

#include "platform/audio/CachedSoundServer.h"
#include "waudio/ManagerProcessing.h"
#include "waudio/VolumePulse.h"
#include "waudio/WAudioModule.h"
#include "waudio/WebRTCAECProcessor.h"

#include <algorithm>
#include <cstring>

namespace waudio {

namespace {

// Room for the echo canceller's output of the largest block a stream hands over.
constexpr uint32_t kProcessedBytes = 19200;

bool SameShape(const WaveFormatEx& a, const WaveFormatEx& b)
{
    return a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec;
}

} // namespace

CAudioManagerBase::CAudioManagerBase() : m_p(std::make_unique<Processing>())
{
    for (WaveFormatEx* format : {&m_appFormat, &m_aecFormat, &m_playFormat, &m_capFormatDev})
        InitPcmWaveFormat(format, 16000, 1);
}

CAudioManagerBase::~CAudioManagerBase()
{
    // The volume control may hold the last use of the program's sound-server cache, whose end
    // joins its thread: that happens after the lock is let go.
    std::unique_ptr<IVolumeControl> volume;
    WBASELIB::WAutoLock lock(&m_lock);
    volume = std::move(m_volume);
    m_aec.reset();
    m_p->probe.Close();
}

std::string CAudioManagerBase::StreamDeviceName(bool capture, int index)
{
    wchar_t wide[256] = {};
    const int got = capture ? GetCapDevName(index, wide, 256) : GetPlayDevName(index, wide, 256);
    std::string name;
    if (got != 0)
        return name;
    for (size_t i = 0; i < 255 && wide[i] != 0; ++i)
        name.push_back(wide[i] > 0 && wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?');
    return name;
}

std::unique_ptr<IVolumeControl> CAudioManagerBase::CreateVolumeControl()
{
    // The program's one cache of the sound server: the window's volume calls reach the control
    // under the manager's lock, and are answered from the cache without waiting for the server.
    return std::make_unique<VolumePulse>(platform::SharedDesktopSoundServer(),
                                         [this](bool input, uint32_t index) {
                                             return StreamDeviceName(input, static_cast<int>(index));
                                         });
}

std::unique_ptr<IAECProcessor> CAudioManagerBase::CreateEchoCanceller()
{
    return std::make_unique<CWebRTCAECProcessor>();
}

bool CAudioManagerBase::Init(const WaveFormatEx& format)
{
    auto volume = CreateVolumeControl();
    WBASELIB::WAutoLock lock(&m_lock);
    // The control replaced goes when `volume` does, after the lock (see the destructor).
    std::swap(m_volume, volume);
    if (!m_aec)
        m_aec = CreateEchoCanceller();
    m_appFormat = format;
    m_aecFormat = format;
    if (m_aec && !m_aec->Init(&m_aecFormat))
    {
        m_aec.reset();
        m_aecFormat = format;
    }
    m_p->outTrans.Uninit();
    m_p->refTrans.Uninit();
    if (!SameShape(m_appFormat, m_aecFormat))
    {
        m_p->outTrans.Init(m_aecFormat, m_appFormat);
        m_p->refTrans.Init(m_appFormat, m_aecFormat);
    }
    m_capFormatDev = m_aecFormat;
    m_playFormat = m_aecFormat;
    m_p->capEnergy.Start();
    m_p->playEnergy.Start();
    WAUDIO_LOG("INF:Create CAudioManagerBase [App SampleRate %d Channel %d] [Aec SampleRate %d Channel %d] .",
               static_cast<int>(m_appFormat.nSamplesPerSec), m_appFormat.nChannels,
               static_cast<int>(m_aecFormat.nSamplesPerSec), m_aecFormat.nChannels);
    return true;
}

bool CAudioManagerBase::StartCapture(int index, void* user, ManagerCaptureFunction function)
{
    bool running;
    WaveFormatEx chosen;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        running = m_capturing;
        chosen = m_aecFormat;
    }
    if (running)
        StopCapture();
    // Outside the lock: the stream may deliver its first blocks before it returns.
    if (!StartCaptureStream(index, &chosen, this, &CaptureEntry))
        return false;
    WBASELIB::WAutoLock lock(&m_lock);
    m_capFormatDev = chosen;
    m_capIndex = index;
    m_capUser = user;
    m_capFunction = function;
    m_p->capTrans.Uninit();
    if (!SameShape(m_capFormatDev, m_aecFormat))
        m_p->capTrans.Init(m_capFormatDev, m_aecFormat);
    if (m_volume && !m_volume->OpenMicrophone(static_cast<uint32_t>(index)))
        WAUDIO_LOG("ERR:OpenMicrophone failed,nDeviceID=%d.", index);
    if (m_aec)
        m_aec->Reset();
    m_capFirstBlock = true;
    m_capturing = true;
    WAUDIO_LOG("INF:CAudioManagerBase::StartCapture CapChns[%d] CapSamps[%d],AecChns[%d] AecSamles[%d]",
               m_capFormatDev.nChannels, static_cast<int>(m_capFormatDev.nSamplesPerSec), m_aecFormat.nChannels,
               static_cast<int>(m_aecFormat.nSamplesPerSec));
    return true;
}

void CAudioManagerBase::StopCapture()
{
    StopCaptureStream();
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_volume)
        m_volume->CloseMicrophone();
    m_p->capTrans.Uninit();
    m_capturing = false;
}

bool CAudioManagerBase::StartPlay(int index, void* user, ManagerPlayFunction function)
{
    bool running;
    WaveFormatEx chosen;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        running = m_playing;
        chosen = m_appFormat;
    }
    if (running)
        StopPlay();
    if (!StartPlayStream(index, &chosen, this, &PlayEntry))
        return false;
    WBASELIB::WAutoLock lock(&m_lock);
    m_playFormat = chosen;
    m_playIndex = index;
    m_playUser = user;
    m_playFunction = function;
    m_p->playTrans.Uninit();
    if (!SameShape(m_appFormat, m_playFormat))
        m_p->playTrans.Init(m_appFormat, m_playFormat);
    if (m_volume && !m_volume->OpenSpeaker(static_cast<uint32_t>(index)))
        WAUDIO_LOG("ERR:OpenSpeaker failed,nDeviceID=%d.", index);
    if (m_aec)
        m_aec->Reset();
    m_playing = true;
    WAUDIO_LOG("INF:CAudioManagerBase::StartPlay PlayChns[%d] PlaySamps[%d],AecChns[%d] AecSamles[%d]",
               m_playFormat.nChannels, static_cast<int>(m_playFormat.nSamplesPerSec), m_aecFormat.nChannels,
               static_cast<int>(m_aecFormat.nSamplesPerSec));
    return true;
}

void CAudioManagerBase::StopPlay()
{
    StopPlayStream();
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_volume)
        m_volume->CloseSpeaker();
    m_p->playTrans.Uninit();
    m_playing = false;
}

void CAudioManagerBase::CaptureEntry(void* user, void*, const void* data, uint32_t bytes)
{
    if (user && data && bytes > 0)
        static_cast<CAudioManagerBase*>(user)->OnCapture(static_cast<const uint8_t*>(data), bytes);
}

void CAudioManagerBase::PlayEntry(void* user, void*, void* buffer, uint32_t bytes)
{
    if (user && buffer && bytes > 0)
        static_cast<CAudioManagerBase*>(user)->OnPlay(static_cast<uint8_t*>(buffer), bytes);
}

void CAudioManagerBase::OnCapture(const uint8_t* data, uint32_t bytes)
{
    void* rawUser;
    ManagerCaptureFunction rawFunction;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        rawUser = m_capUser;
        rawFunction = m_capFunction;
    }
    // The raw block goes out without the lock, before any processing.
    if (rawFunction)
        rawFunction(rawUser, kCaptureRaw, data, bytes);

    // The processed block is handed on after the lock is left, from a copy that only this
    // thread touches: the converters' buffers may be set up again meanwhile.
    void* processedUser = nullptr;
    ManagerCaptureFunction processedFunction = nullptr;
    uint32_t processedBytes = 0;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        processedBytes = ProcessCaptureLocked(data, bytes);
        if (processedBytes > 0)
        {
            processedUser = m_capUser;
            processedFunction = m_capFunction;
        }
    }
    if (processedFunction)
        processedFunction(processedUser, kCaptureProcessed, m_capOut.data(), processedBytes);
}

uint32_t CAudioManagerBase::ProcessCaptureLocked(const uint8_t* data, uint32_t bytes)
{
    uint32_t handedOn = 0;
    if (m_p->capTrans.IsInited())
    {
        uint32_t expected = m_p->capTrans.GetOutputSize(bytes);
        expected -= expected % std::max<uint32_t>(m_aecFormat.nBlockAlign, 1);
        m_p->capTrans.Write(data, bytes);
        data = m_p->capTrans.GetBuffer();
        bytes = m_p->capTrans.GetBufferLength();
        if (m_capFirstBlock && bytes < expected)
        {
            // The resampler holds back its filter's length at the start, so the first block
            // comes out a little short. Left as it is, the canceller's 10 ms frames would end
            // that much before each device block does and every frame would wait for the next
            // block: most of a block of delay for the whole call. Leading silence lines them up.
            m_capAligned.assign(expected - bytes, 0);
            m_capAligned.insert(m_capAligned.end(), data, data + bytes);
            data = m_capAligned.data();
            bytes = expected;
        }
    }
    m_capFirstBlock = false;
    if (m_processed.size() < kProcessedBytes)
        m_processed.assign(kProcessedBytes, 0);
    bool silent = false;
    if (m_aec)
    {
        // The canceller's output never exceeds its input; a larger block is cut to what fits.
        const int samples = static_cast<int>(std::min<uint32_t>(bytes, kProcessedBytes) / 2);
        int produced = 0;
        m_aec->ProcessCapture(reinterpret_cast<const int16_t*>(data), samples,
                              reinterpret_cast<int16_t*>(m_processed.data()), &produced, &silent);
        data = m_processed.data();
        bytes = static_cast<uint32_t>(std::max(produced, 0)) * 2;
    }
    m_p->capEnergy.Compute(data, bytes);
    if (!silent && !m_capMute && m_capFunction && bytes > 0)
    {
        if (m_p->outTrans.IsInited())
        {
            m_p->outTrans.Write(data, bytes);
            data = m_p->outTrans.GetBuffer();
            bytes = m_p->outTrans.GetBufferLength();
        }
        if (bytes > 0)
        {
            m_capOut.assign(data, data + bytes);
            handedOn = bytes;
        }
    }
    m_p->capTrans.Clear();
    m_p->outTrans.Clear();
    return handedOn;
}

void CAudioManagerBase::OnPlay(uint8_t* buffer, uint32_t bytes)
{
    // The play function fills the block without the lock; the rest of the block's processing
    // takes it. Only this thread touches the scratch buffer.
    void* playUser;
    ManagerPlayFunction playFunction;
    bool converting;
    uint32_t workBytes = bytes;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        playUser = m_playUser;
        playFunction = m_playFunction;
        converting = m_p->playTrans.IsInited();
        if (converting)
            workBytes = m_p->playTrans.GetInputSize(bytes);
    }
    uint8_t* work = buffer;
    if (converting)
    {
        if (m_playScratch.size() < workBytes)
            m_playScratch.resize(workBytes, 0);
        work = m_playScratch.data();
    }
    if (playFunction)
        playFunction(playUser, this, work, workBytes);
    else
        std::memset(work, 0, workBytes);

    // The end of the probe is reported after the lock is left: the report reaches the engine's
    // owner, which may call the manager from another thread while it handles it.
    ManagerDelayFunction endReport = nullptr;
    void* endUser = nullptr;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        if (converting != m_p->playTrans.IsInited() ||
            (converting && m_p->playTrans.GetInputSize(bytes) != workBytes))
        {
            // The converter came or went while the block was filled (a stream that starts
            // delivers before its formats are stored): this one block is silence.
            std::memset(buffer, 0, bytes);
            return;
        }
        if (m_probePlaying)
        {
            const ProbeFile::Outcome outcome = m_p->probe.Read(work, workBytes, m_appFormat);
            if (outcome != ProbeFile::Outcome::Full)
            {
                // Whatever came of a short read is dropped: the whole block is silence.
                m_probePlaying = false;
                std::memset(work, 0, workBytes);
                if (outcome == ProbeFile::Outcome::Ended && m_delayFunction)
                {
                    endReport = m_delayFunction;
                    endUser = m_delayUser;
                }
            }
        }
        if (m_playMute)
            std::memset(work, 0, workBytes);
        if (m_aec && m_aec->GetAEC() != 0)
            PutReference(work, workBytes);
        m_p->playEnergy.Compute(work, workBytes);
        if (converting)
        {
            uint32_t produced = bytes;
            if (!m_p->playTrans.Convert(work, workBytes, buffer, &produced))
                produced = 0;
            if (produced < bytes)
                std::memset(buffer + produced, 0, bytes - produced);
        }
    }
    if (endReport)
        endReport(endUser, 2, 0);
}

void CAudioManagerBase::PutReference(const uint8_t* data, uint32_t bytes)
{
    if (m_p->refTrans.IsInited())
    {
        m_p->refTrans.Write(data, bytes);
        m_aec->PutFarEnd(reinterpret_cast<const int16_t*>(m_p->refTrans.GetBuffer()),
                         static_cast<int>(m_p->refTrans.GetBufferLength() / 2));
        m_p->refTrans.Clear();
        return;
    }
    m_aec->PutFarEnd(reinterpret_cast<const int16_t*>(data), static_cast<int>(bytes / 2));
}

int CAudioManagerBase::GetCapEnergy()
{
    WBASELIB::WAutoLock lock(&m_lock);
    return m_p->capEnergy.GetLevel();
}

int CAudioManagerBase::GetPlayEnergy()
{
    WBASELIB::WAutoLock lock(&m_lock);
    return m_p->playEnergy.GetLevel();
}

} // namespace waudio
