// The one-second clock of a recording. The product's runs on a main-thread QTimer; tests step one
// by hand, so two hours of recording take no time.
#pragma once

#include <functional>
#include <memory>

class IRecorderClock
{
public:
    virtual ~IRecorderClock() = default;
    // Calls onTick on the main thread a second from now and every second after, until Stop; a
    // running clock is replaced.
    virtual void Start(std::function<void()> onTick) = 0;
    // A suspended clock does not tick; Resume starts a fresh second. Both do nothing to a stopped
    // clock.
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
};

// A QTimer of the calling thread (the main thread), made at Start and dropped at Stop.
std::unique_ptr<IRecorderClock> CreateQtRecorderClock();
