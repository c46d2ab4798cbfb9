// Holds back the session layer's call-outs (application notifications, dialer joins) raised
// while the session table or a session lock is held, and runs them on the same thread once
// the outermost scope ends, after every lock it covers is released. A user callback may then
// call any public function, and a dialer's last callback never waits for a lock its joiner
// holds.
//
// Declare the scope before taking the locks it covers: its destructor runs after theirs.
// Nested scopes on one thread add to the outermost one; without an open scope a call-out
// runs at once.
#pragma once

#include <functional>
#include <vector>

namespace sessionlayer {

class CCallOutScope
{
public:
    CCallOutScope();
    ~CCallOutScope();
    CCallOutScope(const CCallOutScope&) = delete;
    CCallOutScope& operator=(const CCallOutScope&) = delete;

    // Queues the call-out on this thread's open scope; false when none is open (the caller
    // then runs it itself).
    static bool Defer(std::function<void()> callOut);
    static bool IsOpen();

private:
    bool m_bOutermost;
    std::vector<std::function<void()>> m_callOuts;
};

} // namespace sessionlayer
