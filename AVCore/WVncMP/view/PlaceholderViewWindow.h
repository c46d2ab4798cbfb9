// The on-screen viewer window until the desktop's own view exists: it keeps the frame buffer
// in the view's native format (32-bit little-endian 8-8-8 once created) and the drawing
// rectangle it is given, but has no view, so it presents nothing and takes no input.
#pragma once

#include "WVncMP/vncview/FrameWindow.h"

namespace vncview::view {

class PlaceholderViewWindow : public FrameWindow
{
public:
    PlaceholderViewWindow(Callback* callback, void* parent);
    ~PlaceholderViewWindow() override;

    // The parent cannot change.
    void setParent(void*) override {}
    void getImageSize(int* width, int* height) override;

protected:
    void ViewFormat(int* bitCount, uint32_t* compression) override;
    void CreateView(int width, int height, const tagRECT& rect) override;
    void ResizeView(int, int) override {}
    void SetViewRect(const tagRECT& rect) override { m_rect = rect; }
    tagRECT ViewRect() override { return m_rect; }
    // Without a view there is no drawing size to report.
    bool ViewSizes(const tagRECT&, uint32_t*, uint32_t*) override { return false; }
    void PresentFrame() override {}

private:
    tagRECT m_rect;
};

} // namespace vncview::view
