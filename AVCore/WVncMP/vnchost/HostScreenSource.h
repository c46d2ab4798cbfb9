// What the host shares: the main screen, reduced by the scale step so that it fits 1920 x 1080,
// with the cursor drawn in. The screen's geometry is read at construction and again whenever
// the screen's size changes. The grab buffer is owned and reused from grab to grab. Runs on the
// host thread only.
#pragma once

#include "platform/x11/CursorSource.h"
#include "platform/x11/ScreenCapture.h"
#include "platform/x11/ScreenGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vnchost
{

class HostScreenSource
{
public:
    using GrabberFactory =
        std::function<std::unique_ptr<platform::IScreenGrabber>(const platform::ScreenRect&)>;

    // Any part may be none; a source without a geometry or grabber grabs nothing.
    HostScreenSource(std::unique_ptr<platform::IScreenGeometry> geometry, GrabberFactory grabbers,
                     std::unique_ptr<platform::ICursorSource> cursor);
    // The X11 parts on the display named by DISPLAY.
    static std::unique_ptr<HostScreenSource> CreateX11();

    // The screen's size as last read, and the scale step for it (1, 2, 4, ...).
    platform::ScreenSize ScreenSize() const { return m_screen; }
    int32_t Step() const { return m_step; }

    // The screen rectangle (x, y, width x step, height x step) as width x height packed BGRX
    // pixels, the cursor drawn in; none when the rectangle is not wholly on the screen or the
    // capture failed. The pixels stay owned by the source until the next grab.
    const uint8_t* GrabScreen(int32_t x, int32_t y, int32_t width, int32_t height);

private:
    void ReadScreenInfo();

    std::unique_ptr<platform::IScreenGeometry> m_geometry;
    GrabberFactory m_grabbers;
    std::unique_ptr<platform::ICursorSource> m_cursor;
    platform::ScreenSize m_screen;
    int32_t m_step = 1;
    // The grabber of the last rectangle, kept while the rectangle stays.
    std::unique_ptr<platform::IScreenGrabber> m_grabber;
    platform::ScreenRect m_grabbed;
    std::vector<uint8_t> m_buffer;
};

} // namespace vnchost
