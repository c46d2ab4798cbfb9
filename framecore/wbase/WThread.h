// Thread base class with its own bounded message queue (10000 messages) and a quit flag.
#pragma once

#include "WElementAllocator.h"
#include "WMsgQueue.h"
#include "WNotify.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace WBASELIB {

class WThread
{
public:
    static constexpr uint32_t kQueueCapacity = 10000;
    static constexpr uint32_t kInfinite = 0xFFFFFFFF;

    // GetMessage results.
    enum : int
    {
        MSG_QUIT = 0,
        MSG_OK = 1,
        MSG_TIMEOUT = 2,
    };

    WThread();
    virtual ~WThread();
    WThread(const WThread&) = delete;
    WThread& operator=(const WThread&) = delete;

    // Both arguments are ignored; true while a thread exists (starting a running one is a no-op).
    virtual bool Start(bool = true, long = 0);
    virtual void SetAutoDelete(bool autoDelete);
    virtual int Reserved4() { return 0; }
    virtual int Reserved5() { return 0; }
    virtual bool Reserved6(int) { return false; }
    virtual bool GetExitCode(uint32_t* code);
    // Asks the body to quit, joins it and discards queued messages. Safe from any thread: a
    // second caller waits for the first one's join instead of joining the same handle again.
    virtual void Stop();
    virtual void PostQuitMessage();
    virtual uint32_t ThreadProc() { return 0; }
    virtual pthread_t GetThreadHandle() const;
    virtual bool IsRunning() const;

    bool PostMessage(uint32_t id, void* p, uint64_t v);
    // MSG_OK with a message, MSG_QUIT when the quit flag is set, MSG_TIMEOUT otherwise.
    // kInfinite waits for ever, 0 polls once. Waits in slices of at most 50 ms.
    int GetMessage(uint32_t timeout_ms, WBASE_MSG* out);
    bool PeekMessage(WBASE_MSG* out);
    // 0 when the quit flag is set, 2 when the time passed. Sleeps in steps of at most 10 ms.
    int Sleep(uint32_t ms);
    void GetTimerNotify(WBASE_NOTIFY* out, uint32_t id);
    static bool NotifyPostProc(uint32_t id, void* p1, uint64_t p2, uint32_t reserved, void* user);

    bool IsQuitting() const { return m_bQuit.load(std::memory_order_acquire); }

protected:
    // Lets several threads share one element pool (the thread's own is then unused).
    void SetAllocator(WElementAllocator<WBASE_MSG>* pool) { m_queue.SetAllocator(pool); }
    WMsgQueue<WBASE_MSG>& Queue() { return m_queue; }

private:
    static void* Entry(void* self);
    void DiscardQueued();

    bool m_bAutoDelete = false;
    uint32_t m_nExitCode = 0;
    std::atomic<bool> m_bQuit{false};
    // The handle is written by Start and Stop while other threads ask for it, so it lives under
    // its own lock; the flag mirrors "a thread exists" for the lock-free IsRunning.
    std::atomic<bool> m_bHasHandle{false};
    mutable std::mutex m_handleLock;
    std::condition_variable m_joined;
    bool m_bJoining = false; // under m_handleLock: a Stop is joining m_hThread
    pthread_t m_hThread{};   // under m_handleLock
    WMsgQueue<WBASE_MSG> m_queue;
    WElementAllocator<WBASE_MSG> m_pool;
};

} // namespace WBASELIB
