// A recorder clock that ticks only when the test says so, and the link from the user interface's
// fake display-change source to the recorder's reconfiguration callback, as the application
// makes it from the real source.
#pragma once

#include "bridge/recording/DisplayReconfigurationSource.h"
#include "bridge/recording/RecorderClock.h"
#include "platform/ui/DisplayChangeSource.h"

#include <functional>
#include <memory>

namespace recordtest
{

// What the test can see of the clock after the adaptor has taken it over.
struct ClockState
{
    std::function<void()> onTick;
    bool suspended = false;
    int starts = 0;
};

class ManualRecorderClock final : public IRecorderClock
{
public:
    explicit ManualRecorderClock(std::shared_ptr<ClockState> state) : m_state(std::move(state)) {}
    void Start(std::function<void()> onTick) override
    {
        m_state->onTick = std::move(onTick);
        m_state->suspended = false;
        ++m_state->starts;
    }
    void Suspend() override { m_state->suspended = m_state->onTick != nullptr; }
    void Resume() override { m_state->suspended = false; }
    void Stop() override
    {
        m_state->onTick = nullptr;
        m_state->suspended = false;
    }

private:
    std::shared_ptr<ClockState> m_state;
};

// Ticks n seconds of a running clock; a stopped or suspended one does not tick.
inline void Tick(ClockState& clock, int n = 1)
{
    for (int i = 0; i < n && clock.onTick && !clock.suspended; ++i)
    {
        std::function<void()> tick = clock.onTick; // a tick may stop the clock
        tick();
    }
}

class DisplaySourceLink final : public IDisplayReconfigurationSource
{
public:
    explicit DisplaySourceLink(platform::ui::IDisplayChangeSource& source) : m_source(source) {}
    quint64 AddReconfigurationCallback(Callback callback) override
    {
        return m_source.AddCallback(
            [callback = std::move(callback)](platform::ui::DisplayChangePhase) { callback(); });
    }
    void RemoveReconfigurationCallback(quint64 id) override { m_source.RemoveCallback(id); }

private:
    platform::ui::IDisplayChangeSource& m_source;
};

} // namespace recordtest
