// Moving a top-level window into or out of full screen. The window system does it in its own
// time: the switch reports "will" at once and "did" or "failed" when the change is over, so the
// window can hold back work during the transition. Behind a seam so a test can keep a
// transition open and end it either way.
#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace platform::ui {

enum class FullScreenEvent
{
    WillEnter,
    DidEnter,
    DidFailToEnter,
    WillExit,
    DidExit,
    DidFailToExit,
};

using FullScreenReport = std::function<void(FullScreenEvent)>;

class IFullScreenSwitch
{
public:
    virtual ~IFullScreenSwitch() = default;
    // Starts the change of the window's top-level window; report hears "will" before this returns
    // and exactly one "did" or "failed" afterwards, never from within this call.
    virtual void Toggle(QWidget& window, bool enter, FullScreenReport report) = 0;
};

// The one in use; the window system's own unless a test installed another.
IFullScreenSwitch& FullScreenSwitch();
// Installs a replacement (null restores the window system's); returns the previous one.
std::shared_ptr<IFullScreenSwitch> SetFullScreenSwitch(std::shared_ptr<IFullScreenSwitch> replacement);

} // namespace platform::ui
