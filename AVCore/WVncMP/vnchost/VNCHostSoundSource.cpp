/*
 * Carries PCM from whichever thread delivers it to the registered sinks as encoded packets.
 * StartShareAudio settles format, encoder and buffers, registers the source, then starts the
 * thread and, outside share mode 4, the monitor; StopShareAudio takes this down from the
 * producer's end. PutAudio hands frames to EncodeStep through the pool, while the encoder and the
 * accumulation buffers belong to the thread as long as it runs and so have no lock. Volume, frame
 * size and the running flag are atomics, readable without m_startLock.
 */
#include "vnchost/VNCHostSoundSource.h"

#include "framework/IConfigCenter.h"
#include "log/Log.h"
#include "vnchost/ShareGeometry.h"
#include "vnchost/ShareSoundFormat.h"
#include "wmultiavmp/IMultiAVMP.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vnchost
{

namespace
{

constexpr uint32_t kPoolFrames = 3;
constexpr uint32_t kFramesPerPacket = 2;
// The encoder is offered room for four frames.
constexpr uint32_t kEncodedRoomFrames = 4;
// Also bounds how long an idle thread takes to look at its quit flag again.
constexpr uint32_t kFrameWaitMs = 10;

std::unique_ptr<platform::ISoundCapture>
OpenDefaultMonitor(const platform::PcmFormat& format, uint32_t blockBytes,
                   platform::ISoundCapture::BlockCallback onBlock)
{
    std::string problem;
    auto capture =
        platform::StartSinkMonitorCapture(format, blockBytes, std::move(onBlock), &problem);
    if (!capture)
        KES_LOGT("share sound: no capture of the default sink's monitor: %s", problem.c_str());
    return capture;
}

SoundSourceParts WithDefaults(SoundSourceParts parts)
{
    if (!parts.encoder)
        parts.encoder = &CreateProcesserSoundEncoder;
    if (!parts.monitor)
        parts.monitor = &OpenDefaultMonitor;
    // An empty record is no 16-bit PCM, so ShareSoundFormat falls back to 16 kHz mono.
    if (!parts.playbackFormat)
        parts.playbackFormat = [](IAudioDevice*) { return WaveFormatEx{}; };
    return parts;
}

} // namespace

VNCHostSoundSource* VNCHostSoundSource::Create(IConfigCenter* config, SoundSourceParts parts)
{
    auto* source = new VNCHostSoundSource(config, std::move(parts));
    source->NonDelegatingAddRef();
    return source;
}

VNCHostSoundSource::VNCHostSoundSource(IConfigCenter* config, SoundSourceParts parts)
    : CFrameUnknown("VncHostSS", nullptr, nullptr), m_pConfig(config),
      m_parts(WithDefaults(std::move(parts))), m_pool(kPoolFrames, 0)
{
    if (m_pConfig)
        m_pConfig->AddRef();
}

VNCHostSoundSource::~VNCHostSoundSource()
{
    // The monitor and the thread both call into this object, so they must end before its members
    // go; the configuration centre is released only after the encoder made with it.
    StopShareAudio();
    if (m_pConfig)
        m_pConfig->Release();
}

HRESULT VNCHostSoundSource::QueryInterface(REFIID iid, void** out)
{
    return GetOwner()->QueryInterface(iid, out);
}

uint32_t VNCHostSoundSource::AddRef()
{
    return GetOwner()->AddRef();
}

uint32_t VNCHostSoundSource::Release()
{
    return GetOwner()->Release();
}

HRESULT VNCHostSoundSource::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // The cast selects the base whose table the caller expects, as the class has several interface
    // bases.
    if (iid == IID_IAudioEncSource)
        return GetInterface(static_cast<IAudioEncSource*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT VNCHostSoundSource::StartShareAudio(IMultiAVMP* avmp, IAudioDevice* audioDevice,
                                            int32_t shareMode)
{
    // Held for the whole start, so a concurrent stop sees either nothing or a complete run.
    std::lock_guard<std::mutex> guard(m_startLock);
    if (!avmp || m_started.load())
        return E_FAIL;
    m_pAvmp = avmp;
    m_pAudioDevice = audioDevice;
    m_shareMode = shareMode;

    const WaveFormatEx format = ShareSoundFormat(
        shareMode, shareMode == kExternalMediaShareMode ? WaveFormatEx{}
                                                        : m_parts.playbackFormat(audioDevice));
    // 16 kHz mono 16-bit is 32,000 bytes a second, hence 320 bytes for 10 ms.
    const uint32_t frameSize = WaveFormatBytesForMs(format, 10);
    {
        std::lock_guard<std::mutex> formatGuard(m_formatLock);
        m_format = format;
    }
    // Made before the registration, so a failure here leaves nothing to remove from the media
    // processor.
    m_encoder = m_parts.encoder(format, m_pConfig);
    if (!m_encoder)
    {
        m_pAvmp = nullptr;
        m_pAudioDevice = nullptr;
        return E_FAIL;
    }
    // Frames of an earlier run, perhaps of another format, are not this run's sound.
    m_pool.Reset(0, FramePool::RESET_OLDEST);
    m_frameSize.store(frameSize);
    // With 320-byte frames this holds 640 bytes, and the encoder's output gets 1,280.
    m_accumulated.assign(static_cast<size_t>(frameSize) * kFramesPerPacket, 0);
    m_accumulatedBytes = 0;
    m_encoded.assign(static_cast<size_t>(frameSize) * kEncodedRoomFrames, 0);

    if (avmp->AddSource(kShareSoundMediaType, kShareSoundSourceId,
                        static_cast<IAudioEncSource*>(this), kShareSoundSourceKind) != S_OK)
    {
        m_pAvmp = nullptr;
        m_pAudioDevice = nullptr;
        m_encoder.reset();
        return E_FAIL;
    }
    m_started.store(true);
    // The thread uses the encoder and the buffers without a lock, so all of them must be set by
    // now.
    Start();
    // Outside share mode 4 nobody else gives the source PCM: it records what the desktop plays.
    if (shareMode != kExternalMediaShareMode)
        StartMonitor(format);
    return S_OK;
}

// Asks for blocks of exactly one frame, which PutAudio can queue without a remainder. The callback
// holds a bare pointer to this object, so m_monitor has to be reset before the object goes. A null
// monitor does not fail the start; PutAudio still takes PCM from elsewhere.
void VNCHostSoundSource::StartMonitor(const WaveFormatEx& format)
{
    const platform::PcmFormat pcm{format.nSamplesPerSec, static_cast<uint8_t>(format.nChannels)};
    m_monitor = m_parts.monitor(pcm, m_frameSize.load(),
                                [this](const uint8_t* data, uint32_t length)
                                { OnAudioData(data, length, kSoundSinkPcm); });
}

void VNCHostSoundSource::StopShareAudio()
{
    std::lock_guard<std::mutex> guard(m_startLock);
    if (!m_started.load())
        return;
    // No PCM after this: the monitor's destructor waits out a block being delivered.
    m_monitor.reset();
    // The thread has to end before the encoder is reset below, since EncodeStep calls it without a
    // lock.
    WThread::Stop();
    m_pAvmp->RemoveSource(kShareSoundMediaType, kShareSoundSourceId);
    m_pAvmp = nullptr;
    m_pAudioDevice = nullptr;
    m_encoder.reset();
    m_started.store(false);
}

uint32_t VNCHostSoundSource::PutAudio(const void* data, uint32_t length)
{
    const uint32_t frameSize = m_frameSize.load();
    // Before the first start there is no frame size to cut by.
    if (!data || frameSize == 0 || length < frameSize)
        return length;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Only whole frames are queued: 1,000 bytes at a frame size of 320 give three frames, and the
    // last 40 bytes are not kept for the next call.
    for (uint32_t frame = 0; frame < length / frameSize; ++frame)
    {
        WBASELIB::WFlexBuffer* buffer = m_pool.GetFreeBuffer(0);
        // All three queued: the oldest one's sound is given up for the newest.
        if (!buffer)
            buffer = m_pool.GetDataBuffer(0);
        // Only when the encoder holds the last buffer for a moment; this frame is lost.
        if (!buffer)
            continue;
        if (!buffer->SetData(bytes + static_cast<size_t>(frame) * frameSize, frameSize))
        {
            // Without this the pool would be one buffer short for good.
            m_pool.PushFreeBuffer(buffer);
            continue;
        }
        m_pool.PushDataBuffer(buffer);
    }
    return length;
}

uint32_t VNCHostSoundSource::ThreadProc()
{
    while (!IsQuitting())
        EncodeStep();
    return 0;
}

void VNCHostSoundSource::EncodeStep()
{
    WBASELIB::WFlexBuffer* frame = m_pool.GetDataBuffer(kFrameWaitMs);
    if (!frame)
        return;
    const uint32_t frameSize = m_frameSize.load();
    const uint32_t length = static_cast<uint32_t>(frame->GetDataLen());
    // Drops a frame cut to another size than the current one; the second test keeps the copy
    // inside the accumulation buffer.
    if (length == frameSize && m_accumulatedBytes + length <= m_accumulated.size())
    {
        std::memcpy(m_accumulated.data() + m_accumulatedBytes, frame->GetBuffer(), length);
        m_accumulatedBytes += length;
    }
    // Given back before the encoding, so that the producer has the buffer again while the encoder
    // works.
    m_pool.PushFreeBuffer(frame);
    // With 320-byte frames the first one stops here at 320 of 640 bytes, and the second goes on to
    // the encoder.
    if (m_accumulatedBytes < frameSize * kFramesPerPacket)
        return;
    // Scaled only now, in place, so a new volume also applies to sound that was already queued.
    ScaleVolume(m_accumulated.data(), m_accumulatedBytes);
    const uint32_t encoded =
        m_encoder->Encode(m_accumulated.data(), m_accumulatedBytes, m_encoded.data(),
                          static_cast<uint32_t>(m_encoded.size()));
    // A failed encode loses these 20 ms and nothing more.
    if (encoded > 0)
        m_sinks.Deliver(m_encoded.data(), encoded);
    m_accumulatedBytes = 0;
}

void VNCHostSoundSource::ScaleVolume(uint8_t* pcm, uint32_t length) const
{
    // Read once, so one packet has one volume throughout.
    const int32_t percent = m_volumePercent.load();
    if (percent == 100)
        return;
    // The bound leaves out an odd last byte, and the copies through memcpy put no alignment demand
    // on the buffer.
    for (uint32_t at = 0; at + 1 < length; at += 2)
    {
        int16_t sample;
        std::memcpy(&sample, pcm + at, sizeof(sample));
        // The product is formed in int and the percentage stays within 0 to 100, so the result
        // fits 16 bits: -32,768 at 50 gives -16,384.
        sample = static_cast<int16_t>(sample * percent / 100);
        std::memcpy(pcm + at, &sample, sizeof(sample));
    }
}

void VNCHostSoundSource::SetVolumePercent(int32_t volume)
{
    m_volumePercent.store(VolumeToPercent(volume));
}

int32_t VNCHostSoundSource::GetVolumeLevel() const
{
    // Only the percentage is kept, so the answer comes in steps of 100: -4,950 set reads back as
    // -5,000.
    return PercentToVolume(m_volumePercent.load());
}

WaveFormatEx VNCHostSoundSource::Format() const
{
    // A lock of its own, so that a reader need not wait for a whole start or stop.
    std::lock_guard<std::mutex> guard(m_formatLock);
    return m_format;
}

HRESULT VNCHostSoundSource::AddDataSink(IAudioDataSink* sink, uint64_t userValue)
{
    // A null sink would be called with the first packet.
    if (!sink)
        return E_POINTER;
    m_sinks.Add(sink, userValue);
    return S_OK;
}

HRESULT VNCHostSoundSource::RemoveDataSink(IAudioDataSink* sink)
{
    m_sinks.Remove(sink);
    return S_OK;
}

// Accepts every parameter and stores none.
HRESULT VNCHostSoundSource::SetParam(uint32_t, const void*, uint32_t)
{
    return S_OK;
}

HRESULT VNCHostSoundSource::GetParam(uint32_t, void*, uint32_t)
{
    return S_OK;
}

HRESULT VNCHostSoundSource::Enable(bool enable)
{
    m_enabled.store(enable);
    return S_OK;
}

// The user value selects the treatment: PCM goes to PutAudio, a probe is answered with its full
// length but queues nothing, and other values are answered with 0.
int32_t VNCHostSoundSource::OnAudioData(const void* data, uint32_t length, uint64_t userValue)
{
    if (userValue == kSoundSinkPcm)
        return static_cast<int32_t>(PutAudio(data, length));
    if (userValue == kSoundSinkProbe)
        return static_cast<int32_t>(length);
    return 0;
}

} // namespace vnchost
