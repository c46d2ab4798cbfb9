/*
 * Runs the release functions of process-long windows, newest first. Adopt is static and reaches
 * the list through the pointer in Owner, which the constructor sets and the destructor clears.
 * Deferred deletions are flushed before and after the releases.
 */
#include "shell/start/ProcessWindows.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <utility>

namespace shell {
namespace {

ProcessWindows*& Owner()
{
    static ProcessWindows* owner = nullptr;
    return owner;
}

void RunDeferredDeletions()
{
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

ProcessWindows::ProcessWindows()
{
    Owner() = this;
}

ProcessWindows::~ProcessWindows()
{
    // Owner still points here while this runs, so a window adopted during a release is itself
    // released by the same loop.
    ReleaseAll();
    Owner() = nullptr;
}

void ProcessWindows::Adopt(const void* key, std::function<void()> release)
{
    ProcessWindows* owner = Owner();
    if (!owner)
        return;
    auto& entries = owner->m_entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [key](const Entry& e) { return e.key == key; }),
                  entries.end());
    entries.push_back({key, std::move(release)});
}

void ProcessWindows::ReleaseAll()
{
    RunDeferredDeletions();
    // One at a time from the back: a release may adopt or drop others.
    while (!m_entries.empty())
    {
        std::function<void()> release = std::move(m_entries.back().release);
        m_entries.pop_back();
        if (release)
            release();
    }
    RunDeferredDeletions();
}

} // namespace shell
