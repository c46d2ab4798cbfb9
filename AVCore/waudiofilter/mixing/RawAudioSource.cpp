/*
 * Queues PCM chunks and hands them out one per read, converted when the input and output formats
 * differ in rate or channels. The input format must be set before Init, which decides on the
 * converter, and before the first Write, which derives from it the play time used for every later
 * chunk. ProduceNext takes a chunk under the lock but converts or copies it after letting the lock
 * go.
 */
#include "waudiofilter/mixing/RawAudioSource.h"

#include "log/Log.h"
#include "wbase/WClock.h"

#include <cstring>

namespace audio_filter {

RawAudioSource::RawAudioSource(uint32_t sourceId) : AudioSource(sourceId) {}

RawAudioSource::~RawAudioSource()
{
    Uninit();
}

void RawAudioSource::SetInputFormat(const WaveFormatEx& format)
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_inFormat = format;
}

bool RawAudioSource::Init(AudioBufferAllocator* allocator, const WaveFormatEx& output)
{
    AudioSource::Init(allocator, output);
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_inFormat.nSamplesPerSec != output.nSamplesPerSec || m_inFormat.nChannels != output.nChannels)
        m_trans.Init(m_inFormat, output);
    return true;
}

void RawAudioSource::AdjustBuffer(int mode)
{
    KES_LOGT("RawAudioSource AdjustBuffer currentDelay:%d, adjusttype:%d \n", static_cast<int>(GetBufferedMs()), mode);
    Shed(mode);
}

bool RawAudioSource::Write(const void* data, uint32_t length)
{
    if (!data || !m_pAllocator)
        return false;
    const uint32_t buffered = GetBufferedMs();
    if (buffered >= kMaxDelayMs)
    {
        KES_LOGT("RawAudioSource Buffer Overflow,BufferDelay = %d,MaxDelay = %d.\n", static_cast<int>(buffered),
                 static_cast<int>(kMaxDelayMs));
        AdjustBuffer(2);
    }
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_nChunkMs == 0)
        {
            const uint32_t bits = m_inFormat.wBitsPerSample;
            const uint32_t rate = m_inFormat.nSamplesPerSec;
            const uint32_t channels = m_inFormat.nChannels;
            if (bits == 0 || rate == 0 || channels == 0)
                return false;
            // Samples over all channels, then milliseconds: 3840 bytes of 16-bit stereo at 48000
            // Hz are 1920 samples, 40 after the rate and 20 after the channels. Later chunks reuse
            // the result, so they should have the same length.
            m_nChunkMs = static_cast<uint32_t>((uint64_t{length} * 8 / bits) * 1000 / rate / channels);
        }
    }
    return Enqueue(data, length, m_nChunkMs, false);
}

bool RawAudioSource::ProduceNext(uint8_t* out, uint32_t capacity, uint32_t* length)
{
    *length = 0;
    if (!m_pAllocator)
        return false;
    Element* element = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        element = TakeOldest();
        if (!element)
            return false;
        // Raw chunks carry no timestamp, so the local tick count drives the play clock.
        if (m_pClock)
            m_pClock->SetPlayTime(WBASELIB::GetTickCount());
        if (m_jitter.NeedReduce(GetBufferedMs()))
            AdjustBuffer(0);
    }
    const uint8_t* chunk = element->data.GetBuffer();
    const uint32_t chunkBytes = static_cast<uint32_t>(element->data.GetDataLen());
    if (m_trans.IsInited())
    {
        // Passes the room in out on entry and holds the bytes written on return.
        uint32_t produced = capacity;
        if (m_trans.Convert(chunk, chunkBytes, out, &produced))
            *length = produced;
        else
            KES_LOGT("Buffer Trans Failed.\n");
    }
    else if (chunkBytes > capacity)
    {
        KES_LOGT("Buffer size is too small.\n");
    }
    else
    {
        std::memcpy(out, chunk, chunkBytes);
        *length = chunkBytes;
    }
    // The chunk is consumed on each path, so one that fails to convert or does not fit is lost,
    // not retried, and the read answers false.
    FreeElement(element);
    return *length > 0;
}

} // namespace audio_filter
