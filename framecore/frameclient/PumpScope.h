// One go of a working thread over a socket's queued events: the events it hands its handler one
// after another. Work that a handler owes once per go rather than once per event (waking its
// application for the data of several reads) waits here and runs when the go ends: on the same
// thread, in the order it was owed, after the handler has returned for the last event, with no
// lock of the worker or the network held.
#pragma once

#include <cstdint>

namespace FRAMEWORKSDK {

class CPumpScope
{
public:
    using Action = void (*)(void* key, uint32_t arg);

    // Opens a go on this thread; a go opened inside another adds to the outer one.
    CPumpScope();
    // The outermost go runs what is owed. An action that defers again is told that no go is
    // open and does its work itself.
    ~CPumpScope();
    CPumpScope(const CPumpScope&) = delete;
    CPumpScope& operator=(const CPumpScope&) = delete;

    // Owes action(key, arg) to the end of this thread's open go; a key already owed is owed
    // once, with its first arg. False when no go is open: the caller then does the work now.
    static bool Defer(void* key, Action action, uint32_t arg);
    static bool IsOpen();

private:
    bool m_bOutermost;
};

} // namespace FRAMEWORKSDK
