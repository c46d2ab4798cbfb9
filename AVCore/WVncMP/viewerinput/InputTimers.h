// The viewer input chain's time: the current time and timers on the input (main) thread. The
// application gives the Qt event loop's; tests give ManualInputTimers and move time by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace vncview::input {

// A scheduled timer; destroying it (or Invalidate) cancels it.
class IInputTimer
{
public:
    virtual ~IInputTimer() = default;
    virtual void Invalidate() = 0;
};

class IInputTimers
{
public:
    virtual ~IInputTimers() = default;
    // Seconds since 1970.
    virtual double Now() = 0;
    // Runs action after seconds on the input thread, again every seconds when repeating, until
    // the timer is invalidated or destroyed. The action may destroy its own timer.
    virtual std::unique_ptr<IInputTimer> Schedule(double seconds, bool repeating, std::function<void()> action) = 0;
};

// Time moves only through Advance, which fires the timers that fall due on the way, earliest
// first (ties in the order they were scheduled).
class ManualInputTimers final : public IInputTimers
{
public:
    explicit ManualInputTimers(double start = 1000.0) : m_now(start) {}
    ~ManualInputTimers() override;

    double Now() override { return m_now; }
    std::unique_ptr<IInputTimer> Schedule(double seconds, bool repeating, std::function<void()> action) override;

    void Advance(double seconds);
    size_t Pending() const { return m_entries.size(); }

private:
    class Timer;
    struct Entry
    {
        double due;
        double interval;
        bool repeating;
        std::function<void()> action;
    };
    void Cancel(uint64_t id);

    double m_now;
    uint64_t m_nextId = 1;
    std::map<uint64_t, Entry> m_entries;
};

} // namespace vncview::input
