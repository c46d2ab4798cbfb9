#include "waudiofilter/mixing/AudioSource.h"

#include "waudiofilter/mixing/AudioMix.h"

#include "avcommon/AVTransHeader.h"

#include "log/Log.h"
#include "wbase/WClock.h"

#include <algorithm>
#include <cstring>

namespace audio_filter {

AudioSource::AudioSource(uint32_t sourceId) : m_pcm(kPcmCapacity), m_nSourceId(sourceId) {}

AudioSource::~AudioSource()
{
    // The derived parts are gone by now: they uninitialise in their own destructors.
    AudioSource::Uninit();
}

bool AudioSource::Init(AudioBufferAllocator* allocator, const WaveFormatEx& output)
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_pAllocator = allocator;
    m_outFormat = output;
    return true;
}

void AudioSource::SetInputFormat(const WaveFormatEx&) {}

void AudioSource::SetSyncTime(IPlaySyncTime* clock)
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_pClock = clock;
}

int32_t AudioSource::GetVolume()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_nVolume;
}

void AudioSource::SetVolume(int32_t volume)
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_nVolume = volume;
}

void AudioSource::EnableCalEnergy(bool on)
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (on && !m_pMeter)
    {
        m_pMeter = std::make_unique<CEnergyFilter>();
        m_pMeter->Start();
    }
    else if (!on)
    {
        m_pMeter.reset();
    }
}

int32_t AudioSource::GetEnergy()
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_pMeter)
        EnableCalEnergy(true);
    return m_pMeter->GetLevel();
}

bool AudioSource::IsPlaying()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_bPlaying;
}

uint32_t AudioSource::GetBufferedMs()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_nBufferedMs;
}

namespace {
// Whether stamp a lies behind stamp b within the reorder window (27-bit stamps wrap).
bool Behind(uint32_t a, uint32_t b)
{
    const uint32_t distance = (b - a) & avcommon::kTimestampMask;
    return distance != 0 && distance <= AudioSource::kReorderWindowMs;
}
} // namespace

size_t AudioSource::PlaceOf(std::optional<uint32_t> stamp)
{
    size_t place = m_queue.size();
    if (!stamp)
        return place;
    while (place > 0)
    {
        const std::optional<uint32_t> before = ElementStamp(m_queue[place - 1]);
        if (!before || !Behind(*stamp, *before))
            break;
        --place;
    }
    return place;
}

bool AudioSource::Enqueue(const void* data, uint32_t length, uint32_t durationMs, bool logStart)
{
    Element* element = m_pAllocator ? m_pAllocator->Alloc() : nullptr;
    if (!element)
        return false;
    if (!element->data.SetData(data, length))
    {
        m_pAllocator->Free(element);
        return false;
    }
    const std::optional<uint32_t> stamp = ElementStamp(element);
    WBASELIB::WAutoLock guard(&m_lock);
    const size_t place = PlaceOf(stamp);
    const bool inOrder = place == m_queue.size();
    // Too late: a later packet was taken in its stead, or the source ran dry without it and
    // will start again from the later ones (played now, it would delay all of them).
    if (stamp && ((m_takenStamp && Behind(*stamp, *m_takenStamp)) || (!inOrder && m_bUnderrun)))
    {
        FreeElement(element);
        return false;
    }
    m_queue.insert(m_queue.begin() + static_cast<std::ptrdiff_t>(place), element);
    m_nBufferedMs += durationMs;
    if (!m_bPlaying && m_nBufferedMs >= m_jitter.GetStartDelay())
    {
        if (logStart)
            KES_LOGT("EncodedAudioSource change to play,  bufferdelay:%d,  startDelay:%d.\n",
                     static_cast<int>(m_nBufferedMs), static_cast<int>(m_jitter.GetStartDelay()));
        m_bPlaying = true;
        m_jitter.Start();
    }
    // Starting again after running dry, and until the first full read: what piled up beyond
    // the start delay came in the burst that followed a stall upstream, and kept, it would
    // delay all that follows for good.
    if (stamp && m_bPlaying && m_bUnderrun && m_nBufferedMs > m_jitter.GetStartDelay())
        Shed(2);
    // A packet put back in its place says nothing of how the stream arrives.
    if (inOrder)
        m_jitter.Update(stamp, durationMs);
    return true;
}

