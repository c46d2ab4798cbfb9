// When the room-address probe asks the login site next. Its pauses last seconds, so the probe
// takes the timer as a seam: the framework's timer service in the program, a timer that a test
// fires itself in tests. Main thread only.
#pragma once

#include "meetingcore/confctrl/messages/HandlerMsg.h"

#include <cstdint>
#include <functional>

class IComponentFactory;

class IRoomProbeTimer
{
public:
    virtual ~IRoomProbeTimer() = default;
    // `due` runs once, on the main thread, about `ms` from now; a new Arm replaces the last one.
    virtual void Arm(uint32_t ms, std::function<void()> due) = 0;
    virtual void Disarm() = 0;
};

// On the framework's timer service; the tick comes back to the main thread through the
// conference message manager. `factory` is the data container's framework pointer, read at each
// use: once the container released its framework, nothing is armed or killed any more.
class FrameworkProbeTimer final : public IRoomProbeTimer, private MsgHandler
{
public:
    explicit FrameworkProbeTimer(IComponentFactory* const& factory);
    ~FrameworkProbeTimer() override;
    FrameworkProbeTimer(const FrameworkProbeTimer&) = delete;
    FrameworkProbeTimer& operator=(const FrameworkProbeTimer&) = delete;

    void Arm(uint32_t ms, std::function<void()> due) override;
    void Disarm() override;

private:
    bool handleMsg(HandlerMsg* msg) override;

    IComponentFactory* const& m_factory;
    IComponentFactory* m_armedOn = nullptr; // the framework whose service holds the timer
    uint32_t m_timerID = 0;
    uint64_t m_arming = 0; // tells this arming's tick from a late one of an earlier arming
    std::function<void()> m_due;
};
