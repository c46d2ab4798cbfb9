// The desktop's font configuration, read on a thread of its own while the launch goes on: Qt
// reads it (fontconfig's FcInit: some forty configuration files and the font caches) at the first
// text it lays out, the login window's, where the read held the main thread for 8 to 16 ms before
// the window's first frame. Qt asking while the read goes on would not wait for it: fontconfig
// would read a second configuration beside the first, all of it, and keep whichever was complete
// first. So a window's first build waits for the read instead (WaitForFontConfig, called by the
// window controllers), which costs at most what is left of it. The thread is joined when the
// object goes.
#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace platform::ui {

class FontConfigWarmUp
{
public:
    // `read` runs once on the thread: unless a test gives another, fontconfig's initialisation,
    // which leaves Type 1 fonts out of the process's fonts.
    explicit FontConfigWarmUp(std::function<void()> read = {});
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Whether the read has ended; shared with whoever waits for it.
    struct Progress;

private:
    std::shared_ptr<Progress> m_progress;
    std::thread m_thread;
};

// Returns once the read of the warm-up alive now has ended; at once when none is alive or its
// read has ended. Called before a window is built, which lays out its text.
void WaitForFontConfig();

} // namespace platform::ui
