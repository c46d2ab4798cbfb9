/*
 * Runs a grabber at a steady rate on a thread of its own and passes each picture to a callback.
 * StartScreenCapture checks its arguments and builds the capture, whose constructor starts the
 * loop: grab, call back, sleep until the next due time. A stop flag and a condition variable cut
 * that sleep short, after which the stopping thread joins the loop.
 */
#include "platform/x11/ScreenCapture.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {
namespace {

class ThreadScreenCapture final : public IScreenCapture
{
public:
    ThreadScreenCapture(std::unique_ptr<IScreenGrabber> grabber, int32_t framesPerSecond, ScreenPictureCallback callback)
        : m_grabber(std::move(grabber)), m_interval(std::chrono::microseconds(1000000 / framesPerSecond)),
          m_callback(std::move(callback))
    {
        // Started in the body, once all members are initialised, because Run uses them at once.
        m_thread = std::thread([this] { Run(); });
    }
    ~ThreadScreenCapture() override { Stop(); }

    void Stop() override
    {
        {
            // The flag's lock is released before the join; Run needs it to see the flag, so
            // joining under it would hang.
            std::lock_guard<std::mutex> guard(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        std::lock_guard<std::mutex> joining(m_joinMutex);
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void Run()
    {
        auto next = std::chrono::steady_clock::now();
        for (;;)
        {
            if (auto picture = m_grabber->Grab())
                m_callback(*picture);
            // Counted from the last due time, not from now, so the work does not stretch the
            // period: at 30 frames a second (33333 us) a 10 ms grab leaves a wait of about 23 ms.
            next += m_interval;
            const auto now = std::chrono::steady_clock::now();
            // A slow grab or callback does not make the thread catch up in a burst.
            if (next < now)
                next = now;
            std::unique_lock<std::mutex> lock(m_mutex);
            // True only once m_stop is set, even if that happened during the callback; a plain
            // timeout gives false and the loop goes on.
            if (m_wake.wait_until(lock, next, [this] { return m_stop; }))
                return;
        }
    }

    const std::unique_ptr<IScreenGrabber> m_grabber;
    const std::chrono::microseconds m_interval;
    const ScreenPictureCallback m_callback;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::mutex m_joinMutex; // two stopping threads join once
    std::thread m_thread;
};

} // namespace

std::unique_ptr<IScreenCapture> StartScreenCapture(std::unique_ptr<IScreenGrabber> grabber, int32_t framesPerSecond,
                                                   ScreenPictureCallback callback)
{
    if (!grabber || !callback || framesPerSecond < 1)
        return nullptr;
    return std::make_unique<ThreadScreenCapture>(std::move(grabber), framesPerSecond, std::move(callback));
}

} // namespace platform
