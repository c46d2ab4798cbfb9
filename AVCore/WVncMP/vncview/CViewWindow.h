// What the viewer's RFB connection draws into: the on-screen window or the memory window. The
// connection creates one at server initialisation and hands it every decoded rectangle; the
// window hands input back through its Callback, which the connection implements.
#pragma once

#include "WVncMP/VncViewConfig.h"
#include "WVncMP/rfb/Rect.h"
#include "WVncMP/rfb/pixels/PixelFormat.h"
#include "WVncMP/rfb/server/InputHandler.h"

#include <cstdint>

namespace vncview {

class CViewWindow
{
public:
    // Input from the window, and its requests to the connection.
    class Callback : public rfb::InputHandler
    {
    public:
        ~Callback() override = default;
        // Asks the host for the next update (at most one is outstanding).
        virtual void requestUpdate() = 0;
        virtual void windowClosed() = 0;
    };

    virtual ~CViewWindow() = default;

    virtual int queryStatus() = 0;
    virtual void setZoomPercent(int percent) = 0;
    virtual void setMouseAutoScroll(bool on) = 0;
    // The format the window keeps its frame in.
    virtual rfb::PixelFormat getNativePF() = 0;
    virtual void* getViewHandle() = 0;
    virtual void setName(const char* name) = 0;
    virtual void notifyEvent() = 0;
    virtual void setIntParam(int value) = 0;
    // The host's format: what the decoders write and the frame buffer translates from.
    virtual void setServerPF(const rfb::PixelFormat& pf) = 0;
    virtual rfb::PixelFormat getPF() = 0;
    // Throws rdr::BadDataException for a size that cannot be held.
    virtual void setSize(int width, int height) = 0;
    virtual void setColourMapEntries(int first, int count, const uint16_t* rgbs) = 0;
    // pixels in the host's format, mask (width + 7) / 8 bytes a row.
    virtual void setCursor(int width, int height, const rfb::Point& hotspot, const void* pixels,
                           const void* mask) = 0;
    virtual void updateEnded() = 0;
    virtual void serverCutText(const char* text, int length) = 0;
    virtual void fillRect(const rfb::Rect& r, uint32_t pixel) = 0;
    virtual void imageRect(const rfb::Rect& r, const void* pixels) = 0;
    virtual void copyRect(const rfb::Rect& r, int srcX, int srcY) = 0;
    virtual void colourMapChanged(int first, int count) = 0;
    virtual void setRect(const tagRECT& rect) = 0;
    virtual tagRECT getRect() = 0;
    virtual void setParent(void* parent) = 0;
    virtual void getImageSize(int* width, int* height) = 0;
    // True when the drawing rectangle changed since the last call; the drawing size and the
    // desktop size then come out, each width << 16 | height.
    virtual bool View(uint32_t* drawing, uint32_t* desktop) = 0;
    // Shows the frame at the end of an update.
    virtual void present() = 0;
};

} // namespace vncview