AudioSource::Element* AudioSource::TakeOldest()
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_queue.empty())
        return nullptr;
    Element* element = m_queue.front();
    m_queue.pop_front();
    if (const std::optional<uint32_t> stamp = ElementStamp(element))
        m_takenStamp = stamp;
    const uint32_t duration = ElementDurationMs(element);
    m_nBufferedMs = m_nBufferedMs > duration ? m_nBufferedMs - duration : 0;
    return element;
}

void AudioSource::FreeElement(Element* element)
{
    if (element && m_pAllocator)
        m_pAllocator->Free(element);
}

void AudioSource::Shed(int mode)
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (mode == 0)
    {
        FreeElement(TakeOldest());
    }
    else
    {
        while (!m_queue.empty() && (mode == 1 || m_nBufferedMs > m_jitter.GetStartDelay()))
            FreeElement(TakeOldest());
    }
    if (m_queue.empty())
        m_nBufferedMs = 0;
}

void AudioSource::StartInterruption()
{
    if (m_bInterrupted)
        return;
    m_bInterrupted = true;
    m_nInterruptionStart = WBASELIB::GetTickCount();
}

void AudioSource::EndInterruption()
{
    if (!m_bInterrupted)
        return;
    m_bInterrupted = false;
    m_stuck.Add(m_nSourceId, WBASELIB::GetTickCount() - m_nInterruptionStart);
}

void AudioSource::ApplyVolume(uint8_t* buffer, uint32_t length)
{
    const double scale = static_cast<double>(m_nVolume) / kUnityVolume;
    for (uint32_t off = 0; off + 1 < length; off += 2)
    {
        int16_t s;
        std::memcpy(&s, buffer + off, 2);
        s = SaturateSample(static_cast<int64_t>(s * scale));
        std::memcpy(buffer + off, &s, 2);
    }
}

uint32_t AudioSource::Read(void* buffer, uint32_t length)
{
    auto* out = static_cast<uint8_t*>(buffer);
    if (!out)
        return 0;
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_bPlaying)
    {
        std::memset(out, 0, length);
        return length;
    }
    uint32_t delivered = 0;
    while (delivered < length)
    {
        if (m_nPcmLength > 0)
        {
            const uint32_t take = std::min(length - delivered, m_nPcmLength);
            std::memcpy(out + delivered, m_pcm.data(), take);
            std::memmove(m_pcm.data(), m_pcm.data() + take, m_nPcmLength - take);
            m_nPcmLength -= take;
            delivered += take;
            continue;
        }
        uint32_t produced = 0;
        const size_t queued = m_queue.size();
        // A packet that yields nothing is discarded; the read goes on with the next one, as
        // long as each attempt takes one off the queue.
        if (ProduceNext(m_pcm.data(), kPcmCapacity, &produced))
            m_nPcmLength = std::min(produced, kPcmCapacity);
        else if (m_queue.empty() || m_queue.size() >= queued)
            break;
    }
    if (delivered == length)
    {
        m_nShortReads = 0;
        if (m_bUnderrun)
        {
            m_bUnderrun = false;
            if (InterruptionMayEnd())
                EndInterruption();
        }
    }
    else
    {
        // Back to buffering up to the start delay.
        m_bPlaying = false;
        std::memset(out + delivered, 0, length - delivered);
        if (++m_nShortReads != 0 && !m_bUnderrun)
        {
            m_bUnderrun = true;
            StartInterruption();
        }
        KES_LOGT("Play Stop\n");
    }
    if (delivered > 0 && m_nVolume != kUnityVolume)
        ApplyVolume(out, length);
    if (m_pMeter && MetersReads())
        m_pMeter->Process(out, length);
    return length;
}

void AudioSource::Uninit()
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_pMeter.reset();
    // No virtual call: the base destructor runs this too.
    for (Element* element : m_queue)
        FreeElement(element);
    m_queue.clear();
    m_takenStamp.reset();
    m_nBufferedMs = 0;
    m_nPcmLength = 0;
    m_jitter.Reset();
    m_bPlaying = false;
}

} // namespace audio_filter
