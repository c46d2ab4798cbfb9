// The desktop-share viewer's input timers on the application's Qt event loop: the wall clock
// for the current time and a QTimer for each scheduled timer. Main thread only, with the
// QCoreApplication in place.
#pragma once

#include "viewerinput/InputTimers.h"

class QtInputTimers final : public vncview::input::IInputTimers
{
public:
    double Now() override;
    std::unique_ptr<vncview::input::IInputTimer> Schedule(double seconds, bool repeating,
                                                          std::function<void()> action) override;
};
