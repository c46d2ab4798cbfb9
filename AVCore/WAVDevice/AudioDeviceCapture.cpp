// The audio device's capture path and its worker thread. The engine's callbacks only copy a
// chunk into a pool buffer; the worker delivers to the sinks, cuts 20 ms frames and encodes, so
// the engine's thread never waits for a sink or the encoder.
#include "WAVDevice/AudioDevice.h"

#include "log/Log.h"
#include "log/LogJson.h"
#include "wbase/WClock.h"

#include <algorithm>
#include <cstring>

namespace av_device {

namespace {

constexpr uint32_t kBitrateIntervalMs = 15000;

// Shared by every device of the process, as the rates they report are the process's.
std::atomic<uint32_t> g_capturedBytes{0};
std::atomic<uint32_t> g_processedBytes{0};

} // namespace

HRESULT CAudioDevice::AddCapDataSink(IAudioDataSink* sink, uint64_t userValue)
{
    KES_LOGT("Call Interface CAudioDevice::AddCapDataSink stmid[%d] pSink[%p]\n", m_nStreamId,
             static_cast<void*>(sink));
    if (!sink)
        return E_POINTER;
    m_encodedSinks.Add(sink, userValue);
    return S_OK;
}

HRESULT CAudioDevice::RemoveCapDataSink(IAudioDataSink* sink)
{
    KES_LOGT("Call Interface CAudioDevice::RemoveCapDataSink stmid[%d] pSink[%p]\n", m_nStreamId,
             static_cast<void*>(sink));
    m_encodedSinks.Remove(sink);
    return S_OK;
}

HRESULT CAudioDevice::AddCapRawDataSink(IAudioDataSink* sink, uint64_t userValue)
{
    if (!sink)
        return E_POINTER;
    m_rawSinks.Add(sink, userValue);
    return S_OK;
}

HRESULT CAudioDevice::RemoveCapRawDataSink(IAudioDataSink* sink)
{
    m_rawSinks.Remove(sink);
    return S_OK;
}

HRESULT CAudioDevice::AddCapProcessedDataSink(IAudioDataSink* sink, uint64_t userValue)
{
    if (!sink)
        return E_POINTER;
    m_processedSinks.Add(sink, userValue);
    return S_OK;
}

HRESULT CAudioDevice::RemoveCapProcessedDataSink(IAudioDataSink* sink)
{
    m_processedSinks.Remove(sink);
    return S_OK;
}

HRESULT CAudioDevice::Enable(bool enable)
{
    m_bSinksEnabled.store(enable);
    return S_OK;
}

bool CAudioDevice::QueueChunk(const void* data, uint32_t bytes, AudioChunkType type)
{
    // Never waits: a chunk that finds no free buffer is dropped.
    CAudioBuffer* buffer = m_pool.GetFreeBuffer(0);
    if (!buffer)
        return false;
    if (!buffer->SetData(data, bytes))
    {
        m_pool.PushFreeBuffer(buffer);
        return false;
    }
    buffer->m_nType = type;
    m_pool.PushDataBuffer(buffer);
    return true;
}

void CAudioDevice::WriteRateRecord(bool capture, uint32_t bytes, uint32_t elapsedMs)
{
    if (!Kestrune::IsLogEnabled(g_pLogMgr.load(std::memory_order_acquire), g_hLogger.load(std::memory_order_acquire),
                                Kestrune::LOGLEVEL_TRACE))
        return;
    char name[kNameBytes];
    {
        std::lock_guard lock(m_nameMutex);
        std::memcpy(name, capture ? m_capName.data() : m_playName.data(), kNameBytes);
    }
    name[kNameBytes - 1] = 0;
    Kestrune::LogJson record;
    record.StartObject();
    record.AddString("title", capture ? "audiocap" : "audioplay");
    record.AddUInt("stmid", m_nStreamId);
    record.AddInt("devid", capture ? m_nCapIndex.load() : m_nPlayIndex.load());
    record.AddString("devname", name);
    record.AddUInt("samrt", elapsedMs ? bytes * 2000u / elapsedMs : 0u);
    record.EndObject();
    KES_LOGT("%s", record.GetText());
}

uint32_t CAudioDevice::HandleCaptureCallback(const void* data, uint32_t bytes)
{
    const uint32_t count = g_capturedBytes.fetch_add(bytes) + bytes;
    const uint32_t now = WBASELIB::GetTickCount();
    const uint32_t elapsed = now - m_nLastCapStatsTick.load();
    if (elapsed >= kStatsIntervalMs)
    {
        WriteRateRecord(true, count, elapsed);
        m_nLastCapStatsTick.store(now);
        g_capturedBytes.store(0);
    }
    if (m_bCapMute.load() || m_rawSinks.Count() == 0)
        return 0;
    QueueChunk(data, bytes, kChunkCaptured);
    return bytes;
}

uint32_t CAudioDevice::HandleCaptureProcessedCallback(const void* data, uint32_t bytes)
{
    const uint32_t count = g_processedBytes.fetch_add(bytes) + bytes;
    const uint32_t now = WBASELIB::GetTickCount();
    const uint32_t elapsed = now - m_nLastBitrateTick.load();
    if (elapsed >= kBitrateIntervalMs)
    {
        KES_LOGT("INF:CAudioDevice::HandleCaptureProcessedCallback stmid[%d] br[%d kbps].\n", m_nStreamId,
                 static_cast<int>(count * 8 / elapsed));
        m_nLastBitrateTick.store(now);
        g_processedBytes.store(0);
    }
    if (m_bCapMute.load())
        return 0;
    if (m_encodedSinks.Count() == 0 && !m_bPlayLocal.load())
    {
        // Only the worker touches the accumulator: it drops the partial frame before it
        // appends the next chunk.
        m_bDiscardPartial.store(true);
        return 0;
    }
    QueueChunk(data, bytes, kChunkProcessed);
    return bytes;
}

uint32_t CAudioDevice::ThreadProc()
{
    for (;;)
    {
        // No time-out: a queued chunk wakes the worker, and so does the pool's closing, which
        // every way of stopping it sets first (Shut, PostQuitMessage).
        CAudioBuffer* chunk = m_pool.GetDataBuffer(WBASELIB::WPOOL_INFINITE);
        m_nWorkerTurns.fetch_add(1, std::memory_order_relaxed);
        if (m_pool.IsClosing() || IsQuitting())
        {
            m_pool.PushFreeBuffer(chunk);
            return 0;
        }
        if (!chunk)
            continue;
        const auto* data = chunk->GetBuffer();
        const auto length = static_cast<uint32_t>(chunk->GetDataLen());
        switch (chunk->m_nType)
        {
        case kChunkCaptured:
            m_rawSinks.Deliver(data, length);
            break;
        case kChunkProcessed:
            ProcessCaptured(data, length);
            break;
        case kChunkPlayed:
            m_playSinks.Deliver(data, length);
            break;
        default:
            break;
        }
        m_pool.PushFreeBuffer(chunk);
    }
}

void CAudioDevice::ProcessCaptured(const uint8_t* pcm, uint32_t bytes)
{
    if (m_bSinksEnabled.load())
        m_processedSinks.Deliver(pcm, bytes);
    if (m_bDiscardPartial.exchange(false))
        m_nAccumulated = 0;
    const auto capacity = static_cast<uint32_t>(m_accumulator.size());
    // A chunk larger than the free room is taken in pieces, encoding as frames fill, so that
    // no audio is lost; after the frames are cut the room is always more than one frame.
    while (bytes > 0)
    {
        const uint32_t piece = std::min(bytes, capacity - m_nAccumulated);
        std::memcpy(m_accumulator.data() + m_nAccumulated, pcm, piece);
        m_nAccumulated += piece;
        pcm += piece;
        bytes -= piece;
        uint32_t offset = 0;
        while (m_nAccumulated - offset >= m_nFrameBytes)
        {
            EncodeFrame(m_accumulator.data() + offset);
            offset += m_nFrameBytes;
        }
        m_nAccumulated -= offset;
        if (offset > 0 && m_nAccumulated > 0)
            std::memmove(m_accumulator.data(), m_accumulator.data() + offset, m_nAccumulated);
    }
}

void CAudioDevice::EncodeFrame(const uint8_t* frame)
{
    audio_filter::AudioCodecFrame request{};
    request.input = frame;
    request.inputLength = m_nFrameBytes;
    request.output = m_encoded.data();
    request.outputCapacity = kEncodedBytes;
    if (!WAudio_Processer_Encode(m_pProcesser, &request) || request.outputLength <= 0)
        return;
    const auto length = static_cast<uint32_t>(request.outputLength);
    if (m_bPlayLocal.load())
        WAudio_SourceGroup_WriteSource(m_pGroup, m_nLocalSourceId.load(), m_encoded.data(), length);
    if (m_bSinksEnabled.load())
        m_encodedSinks.Deliver(m_encoded.data(), length);
}

} // namespace av_device
