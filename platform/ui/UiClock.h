// The clock the named timers run on: Qt's event loop in the program, a clock the test steps by
// hand in tests, so that timers are checked without waiting for real time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::ui {

class IUiClock
{
public:
    virtual ~IUiClock() = default;
    virtual int64_t NowMs() = 0;
    // Runs onDue once, on the main thread, when NowMs() has reached deadlineMs. A later call
    // replaces the earlier request; an empty onDue cancels it.
    virtual void WakeAt(int64_t deadlineMs, std::function<void()> onDue) = 0;
};

// Milliseconds of the steady clock; wake-ups through a single-shot Qt timer.
std::unique_ptr<IUiClock> CreateQtUiClock();

// Time moves only when the test says so.
class ManualUiClock final : public IUiClock
{
public:
    explicit ManualUiClock(int64_t startMs = 0) : m_now(startMs) {}

    int64_t NowMs() override { return m_now; }
    void WakeAt(int64_t deadlineMs, std::function<void()> onDue) override;

    // Moves time forward by ms, stopping at every wake-up on the way so that each one sees the
    // time it asked for.
    void Advance(int64_t ms);

private:
    int64_t m_now;
    int64_t m_deadline = 0;
    std::function<void()> m_onDue;
};

} // namespace platform::ui
