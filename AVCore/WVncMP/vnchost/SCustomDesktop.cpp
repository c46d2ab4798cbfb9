#include "vnchost/SCustomDesktop.h"

#include "WVncMP/rfb/Region.h"
#include "WVncMP/rfb/server/VNCServer.h"
#include "vnchost/CustomFramePixelBuffer.h"

#include <algorithm>

namespace vnchost
{

rfb::Rect ClampRefreshRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const auto span = [](int32_t start, int32_t length, int32_t limit)
    {
        // In 64 bits: start + length must not wrap.
        const int64_t end = static_cast<int64_t>(start) + length;
        const int64_t low = std::max<int64_t>(std::min<int64_t>(start, end), 0);
        const int64_t high = std::min<int64_t>(std::max<int64_t>(start, end), limit);
        return std::pair<int32_t, int32_t>(static_cast<int32_t>(std::min(low, high)),
                                           static_cast<int32_t>(high));
    };
    const auto [left, right] = span(x, width, kMaxShareWidth);
    const auto [top, bottom] = span(y, height, kMaxShareHeight);
    if (left >= right || top >= bottom)
        return rfb::Rect();
    return rfb::Rect(left, top, right, bottom);
}

SCustomDesktop::SCustomDesktop(HostScreenSource& screen, platform::IInputInjector& injector)
    : m_screen(screen), m_input(injector)
{
}

SCustomDesktop::~SCustomDesktop()
{
    stop();
}

void SCustomDesktop::keyEvent(uint32_t key, bool down)
{
    m_input.InjectKey(key, down);
}

void SCustomDesktop::pointerEvent(const rfb::Point& pos, int buttonMask)
{
    m_input.InjectPointer(static_cast<uint8_t>(buttonMask), pos.x, pos.y);
}

void SCustomDesktop::start(rfb::VNCServer* server)
{
    m_server = server;
    RebuildPixelBuffer();
}

void SCustomDesktop::stop()
{
    if (m_server)
        m_server->setPixelBuffer(nullptr);
    m_server = nullptr;
}

void SCustomDesktop::SetShareRect(const ShareRect& rect)
{
    if (rect == m_shareRect)
        return;
    m_shareRect = rect;
    RebuildPixelBuffer();
}

rfb::Point SCustomDesktop::GetFbSize() const
{
    return m_pixelBuffer ? rfb::Point(m_pixelBuffer->width(), m_pixelBuffer->height())
                         : rfb::Point(0, 0);
}

void SCustomDesktop::MarkChanged(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const rfb::Rect changed = ClampRefreshRect(x, y, width, height);
    if (m_server && !changed.isEmpty())
        m_server->addChanged(rfb::Region(changed));
}

void SCustomDesktop::RebuildPixelBuffer()
{
    const int32_t width = std::max(m_shareRect.Width(), 0);
    const int32_t height = std::max(m_shareRect.Height(), 0);
    auto fresh =
        std::make_unique<CustomFramePixelBuffer>([this](int32_t x, int32_t y, int32_t w, int32_t h)
                                                 { return m_screen.GrabScreen(x, y, w, h); },
                                                 m_shareRect.left, m_shareRect.top, width, height);
    fresh->Grab();
    // Positions of the frame buffer map back onto the screen by the grab's own steps.
    m_input.SetMapping(m_shareRect.left, m_shareRect.top, m_screen.Step());
    // The server takes the new buffer before the old one goes: while viewers are connected it
    // refuses to be left without one, and it lets go of the old one as it takes the new.
    if (m_server)
        m_server->setPixelBuffer(fresh.get());
    m_pixelBuffer = std::move(fresh);
}

} // namespace vnchost
