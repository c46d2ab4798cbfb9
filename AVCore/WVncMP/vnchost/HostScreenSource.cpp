/*
 * Turns a rectangle of the screen into a reduced picture with the cursor in it. GrabScreen first
 * checks for a changed screen size, then validates the rectangle, obtains a grabber for it,
 * captures, subsamples into the owned buffer and draws the cursor last. Screen size and step are
 * read together, so that they always match.
 */
#include "vnchost/HostScreenSource.h"

#include "vnchost/GrabScale.h"
#include "vnchost/ShareGeometry.h"

namespace vnchost
{

HostScreenSource::HostScreenSource(std::unique_ptr<platform::IScreenGeometry> geometry,
                                   GrabberFactory grabbers,
                                   std::unique_ptr<platform::ICursorSource> cursor)
    : m_geometry(std::move(geometry)), m_grabbers(std::move(grabbers)), m_cursor(std::move(cursor))
{
    ReadScreenInfo();
}

std::unique_ptr<HostScreenSource> HostScreenSource::CreateX11()
{
    return std::make_unique<HostScreenSource>(
        platform::CreateX11WatchedScreenGeometry(),
        [](const platform::ScreenRect& rect) { return platform::CreateX11ScreenGrabber(rect); },
        platform::CreateX11CursorSource());
}

void HostScreenSource::ReadScreenInfo()
{
    const auto size = m_geometry ? m_geometry->MainScreenSize() : std::nullopt;
    // An unreadable size falls back to a default ScreenSize, and the step is computed from that.
    m_screen = size.value_or(platform::ScreenSize{});
    m_step = ScaleStep(m_screen.width, m_screen.height);
}

const uint8_t* HostScreenSource::GrabScreen(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (m_geometry)
    {
        const auto size = m_geometry->MainScreenSize();
        // A failed size read keeps the last known size instead of ending the share's picture.
        if (size && *size != m_screen)
        {
            ReadScreenInfo();
            // The old grabber was made for the previous screen, so a new one is created below even
            // if the rectangle is the same.
            m_grabber.reset();
        }
    }
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || !m_grabbers)
        return nullptr;
    // In 64 bits, so that a large rectangle cannot wrap onto the screen.
    const int64_t right = static_cast<int64_t>(x) + static_cast<int64_t>(width) * m_step;
    // Width and height are in reduced pixels, so they are scaled up before the bounds check: at
    // step 2, x 10 and width 960 reach column 1930.
    const int64_t bottom = static_cast<int64_t>(y) + static_cast<int64_t>(height) * m_step;
    if (right > m_screen.width || bottom > m_screen.height)
        return nullptr;
    const platform::ScreenRect rect{x, y, width * m_step, height * m_step};
    if (!m_grabber || m_grabbed.x != rect.x || m_grabbed.y != rect.y ||
        m_grabbed.width != rect.width || m_grabbed.height != rect.height)
    {
        m_grabber = m_grabbers(rect);
        // Stored even if the factory returned none; the null check above then tries again at the
        // next grab.
        m_grabbed = rect;
    }
    if (!m_grabber)
        return nullptr;
    const auto picture = m_grabber->Grab();
    // A picture of another size would leave part of the buffer unfilled, showing pixels of an
    // earlier grab.
    if (!picture || picture->width != rect.width || picture->height != rect.height)
        return nullptr;
    m_buffer.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const PixelView target{m_buffer.data(), width, height, width * 4};
    Subsample({picture->bgra, picture->width, picture->height, picture->width * 4}, m_step, target);
    if (m_cursor)
    {
        // Without a current cursor the picture is still returned, just with no pointer in it.
        if (const auto cursor = m_cursor->Current())
            DrawCursor(*cursor, x, y, m_step, target);
    }
    return m_buffer.data();
}

} // namespace vnchost
