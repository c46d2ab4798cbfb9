// The clock that paces the synthetic camera: the steady clock in use, a clock the test steps
// by hand in tests, so that frame pacing is checked without waiting for real time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

class ICameraClock
{
public:
    virtual ~ICameraClock() = default;
    virtual uint64_t NowMs() = 0;
    // Blocks until NowMs() reaches deadlineMs (true) or cancel is set and Wake is called (false).
    virtual bool WaitUntil(uint64_t deadlineMs, const std::atomic<bool>& cancel) = 0;
    // Makes every waiter look at its cancel flag again.
    virtual void Wake() = 0;
};

std::shared_ptr<ICameraClock> SystemCameraClock();

class SteppedCameraClock final : public ICameraClock
{
public:
    explicit SteppedCameraClock(uint64_t startMs = 0) : m_now(startMs) {}

    uint64_t NowMs() override;
    bool WaitUntil(uint64_t deadlineMs, const std::atomic<bool>& cancel) override;
    void Wake() override;

    void Advance(uint64_t ms);
    // True once a thread waits for a time still ahead of the clock: everything due up to now
    // has been done. False after a minute (a hung waiter).
    bool WaitForIdleWaiter();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_now;
    uint64_t m_step = 1;   // Advance calls, from 1
    int m_idleWaiters = 0; // waiting for a deadline beyond m_now since the last step
};

} // namespace platform
