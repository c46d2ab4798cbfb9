// Timers and delayed calls known by name: one-shot or repeating, replaced when a name is
// scheduled again and cancelled by name. They fire on the main thread, on the clock they were
// given, earliest deadline first (ties in the order they were scheduled).
#pragma once

#include "platform/ui/UiClock.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform::ui {

class NamedTimers
{
public:
    // The clock is not owned and must outlive the timers.
    explicit NamedTimers(IUiClock& clock);
    ~NamedTimers();
    NamedTimers(const NamedTimers&) = delete;
    NamedTimers& operator=(const NamedTimers&) = delete;

    // Runs action after intervalMs, and again every intervalMs when repeating, until the name is
    // cancelled. A name already scheduled is replaced. A repeating timer needs an interval of
    // at least 1 ms.
    void Schedule(const QString& name, int64_t intervalMs, bool repeating, std::function<void()> action);
    // A one-shot call after delayMs.
    void CallAfter(const QString& name, int64_t delayMs, std::function<void()> action)
    {
        Schedule(name, delayMs, false, std::move(action));
    }
    // False when nothing of that name was scheduled.
    bool Cancel(const QString& name);
    void CancelAll();
    bool IsScheduled(const QString& name) const;

private:
    struct Entry
    {
        QString name;
        int64_t deadlineMs;
        int64_t intervalMs;
        bool repeating;
        uint64_t order;
        std::shared_ptr<std::function<void()>> action;
    };

    void FireDue();
    void Rearm();

    IUiClock& m_clock;
    std::vector<Entry> m_entries;
    uint64_t m_nextOrder = 0;
    // Cleared by the destructor so that a wake-up already under way touches nothing.
    std::shared_ptr<bool> m_alive;
};

} // namespace platform::ui
