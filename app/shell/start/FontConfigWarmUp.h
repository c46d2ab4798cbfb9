// The desktop's font configuration, read on a thread of its own while the launch goes on: Qt
// reads it (fontconfig's FcInit: some forty configuration files and the font caches) at the first
// text it lays out, the login window's, where the read held the main thread for 8 to 16 ms before
// the window's first frame. Qt never waits for this thread: when it asks before the read has
// ended, fontconfig reads a second configuration and keeps whichever was complete first, so the
// worst case is the read as it was. The thread is joined when the object goes.
#pragma once

#include <functional>
#include <thread>

namespace shell {

class FontConfigWarmUp
{
public:
    // `read` runs once on the thread (fontconfig's initialisation unless a test gives another).
    explicit FontConfigWarmUp(std::function<void()> read = {});
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

private:
    std::thread m_thread;
};

} // namespace shell
