// Thread base class with its own bounded message queue (10000 messages) and a quit flag.
//
// A body that waits (GetMessage, Sleep) sleeps until its time is up or something happens: a
// message, the quit request, or a shift of the clocks' test offset (after which it looks at the
// time again). It never wakes just to look.
#pragma once

#include "wbase/WClock.h"
#include "wbase/WElementAllocator.h"
#include "wbase/WMsgQueue.h"
#include "wbase/WNotify.h"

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
    // kInfinite waits for ever, 0 polls once. The quit request ends the wait at once.
    int GetMessage(uint32_t timeout_ms, WBASE_MSG* out);
    bool PeekMessage(WBASE_MSG* out);
    // 0 when the quit flag is set, 2 when the time passed; the quit request ends it at once.
    int Sleep(uint32_t ms);
    void GetTimerNotify(WBASE_NOTIFY* out, uint32_t id);
    static bool NotifyPostProc(uint32_t id, void* p1, uint64_t p2, uint32_t reserved, void* user);

    bool IsQuitting() const { return m_bQuit.load(std::memory_order_acquire); }

protected:
    // Lets several threads share one element pool (the thread's own is then unused).
    void SetAllocator(WElementAllocator<WBASE_MSG>* pool) { m_queue.SetAllocator(pool); }
    WMsgQueue<WBASE_MSG>& Queue() { return m_queue; }
    // For a body that waits in poll() rather than on its queue: every message posted and the
    // quit request also signal this wake-up. Set before the thread starts; it must outlive
    // every poster.
    void SetPostWake(class WWakeFd* wake) { m_pPostWake.store(wake, std::memory_order_release); }

private:
    // Wakes the body's waits when the clocks' test offset moves.
    class ClockListener final : public IClockShiftListener
    {
    public:
        explicit ClockListener(WThread& owner) : m_owner(owner) {}
        void OnClockShifted() override;

    private:
        WThread& m_owner;
    };

    static void* Entry(void* self);
    void DiscardQueued();
    void WakeSleeper();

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
    std::atomic<class WWakeFd*> m_pPostWake{nullptr};
    ClockListener m_clockListener{*this};
    // Sleep's wait: woken by the quit request and by clock shifts (counted, so none is missed).
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepWake;
    uint64_t m_nClockShifts = 0; // under m_sleepMutex
};

} // namespace WBASELIB
