// The areas of the screen that changed since they were last asked for (XDamage), so that the
// desktop-share host sends only what changed. Drained on the caller's thread; nothing runs
// behind the caller's back.
#pragma once

#include "platform/x11/ScreenCapture.h"

#include <memory>
#include <vector>

namespace platform
{

class IDamageSource
{
public:
    virtual ~IDamageSource() = default;
    // The changed rectangles reported since the last call, in screen coordinates; at most
    // kMaxDamagePerDrain of them (the rest are merged into the last one).
    virtual std::vector<ScreenRect> Drain() = 0;
};

inline constexpr size_t kMaxDamagePerDrain = 256;

// Watches the root window of the display named by DISPLAY (or the one given); none without a
// display or DAMAGE.
std::unique_ptr<IDamageSource> CreateX11DamageSource(const char* displayName = nullptr);

} // namespace platform
