// What the viewer's two windows share: the frame buffer in the window's own pixel format, the
// cursor shape, and the window's life before and after its view exists. Sizes and rectangles
// given before the first drawing operation are kept pending; that operation creates the view
// and hands them over. A concrete window supplies the view: its native format, its drawing
// rectangle, and what showing a frame means.
#pragma once

#include "WVncMP/rfb/pixels/Cursor.h"
#include "WVncMP/view/ViewerPixelBuffer.h"
#include "WVncMP/vncview/CViewWindow.h"

#include <memory>

namespace vncview {

class FrameWindow : public CViewWindow
{
public:
    ~FrameWindow() override;

    int queryStatus() override { return 0; }
    void setZoomPercent(int) override {}
    void setMouseAutoScroll(bool) override {}
    void* getViewHandle() override { return nullptr; }
    void setName(const char*) override {}
    void notifyEvent() override {}
    void setIntParam(int) override {}
    void updateEnded() override {}
    void serverCutText(const char*, int) override {}
    void colourMapChanged(int, int) override {}

    rfb::PixelFormat getNativePF() override;
    void setServerPF(const rfb::PixelFormat& pf) override;
    rfb::PixelFormat getPF() override { return m_frame->getInPF(); }
    void setSize(int width, int height) override;
    void setColourMapEntries(int first, int count, const uint16_t* rgbs) override;
    void setCursor(int width, int height, const rfb::Point& hotspot, const void* pixels,
                   const void* mask) override;
    void fillRect(const rfb::Rect& r, uint32_t pixel) override;
    void imageRect(const rfb::Rect& r, const void* pixels) override;
    void copyRect(const rfb::Rect& r, int srcX, int srcY) override;
    void setRect(const tagRECT& rect) override;
    tagRECT getRect() override;
    bool View(uint32_t* drawing, uint32_t* desktop) override;
    void present() override;

    bool created() const { return m_bCreated; }
    const ViewerPixelBuffer& frame() const { return *m_frame; }
    const rfb::Cursor& cursor() const { return m_cursor; }

protected:
    // name is the window's class name in its log lines.
    FrameWindow(const char* name, Callback* callback, void* parent, std::unique_ptr<ViewerPixelBuffer> frame);

    // The bit count and compression of what the view draws.
    virtual void ViewFormat(int* bitCount, uint32_t* compression) = 0;
    // Makes the view, sized to the pending size, with the pending drawing rectangle.
    virtual void CreateView(int width, int height, const tagRECT& rect) = 0;
    virtual void ResizeView(int width, int height) = 0;
    // A new drawing rectangle for a created view.
    virtual void SetViewRect(const tagRECT& rect) = 0;
    virtual tagRECT ViewRect() = 0;
    // The drawing size and the desktop size of a created view whose rectangle changed.
    virtual bool ViewSizes(const tagRECT& rect, uint32_t* drawing, uint32_t* desktop) = 0;
    virtual void PresentFrame() = 0;

    ViewerPixelBuffer& frameBuffer() { return *m_frame; }
    void* parent() const { return m_pParent; }
    void setParentPointer(void* parent) { m_pParent = parent; }
    bool hasPixels() const { return m_frame->data() != nullptr; }
    const char* name() const { return m_name; }
    Callback* callback() const { return m_pCallback; }

private:
    void EnsureCreated();

    const char* m_name;
    Callback* m_pCallback;
    void* m_pParent;
    rfb::Cursor m_cursor;
    std::unique_ptr<ViewerPixelBuffer> m_frame;
    tagRECT m_lastReported;
    bool m_bCreated = false;
    int m_pendingWidth = 0;
    int m_pendingHeight = 0;
    tagRECT m_pendingRect;
};

// width << 16 | height, each cut to 16 bits.
uint32_t PackSize(int width, int height);

} // namespace vncview
