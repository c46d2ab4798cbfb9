// The one step clock of the busy indicators that turn on one UI clock: a single repeating timer
// while at least one of them turns on screen, and none while none does. A screen of waiting
// video tiles then wakes the program once a step, not once a step for each tile. Main thread
// only.
#pragma once

#include "platform/ui/UiClock.h"

#include <cstdint>
#include <functional>

namespace uikit {

class LoadingTicker
{
public:
    // What a step calls on each member; a member may leave (or another join) from inside it.
    using Step = std::function<void()>;

    // Adds the member (a key, not dereferenced) with its step; the timer starts with the first
    // member, at its interval, which holds for all that join while it runs: a lone indicator
    // steps one interval after it joined, a later one at the next step of all. Joining twice
    // replaces the step.
    static void Join(platform::ui::IUiClock& clock, const void* member, int64_t intervalMs, Step step);
    // Removes the member; the timer stops with the last one. Nothing when it is not a member.
    static void Leave(platform::ui::IUiClock& clock, const void* member);
    // How many members step on that clock (0 when its timer is not running).
    static int Members(platform::ui::IUiClock& clock);
};

} // namespace uikit
