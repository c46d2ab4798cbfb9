// Named timers over one clock wake-up: the earliest deadline is the only one the clock knows.
#include "platform/ui/NamedTimers.h"

#include <algorithm>

namespace platform::ui {

NamedTimers::NamedTimers(IUiClock& clock) : m_clock(clock), m_alive(std::make_shared<bool>(true)) {}

NamedTimers::~NamedTimers()
{
    *m_alive = false;
    // Gives the clock an empty callback in place of the one that captured this object.
    m_clock.WakeAt(0, nullptr);
}

void NamedTimers::Schedule(const QString& name, int64_t intervalMs, bool repeating, std::function<void()> action)
{
    // Erasing first keeps at most one entry per name, which the lookups by name rely on.
    std::erase_if(m_entries, [&name](const Entry& entry) { return entry.name == name; });
    // A repeating interval of 0 would put each new deadline at the present moment, and the loop in
    // FireDue would never run out of due entries. A negative one-shot delay counts as 0.
    intervalMs = std::max<int64_t>(intervalMs, repeating ? 1 : 0);
    m_entries.push_back({name, m_clock.NowMs() + intervalMs, intervalMs, repeating, m_nextOrder++,
                         std::make_shared<std::function<void()>>(std::move(action))});
    Rearm();
}

bool NamedTimers::Cancel(const QString& name)
{
    const size_t removed = std::erase_if(m_entries, [&name](const Entry& entry) { return entry.name == name; });
    Rearm();
    return removed != 0;
}

void NamedTimers::CancelAll()
{
    m_entries.clear();
    Rearm();
}

bool NamedTimers::IsScheduled(const QString& name) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&name](const Entry& entry) { return entry.name == name; });
}

void NamedTimers::Rearm()
{
    if (m_entries.empty())
    {
        m_clock.WakeAt(0, nullptr);
        return;
    }
    const auto earliest = std::min_element(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        return a.deadlineMs != b.deadlineMs ? a.deadlineMs < b.deadlineMs : a.order < b.order;
    });
    std::weak_ptr<bool> alive = m_alive;
    // The callback holds the flag weakly, and both tests are needed: FireDue keeps a strong copy
    // while it runs, so the lock can succeed after the destructor has already set the flag to
    // false.
    m_clock.WakeAt(earliest->deadlineMs, [this, alive] {
        if (auto flag = alive.lock(); flag && *flag)
            FireDue();
    });
}

void NamedTimers::FireDue()
{
    // A copy on the stack, because an action may destroy this object and its member with it.
    const std::shared_ptr<bool> alive = m_alive;
    // One due entry at a time: an action may schedule, cancel or destroy the timers.
    for (;;)
    {
        // Time is read again on each pass, so an entry that came due while the last action ran
        // fires in this run too.
        const int64_t now = m_clock.NowMs();
        auto due = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        {
            if (it->deadlineMs <= now &&
                (due == m_entries.end() || it->deadlineMs < due->deadlineMs ||
                 (it->deadlineMs == due->deadlineMs && it->order < due->order)))
                due = it;
        }
        if (due == m_entries.end())
            break;
        std::shared_ptr<std::function<void()>> action = due->action;
        if (due->repeating)
        {
            // Counting from the old deadline keeps the rhythm: with interval 100 and deadline
            // 1000, firing at 1030 sets 1100. Firing at 1250 would also give 1100, already past,
            // so the next becomes 1350.
            due->deadlineMs += due->intervalMs;
            // A clock that jumped far ahead gets one firing, not a burst of missed ones.
            if (due->deadlineMs <= now)
                due->deadlineMs = now + due->intervalMs;
            due->order = m_nextOrder++;
        }
        else
        {
            // Erased before the call, so the action can schedule its own name again without that
            // new entry being lost.
            m_entries.erase(due);
        }
        (*action)();
        // Checked before any member is touched again; the entries and the clock reference are gone
        // if the action destroyed the timers.
        if (!*alive)
            return;
    }
    Rearm();
}

} // namespace platform::ui
