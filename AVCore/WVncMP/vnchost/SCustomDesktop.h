// The RFB desktop of the host's server: the share rectangle of the screen as its frame buffer,
// the viewers' keys and pointer injected into the local display, and the screen's changed areas
// marked in the server. Runs on the host thread.
#pragma once

#include "WVncMP/rfb/Rect.h"
#include "WVncMP/rfb/server/SDesktop.h"
#include "vnchost/HostInput.h"
#include "vnchost/HostScreenSource.h"
#include "vnchost/ShareGeometry.h"

#include <memory>

namespace rfb
{
class VNCServer;
}

namespace vnchost
{

class CustomFramePixelBuffer;

// A changed area of the screen as the server marks it: its spans ordered and clamped to the
// shared picture's largest size (1920 x 1080); empty when nothing of it is left.
rfb::Rect ClampRefreshRect(int32_t x, int32_t y, int32_t width, int32_t height);

class SCustomDesktop : public rfb::SDesktop
{
public:
    // The screen and input stay owned by the caller and must outlive the desktop.
    SCustomDesktop(HostScreenSource& screen, platform::IInputInjector& injector);
    ~SCustomDesktop() override;

    void keyEvent(uint32_t key, bool down) override;
    void pointerEvent(const rfb::Point& pos, int buttonMask) override;
    void clientCutText(const char*, int) override {}
    void start(rfb::VNCServer* server) override;
    void stop() override;

    // Does nothing for the current rectangle; otherwise keeps it and rebuilds the frame buffer.
    void SetShareRect(const ShareRect& rect);
    const ShareRect& GetShareRect() const { return m_shareRect; }

    // The frame buffer's size; 0 x 0 without one.
    rfb::Point GetFbSize() const;
    CustomFramePixelBuffer* PixelBuffer() const { return m_pixelBuffer.get(); }

    // Marks the changed areas of the screen in the server, when started.
    void MarkChanged(int32_t x, int32_t y, int32_t width, int32_t height);

private:
    void RebuildPixelBuffer();

    HostScreenSource& m_screen;
    HostInput m_input;
    rfb::VNCServer* m_server = nullptr;
    std::unique_ptr<CustomFramePixelBuffer> m_pixelBuffer;
    ShareRect m_shareRect;
};

} // namespace vnchost
