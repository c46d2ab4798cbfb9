#include "platform/ui/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

namespace platform::ui {

struct FontConfigWarmUp::Progress
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};

namespace {

// The warm-up alive now, if any; a waiter keeps its progress even when the object goes meanwhile.
std::mutex g_aliveMutex;
std::shared_ptr<FontConfigWarmUp::Progress> g_alive;

} // namespace

FontConfigWarmUp::FontConfigWarmUp(std::function<void()> read) : m_progress(std::make_shared<Progress>())
{
    if (!read)
        read = [] { FcInit(); };
    try
    {
        m_thread = std::thread([read = std::move(read), progress = m_progress] {
            read();
            std::lock_guard<std::mutex> guard(progress->mutex);
            progress->done = true;
            progress->ended.notify_all();
        });
    }
    catch (const std::system_error&)
    {
        // No thread to spare: Qt reads the configuration itself, as it always could.
        return;
    }
    std::lock_guard<std::mutex> guard(g_aliveMutex);
    g_alive = m_progress;
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    {
        std::lock_guard<std::mutex> guard(g_aliveMutex);
        if (g_alive == m_progress)
            g_alive.reset();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void WaitForFontConfig()
{
    std::shared_ptr<FontConfigWarmUp::Progress> progress;
    {
        std::lock_guard<std::mutex> guard(g_aliveMutex);
        progress = g_alive;
    }
    if (!progress)
        return;
    std::unique_lock<std::mutex> lock(progress->mutex);
    progress->ended.wait(lock, [&] { return progress->done; });
}

} // namespace platform::ui
