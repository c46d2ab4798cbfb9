// Waiting on another process from a test that runs no event loop of its own: the condition is
// looked at again every few tenths of a second until it holds. The limit only ends a hung run on
// a busy machine; a test never waits for a time.
#pragma once

#include <chrono>
#include <thread>

namespace kes_test {

template <class Condition>
bool PollUntil(Condition done, std::chrono::milliseconds limit = std::chrono::minutes(3),
               std::chrono::milliseconds every = std::chrono::milliseconds(100))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

} // namespace kes_test
