// Ending the application: windows that end the process call TerminateApplication, which asks
// the event loop to quit. A test installs a handler of its own for as long as it lives, so that
// it sees the request and the test process goes on. Main thread only.
#pragma once

#include <functional>

namespace platform::ui {

void TerminateApplication();

// Replaces the handler while it lives; the previous one comes back on destruction.
class ScopedTerminateHandler
{
public:
    explicit ScopedTerminateHandler(std::function<void()> handler);
    ~ScopedTerminateHandler();
    ScopedTerminateHandler(const ScopedTerminateHandler&) = delete;
    ScopedTerminateHandler& operator=(const ScopedTerminateHandler&) = delete;

private:
    std::function<void()> m_previous;
};

} // namespace platform::ui
