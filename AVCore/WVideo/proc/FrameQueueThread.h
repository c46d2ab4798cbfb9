// A worker thread fed through a buffer pool: the producer queues a copy of each frame without
// ever blocking, the thread hands the frames to Handle in order and gives the buffers back.
// Waits last at most one queue slice, so a stop is seen promptly. A derived class stops the
// thread in its own destructor, before its Handle goes away.
#pragma once

#include "wbase/WFlexBuffer.h"
#include "wbase/WPoolTemplate.h"
#include "wbase/WThread.h"

#include <atomic>
#include <cstdint>

namespace WVideo {

class CFrameQueueThread : public WBASELIB::WThread
{
public:
    static constexpr uint32_t kQueueWaitMs = 15;

    // Queued frames the thread has finished with, used or dropped (for monitoring).
    uint64_t FramesHandled() const { return m_nHandled.load(); }

protected:
    enum class QueueResult
    {
        Queued,
        NoFreeBuffer,
        NoRoom,
    };

    CFrameQueueThread(uint32_t buffers, uint32_t bufferSize) : m_pool(buffers, bufferSize) {}

    // Drops frames left from before a stop and starts the thread.
    bool StartQueue();
    // Ends every wait and joins the thread.
    void StopQueue();
    // Copies the frame into a free buffer with 1,024 bytes to spare and queues it.
    QueueResult Queue(const uint8_t* data, uint32_t length);

    virtual void Handle(uint8_t* data, uint32_t length) = 0;
    virtual void OnThreadEnter() {}
    virtual void OnThreadLeave() {}

private:
    using Pool = WBASELIB::WPoolTemplate<WBASELIB::WFlexBuffer>;

    uint32_t ThreadProc() override;

    Pool m_pool;
    std::atomic<bool> m_bStop{false};
    std::atomic<uint64_t> m_nHandled{0};
};

} // namespace WVideo
