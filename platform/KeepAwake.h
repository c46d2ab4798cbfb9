// Keeps the desktop from going idle (blanking, locking, suspending) while the local screen is
// shared. Only a hold is taken, never a setting changed: the hold belongs to this process's bus
// connection, so it ends with the process, also when the process crashes.
#pragma once

#include <memory>

namespace platform
{

enum class KeepAwakeMechanism
{
    None,             // no inhibitor answered; the desktop keeps its idle actions
    SessionInhibitor, // the session's org.freedesktop.ScreenSaver idle inhibitor
    LogindIdleLock,   // an "idle" inhibitor lock of logind on the system bus
};

// Holds off idle actions while it lives.
class IKeepAwake
{
public:
    virtual ~IKeepAwake() = default;
    virtual KeepAwakeMechanism Mechanism() const = 0;
};

// Asks the session's idle inhibitor first, then logind; reason is shown by the desktop.
std::unique_ptr<IKeepAwake> CreateKeepAwake(const char* reason);

// Holds nothing, for tests of the code that asks.
class NoKeepAwake final : public IKeepAwake
{
public:
    KeepAwakeMechanism Mechanism() const override { return KeepAwakeMechanism::None; }
};

} // namespace platform
