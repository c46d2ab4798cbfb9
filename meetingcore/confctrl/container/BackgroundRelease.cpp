/*
 * Hands a component's last reference to a new thread and keeps that thread in a list beside a flag
 * it raises when done. Release joins the finished threads as it goes; WaitAll and the destructor
 * join the rest.
 */
#include "meetingcore/confctrl/container/BackgroundRelease.h"

#include <algorithm>

BackgroundRelease::~BackgroundRelease()
{
    WaitAll();
}

void BackgroundRelease::Release(IUnknown* component)
{
    if (!component)
        return;
    std::vector<Job> finished;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Those already done are joined (at once, outside the lock) rather than kept.
        const auto done = std::stable_partition(m_jobs.begin(), m_jobs.end(),
                                                [](const Job& job) { return !job.done->load(); });
        std::move(done, m_jobs.end(), std::back_inserter(finished));
        m_jobs.erase(done, m_jobs.end());
        auto flag = std::make_shared<std::atomic<bool>>(false);
        m_jobs.push_back({std::thread([component, flag] {
                              component->Release();
                              // Raised after the component's Release has returned, so joining a
                              // flagged job hardly waits.
                              flag->store(true);
                          }),
                          flag});
    }
    for (Job& job : finished)
        job.thread.join();
}

void BackgroundRelease::WaitAll()
{
    std::vector<Job> jobs;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The swap empties the shared list, so no thread is joined twice.
        jobs.swap(m_jobs);
    }
    for (Job& job : jobs)
        job.thread.join();
}
