/*
 * Moves frames from a producer to a worker thread through two sides of one buffer pool. Queue
 * fills a free buffer and pushes it as data; ThreadProc takes it, runs Handle and pushes it back
 * as free. StartQueue reopens the pool that StopQueue closed.
 */
#include "WVideo/proc/FrameQueueThread.h"

#include <cstring>

namespace WVideo {

bool CFrameQueueThread::StartQueue()
{
    m_bStop.store(false);
    m_pool.SetClosing(false);
    m_pool.Reset(0, Pool::RESET_OLDEST);
    return WThread::Start();
}

void CFrameQueueThread::StopQueue()
{
    // The flag is set before the pool closes, so a wait that ends because of the closing finds the
    // loop condition already false.
    m_bStop.store(true);
    m_pool.SetClosing(true);
    WThread::Stop();
}

CFrameQueueThread::QueueResult CFrameQueueThread::Queue(const uint8_t* data, uint32_t length)
{
    WBASELIB::WFlexBuffer* buffer = m_pool.GetFreeBuffer(0);
    if (!buffer)
        return QueueResult::NoFreeBuffer;
    if (!buffer->ReserveBuffer(length + 1024)) {
        // The buffer must go back on this path too, or the pool would have one fewer for good.
        m_pool.PushFreeBuffer(buffer);
        return QueueResult::NoRoom;
    }
    std::memcpy(buffer->GetBuffer(), data, length);
    buffer->SetDataLen(static_cast<int32_t>(length));
    m_pool.PushDataBuffer(buffer);
    return QueueResult::Queued;
}

uint32_t CFrameQueueThread::ThreadProc()
{
    OnThreadEnter();
    while (!m_bStop.load() && !IsQuitting()) {
        WBASELIB::WFlexBuffer* buffer = m_pool.GetDataBuffer(kQueueWaitMs);
        // No buffer means the wait ran out or the pool is closing; looping rechecks the stop
        // flags.
        if (!buffer)
            continue;
        Handle(buffer->GetBuffer(), static_cast<uint32_t>(buffer->GetDataLen()));
        m_pool.PushFreeBuffer(buffer);
        m_nHandled.fetch_add(1);
    }
    OnThreadLeave();
    return 0;
}

} // namespace WVideo
