// The time limit of a quit: once started, a thread of its own runs the expiry (which ends the
// process) when the quit has not ended the process by then, even while the main thread is
// stuck in a join or a wait. It waits on a clock that tests replace and step.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace shell {

// The clock the limit's thread sleeps on; one sleeper at a time.
class QuitClock
{
public:
    virtual ~QuitClock() = default;
    virtual int64_t NowMs() = 0;
    // Sleeps until NowMs() reaches deadlineMs (true) or Interrupt was called (false).
    virtual bool SleepUntil(int64_t deadlineMs) = 0;
    // Ends the sleep under way and every later one.
    virtual void Interrupt() = 0;
};

// The steady clock of the system.
class SteadyQuitClock final : public QuitClock
{
public:
    int64_t NowMs() override;
    bool SleepUntil(int64_t deadlineMs) override;
    void Interrupt() override;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_interrupted = false; // under m_mutex
};

class QuitTimeLimit
{
public:
    // The clock is not owned (null: a steady clock of its own). The expiry runs on the limit's
    // thread.
    QuitTimeLimit(std::chrono::milliseconds limit, std::function<void()> expire, QuitClock* clock = nullptr);
    // Stops the count and waits for the thread; the expiry does not run any more.
    ~QuitTimeLimit();
    QuitTimeLimit(const QuitTimeLimit&) = delete;
    QuitTimeLimit& operator=(const QuitTimeLimit&) = delete;

    // Starts counting from the clock's now; later calls change nothing.
    void Start();

private:
    std::chrono::milliseconds m_limit;
    std::function<void()> m_expire;
    std::unique_ptr<QuitClock> m_ownClock;
    QuitClock* m_clock;
    std::thread m_thread;
};

} // namespace shell
