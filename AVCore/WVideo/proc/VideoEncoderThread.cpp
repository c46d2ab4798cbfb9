/*
 * Encodes queued pictures on a worker thread and passes the results to a callback. PushFrame
 * filters and queues on the caller's thread; Handle encodes under m_lock, counts the frame and
 * calls back without the lock. SetParam takes the same lock, so it cannot change the encoder in
 * the middle of a picture. Start creates the processor and output buffer before the thread runs,
 * and Stop joins the thread before releasing them.
 */
#include "WVideo/proc/VideoEncoderThread.h"

#include "WVideo/WVideoLog.h"

#include <new>

namespace WVideo {

CVideoEncoderThread::CVideoEncoderThread(int32_t streamId, void* user, VideoEncodedCallback callback,
                                         TickSource tick)
    : CFrameQueueThread(kQueueBuffers, kQueueBufferSize), m_nStreamId(streamId), m_pUser(user), m_callback(callback), m_tick(tick), m_rate(tick)
{
}

CVideoEncoderThread::~CVideoEncoderThread()
{
    Stop();
}

bool CVideoEncoderThread::Start(bool, long)
{
    try {
        m_output.assign(kOutputSize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (!m_pProcessor) {
            // A new processor has no encoder open, so SetParam must follow before anything is
            // delivered. Stop destroys the processor, which makes this necessary after each
            // restart as well.
            m_pProcessor = WVideo_EncProcessor_Create(m_tick);
            if (!m_pProcessor)
                return false;
        }
        // Lets PushFrame test for a processor without taking m_lock, which Handle holds for a
        // whole encode.
        m_bHaveProcessor.store(true);
    }
    return StartQueue();
}

void CVideoEncoderThread::Stop()
{
    // The join comes first and without m_lock: Handle takes that lock, so joining while holding it
    // could deadlock. Handle also uses m_output outside the lock, so the buffer must outlive the
    // thread.
    StopQueue();
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_bHaveProcessor.store(false);
        WVideo_EncProcessor_Destroy(m_pProcessor);
        m_pProcessor = nullptr;
    }
    // Swapping with an empty vector releases the memory; clear() would keep the capacity.
    std::vector<uint8_t>().swap(m_output);
}

bool CVideoEncoderThread::SetParam(const BitmapInfoHeader& format, const Video_Encoder_Param& param)
{
    bool opened = false;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_pProcessor)
            opened = WVideo_EncProcessor_SetParam(m_pProcessor, &format, &param);
        // The sizes and parameters are stored even when no encoder opened, so false does not mean
        // the old settings remain.
        m_nExpectedSize = format.biSizeImage;
        m_nWidth = static_cast<uint32_t>(format.biWidth);
        m_nHeight = static_cast<uint32_t>(format.biHeight);
        m_param = param;
    }
    m_rate.SetFrameRate(param.nFrameRate);
    WVIDEO_LOG("INF:CVideoEncoderThread::SetParam stmid[%d] w[%d] h[%d] fr[%d] br[%d bps] ikey[%d].\n",
               m_nStreamId, format.biWidth, format.biHeight, param.nFrameRate, param.nBitRate,
               param.nKeyFrameInterval);
    return opened;
}

void CVideoEncoderThread::PushFrame(const uint8_t* data, uint32_t length)
{
    // Accept comes last because it counts the frame it lets through. Tested earlier, it would
    // spend pacing slots on frames that are refused anyway. A frame later dropped by a full queue
    // has still used its slot.
    if (!data || !m_bHaveProcessor.load() || !m_bEncode.load() || !m_rate.Accept())
        return;
    Queue(data, length); // a full queue drops the frame
}

void CVideoEncoderThread::Handle(uint8_t* data, uint32_t length)
{
    // Checked again because encoding may have been switched off while the frame waited in the
    // queue.
    if (!m_bEncode.load() || !m_callback)
        return;
    VideoEncodeFrame frame{data, length, m_output.data(),
                           static_cast<uint32_t>(m_output.size()), 0};
    Video_Encoder_Param param;
    uint32_t width = 0;
    uint32_t height = 0;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // A frame queued before a size change is not the encoder's size any more.
        if (!m_pProcessor || length != m_nExpectedSize)
            return;
        if (!WVideo_EncProcessor_Process(m_pProcessor, &frame))
            return;
        // Copied under the lock so that the statistics match the settings this frame was encoded
        // with, even if SetParam runs right after.
        param = m_param;
        width = m_nWidth;
        height = m_nHeight;
    }
    // The encoder skipped the picture: it is neither counted nor delivered.
    if (frame.nOutLen == 0)
        return;
    // The period is counted before the frame leaves, so that what the receiver of the frame
    // does next cannot move its time.
    CountFrame(frame.nOutLen, param, width, height);
    m_callback(m_pUser, frame.pOut, frame.nOutLen, frame.bKeyFrame != 0);
}

void CVideoEncoderThread::CountFrame(uint32_t bytes, const Video_Encoder_Param& param, uint32_t width,
                                     uint32_t height)
{
    const uint32_t now = m_tick();
    uint32_t elapsed = 0;
    if (!m_stats.Add(now, bytes, &elapsed))
        return;
    if (WVideoLogEnabled()) {
        Kestrune::LogJson record;
        record.StartObject();
        record.AddString("title", "videncthr");
        record.AddInt("stmid", m_nStreamId);
        record.AddInt("encid", param.nEncoderID);
        record.AddInt("encmode", param.nEncoderMode);
        record.AddInt("uencbr", param.nBitRate / 1000);
        // Bytes * 8 / milliseconds gives kbit/s, the unit of uencbr above: 625,000 bytes in 5,000
        // ms make 1,000. elapsed is at least kPeriodMs here, so the division is never by zero.
        record.AddUInt("aencbr", static_cast<uint32_t>(m_stats.Bytes() * 8 / elapsed));
        record.AddInt("uencfr", param.nFrameRate);
        record.AddUInt("aencfr", static_cast<uint32_t>(static_cast<uint64_t>(m_stats.Frames()) * 1000 / elapsed));
        record.AddUInt("encwidth", width);
        record.AddUInt("encheight", height);
        record.EndObject();
        EmitVideoRecord(record);
    }
    // Restarted even with logging off, so the next record does not cover a longer stretch than one
    // period.
    m_stats.Restart(now);
}

} // namespace WVideo
