/*
 * Implements the hand-driven clock. Schedule files an entry under a fresh id and returns a handle
 * that knows this id; destroying or invalidating the handle erases the entry. Advance then walks
 * time forward from one due entry to the next, running actions on the caller's stack. Handles
 * refer back to their owner, so the owner must outlive any handle that is still active.
 */
#include "viewerinput/InputTimers.h"

#include <limits>

namespace vncview::input {

class ManualInputTimers::Timer final : public IInputTimer
{
public:
    Timer(ManualInputTimers& owner, uint64_t id) : m_owner(owner), m_id(id) {}
    ~Timer() override { Invalidate(); }
    void Invalidate() override
    {
        // Zero marks a handle already cancelled, so Invalidate followed by destruction cancels
        // once; real ids start at 1.
        if (m_id) {
            m_owner.Cancel(m_id);
            m_id = 0;
        }
    }

private:
    ManualInputTimers& m_owner;
    uint64_t m_id;
};

ManualInputTimers::~ManualInputTimers() = default;

std::unique_ptr<IInputTimer> ManualInputTimers::Schedule(double seconds, bool repeating, std::function<void()> action)
{
    const uint64_t id = m_nextId++;
    // A repeating timer of no interval would fire for ever within one step.
    const double interval = repeating && seconds <= 0 ? 0.001 : seconds;
    m_entries[id] = Entry{m_now + seconds, interval, repeating, std::move(action)};
    return std::make_unique<Timer>(*this, id);
}

void ManualInputTimers::Cancel(uint64_t id)
{
    m_entries.erase(id);
}

void ManualInputTimers::Advance(double seconds)
{
    const double end = m_now + seconds;
    for (;;) {
        uint64_t next = 0;
        double due = std::numeric_limits<double>::infinity();
        // The map is ordered by id and the comparison is strict, so of two entries due together
        // the earlier scheduled one wins.
        for (const auto& [id, e] : m_entries)
            if (e.due <= end && e.due < due) {
                due = e.due;
                next = id;
            }
        if (!next)
            break;
        // The clock shows the due time during the action, so a timer scheduled there counts from
        // that moment and may still fire within this Advance.
        m_now = due;
        Entry& e = m_entries[next];
        // Copied because erasing a one-shot entry, or a cancel from inside the action, would
        // destroy the function while it is needed.
        std::function<void()> action = e.action;
        if (e.repeating)
            e.due += e.interval;
        else
            m_entries.erase(next);
        // The action may cancel or schedule timers.
        action();
    }
    m_now = end;
}

} // namespace vncview::input
