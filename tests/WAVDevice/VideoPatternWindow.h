// The remote user's window of the end-to-end tests: a render target that reads the synthetic
// camera's frame number from every picture shown and measures how close the picture is to the
// pattern frame of that number, scaled from the camera's size to the picture's.
#pragma once

#include "WVideo/render/IRenderTarget.h"
#include "platform/camera/SyntheticCamera.h"
#include "wbase/WNotify.h"

#include <gtest/gtest.h>

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vdtest {

inline constexpr int32_t kCameraWidth = 640;
inline constexpr int32_t kCameraHeight = 480;
inline constexpr int32_t kWindowWidth = 320;
inline constexpr int32_t kWindowHeight = 240;
// Smooth moving content, scaled down by the processor and compared with the pattern scaled by
// libyuv's box filter: about 44 dB in practice, far below this for a wrong or torn picture.
inline constexpr double kPsnrFloor = 35.0;
// The longest a state of the media path may take to come on a busy machine.
inline constexpr int kWaitMs = 60000;

// PSNR over the colour bytes of two BGRA pictures of the same size.
inline double ColourPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
        {
            const double d = static_cast<double>(a[i + c]) - b[i + c];
            sum += d * d;
            ++n;
        }
    if (sum == 0 || n == 0)
        return 100.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

// Pattern frame `number` as the camera drew it, scaled to the picture's size.
inline std::vector<uint8_t> PatternAt(int32_t number, int32_t width, int32_t height)
{
    std::vector<uint8_t> camera(static_cast<size_t>(kCameraWidth) * kCameraHeight * 4);
    platform::RenderSyntheticFrame(camera.data(), kCameraWidth, kCameraHeight, kCameraWidth * 4,
                                   static_cast<uint64_t>(number));
    if (width == kCameraWidth && height == kCameraHeight)
        return camera;
    std::vector<uint8_t> scaled(static_cast<size_t>(width) * height * 4);
    libyuv::ARGBScale(camera.data(), kCameraWidth * 4, kCameraWidth, kCameraHeight, scaled.data(), width * 4, width,
                      height, libyuv::kFilterBox);
    return scaled;
}

// The remote user's window: reads the frame number of every picture shown and how close the
// picture is to the pattern.
class PatternWindow final : public wvideo::IRenderTarget
{
public:
    struct Shown
    {
        int32_t width;
        int32_t height;
        int32_t number; // -1 when unreadable
        double psnr;
        int32_t tag = -1; // a marked camera's, else -1
    };

    void Attach() override {}
    void Detach() override {}
    bool GetSize(int32_t* width, int32_t* height) override
    {
        *width = kWindowWidth;
        *height = kWindowHeight;
        return true;
    }
    void Present(const uint8_t* bgra, uint32_t size, int32_t width, int32_t height) override
    {
        if (width <= 0 || height <= 0 || size < static_cast<uint64_t>(width) * height * 4)
            return;
        Shown shown{width, height, platform::ReadSyntheticNumberFromBgra(bgra, width, height, width * 4), 0.0,
                    platform::ReadSyntheticCodeFromBgra(bgra, width, height, width * 4).tag};
        if (shown.number >= 0)
            shown.psnr = ColourPsnr(std::vector<uint8_t>(bgra, bgra + static_cast<size_t>(width) * height * 4),
                                    PatternAt(shown.number, width, height));
        std::lock_guard lock(m_mutex);
        m_shown.push_back(shown);
        m_changed.notify_all();
    }

    bool WaitFor(const std::function<bool(const std::vector<Shown>&)>& done)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return done(m_shown); });
    }
    std::vector<Shown> All()
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Shown> m_shown;
};

// Every picture shown carries a readable frame number later than the one before; answers the
// lowest PSNR against the pattern.
inline double ExpectInOrderNearPattern(const std::vector<PatternWindow::Shown>& shown)
{
    int32_t previous = -1;
    double worst = 100.0;
    for (size_t i = 0; i < shown.size(); ++i)
    {
        EXPECT_GE(shown[i].number, 0) << "picture " << i << " has no readable number";
        EXPECT_GT(shown[i].number, previous) << "picture " << i;
        previous = shown[i].number;
        worst = std::min(worst, shown[i].psnr);
    }
    EXPECT_GE(worst, kPsnrFloor);
    return worst;
}

inline bool IgnoreRenderNotice(uint32_t, void*, uint64_t, uint32_t, void*)
{
    return true;
}

// The notification record a render is added with; its notices are not looked at.
inline WBASE_NOTIFY IgnoredRenderNotice()
{
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = &IgnoreRenderNotice;
    return notify;
}

} // namespace vdtest
