// The on-screen viewer window: keeps the frame buffer in the view's native pixel format
// (32-bit little-endian 8-8-8 once the view exists), makes its toolkit view through the render
// on the first drawing operation and has the render show the frame at each update end. Input
// from the view reaches the connection through two plain callbacks that use the callback of
// the window constructed last; only that window receives input, and none once it is destroyed.
#pragma once

#include "WVncMP/view/CViewRenderView.h"
#include "WVncMP/vncview/FrameWindow.h"

namespace vncview::view {

class CViewWindowView : public FrameWindow
{
public:
    CViewWindowView(Callback* callback, void* parent, CViewRenderView::TickSource ticks = {});
    ~CViewWindowView() override;

    // The parent cannot change.
    void setParent(void*) override {}
    void getImageSize(int* width, int* height) override;

    // The view's callbacks: to the last constructed window's connection; dropped when there is
    // none. Main thread.
    static void skeyEventcb(uint32_t key, bool down);
    static void spointerEventcb(int32_t x, int32_t y, int32_t buttonMask);
    // Asks the last constructed window's connection for an update.
    static void srequestUpdatecb();

    const CViewRenderView& render() const { return m_render; }

protected:
    void ViewFormat(int* bitCount, uint32_t* compression) override;
    void CreateView(int width, int height, const tagRECT& rect) override;
    void ResizeView(int width, int height) override;
    void SetViewRect(const tagRECT& rect) override;
    tagRECT ViewRect() override { return m_render.GetDstRect(); }
    bool ViewSizes(const tagRECT& rect, uint32_t* drawing, uint32_t* desktop) override;
    void PresentFrame() override;

private:
    void SetRenderSize(int width, int height);
    void RenderFrame();

    CViewRenderView m_render;
};

} // namespace vncview::view
