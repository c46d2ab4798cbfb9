// Runs the main thread's event loop until a condition holds: how the bridge's tests wait for
// what the main-thread hand-over delivers. The limit only keeps a broken test from hanging.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <thread>

inline bool ProcessMainThreadEventsUntil(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Some conditions change on other threads without an event: look again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
