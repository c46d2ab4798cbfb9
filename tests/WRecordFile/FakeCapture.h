// A screen capture the test drives: recorders started while a FakeCapture lives get it, and the
// test hands them pictures from its own thread as the capture thread would.
#pragma once

#include "WRecordFile/ScreenRecorder.h"
#include "platform/x11/ScreenCapture.h"

#include <memory>
#include <mutex>
#include <optional>

namespace record_test {

class FakeCapture
{
public:
    FakeCapture()
    {
        Current() = this;
        wrecordfile::SetCaptureStarterForTesting(&Start);
    }
    ~FakeCapture()
    {
        wrecordfile::SetCaptureStarterForTesting(nullptr);
        Current() = nullptr;
    }
    FakeCapture(const FakeCapture&) = delete;
    FakeCapture& operator=(const FakeCapture&) = delete;

    // Hands the picture to the running capture's callback; false when none runs.
    bool Deliver(const uint8_t* bgra, uint32_t size, int32_t width, int32_t height)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_callback)
            return false;
        m_callback(platform::ScreenPicture{bgra, size, width, height});
        return true;
    }
    bool Running()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return static_cast<bool>(m_callback);
    }
    std::optional<platform::ScreenRect> LastRect()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_rect;
    }
    int32_t LastFrameRate()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_fps;
    }
    // The next start fails.
    void FailNextStart()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_failNext = true;
    }

private:
    class Handle final : public platform::IScreenCapture
    {
    public:
        explicit Handle(FakeCapture* owner) : m_owner(owner) {}
        ~Handle() override { Stop(); }
        void Stop() override
        {
            std::lock_guard<std::mutex> guard(m_owner->m_mutex);
            m_owner->m_callback = nullptr;
        }

    private:
        FakeCapture* m_owner;
    };

    static FakeCapture*& Current()
    {
        static FakeCapture* current = nullptr;
        return current;
    }
    static std::unique_ptr<platform::IScreenCapture> Start(const platform::ScreenRect& rect, int32_t fps,
                                                           platform::ScreenPictureCallback callback)
    {
        FakeCapture* self = Current();
        std::lock_guard<std::mutex> guard(self->m_mutex);
        self->m_rect = rect;
        self->m_fps = fps;
        if (self->m_failNext)
        {
            self->m_failNext = false;
            return nullptr;
        }
        self->m_callback = std::move(callback);
        return std::make_unique<Handle>(self);
    }

    std::mutex m_mutex; // held while a picture is handed over, so Stop waits for it
    platform::ScreenPictureCallback m_callback;
    std::optional<platform::ScreenRect> m_rect;
    int32_t m_fps = 0;
    bool m_failNext = false;
};

} // namespace record_test
