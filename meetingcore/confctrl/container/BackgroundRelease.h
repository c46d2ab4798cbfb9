// Lets a component's last reference go on a thread of its own, for a component whose end waits
// for a worker of its own (the desktop-share host waits for the update its thread may be busy
// with), so that the caller's thread (the main thread) never waits on that worker's current
// job. The owner waits for every release still under way before the framework goes.
#pragma once

#include "framework/IUnknown.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class BackgroundRelease
{
public:
    BackgroundRelease() = default;
    // Waits for every release under way.
    ~BackgroundRelease();
    BackgroundRelease(const BackgroundRelease&) = delete;
    BackgroundRelease& operator=(const BackgroundRelease&) = delete;

    // Takes over the caller's reference; null does nothing.
    void Release(IUnknown* component);
    // Waits until every release handed over so far is done. Holds no lock while it waits.
    void WaitAll();

private:
    struct Job
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_lock;
    std::vector<Job> m_jobs; // under m_lock
};
