// The annotation palette's re-placement as the meeting window asks for it: the palette lies over
// the whiteboard's corner, which moves when the window enters or leaves full screen or changes
// its full-window state. The palette is built on this library, so it installs itself here while
// it lives and the window calls it without knowing it. Main thread only.
#pragma once

#include <functional>

namespace meeting
{

// The palette's resetOriginRect, installed by its owner (a later install replaces it).
void InstallMarkToolOriginReset(const void* owner, std::function<void()> reset);
// Removes the owner's reset; another owner's stays.
void RemoveMarkToolOriginReset(const void* owner);
// Runs the installed reset, if any.
void ResetMarkToolOrigin();

} // namespace meeting
