// The owner of the windows that live as long as the process: the program's entry makes one
// after the application object and ends them through it once the event loop is over, newest
// first and before the application object goes. A window deleted after the application object
// crashes inside the toolkit, so no window may be left to a static's destructor.
//
// A controller made on first use hands its release here (Adopt). Without an owner (a test
// process drives the windows itself) nothing is adopted and the controller is kept as before.
// Main thread only.
#pragma once

#include <functional>
#include <vector>

namespace shell {

class ProcessWindows
{
public:
    // Becomes the process's owner; one at a time.
    ProcessWindows();
    // Releases whatever ReleaseAll has not.
    ~ProcessWindows();
    ProcessWindows(const ProcessWindows&) = delete;
    ProcessWindows& operator=(const ProcessWindows&) = delete;

    // The release of the window kept under key (its slot): a later adoption under the same key
    // replaces it, so a window made again is released once. Nothing happens without an owner.
    static void Adopt(const void* key, std::function<void()> release);

    // Runs the deletions the event loop still owes (windows dropped with deleteLater), then
    // every release, newest first, then the deletions those caused.
    void ReleaseAll();

private:
    struct Entry
    {
        const void* key;
        std::function<void()> release;
    };
    std::vector<Entry> m_entries;
};

} // namespace shell
