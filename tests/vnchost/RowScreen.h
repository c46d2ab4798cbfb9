// A screen of one colour per row (the colour is the row's screen y), so that subsampling and
// the share rectangle's origin show in the frame buffer; it counts its grabs.
#pragma once

#include "platform/x11/ScreenCapture.h"
#include "platform/x11/ScreenGeometry.h"
#include "vnchost/HostScreenSource.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vnchost
{

class RowGrabber : public platform::IScreenGrabber
{
public:
    explicit RowGrabber(const platform::ScreenRect& rect, std::atomic<int>* grabs = nullptr)
        : m_rect(rect), m_grabs(grabs)
    {
        m_pixels.resize(static_cast<size_t>(rect.width) * rect.height);
        for (int32_t y = 0; y < rect.height; ++y)
            std::fill_n(m_pixels.begin() + static_cast<ptrdiff_t>(y) * rect.width, rect.width,
                        static_cast<uint32_t>(rect.y + y));
    }
    std::optional<platform::ScreenPicture> Grab() override
    {
        if (m_grabs)
            ++*m_grabs;
        return platform::ScreenPicture{reinterpret_cast<const uint8_t*>(m_pixels.data()),
                                       static_cast<uint32_t>(m_pixels.size() * 4), m_rect.width,
                                       m_rect.height};
    }

private:
    platform::ScreenRect m_rect;
    std::atomic<int>* m_grabs;
    std::vector<uint32_t> m_pixels;
};

// The pixel RowGrabber shows at screen row y.
inline uint32_t RowPixel(int32_t y)
{
    return static_cast<uint32_t>(y);
}

inline HostScreenSource RowScreen(int32_t width, int32_t height, std::atomic<int>* grabs = nullptr)
{
    return HostScreenSource(
        std::make_unique<platform::FixedScreenGeometry>(platform::ScreenSize{width, height}),
        [grabs](const platform::ScreenRect& rect) { return std::make_unique<RowGrabber>(rect, grabs); },
        nullptr);
}

} // namespace vnchost
