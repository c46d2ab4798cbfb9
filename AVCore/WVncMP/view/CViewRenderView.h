// The on-screen viewer's render: owns the toolkit view inside the caller's parent, letterboxes
// the desktop into the view's size and hands the view each presented frame. A view that could
// not be made is tried again while frames arrive, for 15 seconds after the first attempt.
// Viewer thread only.
#pragma once

#include "WVideo/image/BitmapInfoHeader.h"
#include "WVncMP/VncViewConfig.h"
#include "WVncMP/view/VncView.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vncview::view {

class CViewRenderView
{
public:
    // Milliseconds of a monotonic clock, differences taken in 32 bits.
    using TickSource = std::function<uint32_t()>;
    static constexpr uint32_t kRecreateWindowMs = 15000;

    // Without a tick source the system up-time clock is used.
    explicit CViewRenderView(TickSource ticks = {});
    ~CViewRenderView();
    CViewRenderView(const CViewRenderView&) = delete;
    CViewRenderView& operator=(const CViewRenderView&) = delete;

    // Makes the view in parent (anything earlier is destroyed); false when no view came.
    bool Create(void* parent);
    void Destroy();
    // Letterboxes the input size into the view; false without an input size or a view size.
    bool Fit();
    // Copies one frame of the input format (stride in bytes) and hands the copy to the view.
    // A frame of another size than the input format is dropped.
    void Render(const uint8_t* pixels, int width, int height, int strideBytes);
    void SetDstRect(const tagRECT& rect);
    tagRECT GetDstRect() const { return m_dst; }
    tagRECT GetFittedRect() const { return m_fitted; }
    bool GetViewSize(int* width, int* height) const;
    // False (the format kept) for an empty size.
    bool SetVideoFormat(const BitmapInfoHeader& format);
    void SetCallbacks(VncView::KeyEventFn key, VncView::PointerEventFn pointer);
    BitmapInfoHeader GetOutputFormat() const { return m_out; }
    VncView* View() const { return m_view.get(); }

private:
    bool MakeView(void* parent);

    TickSource m_ticks;
    tagRECT m_dst;
    tagRECT m_fitted;
    BitmapInfoHeader m_in{};
    BitmapInfoHeader m_out{};
    void* m_pParent = nullptr;
    std::shared_ptr<VncView> m_view;
    uint32_t m_createTick = 0;
    int m_viewWidth = 0;
    int m_viewHeight = 0;
    VncView::KeyEventFn m_keyEvent = nullptr;
    VncView::PointerEventFn m_pointerEvent = nullptr;
};

} // namespace vncview::view
