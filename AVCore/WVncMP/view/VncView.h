// The viewer's on-screen view without its toolkit: what the render tells it (callbacks, video
// format, image rectangle, frame, size, frames to show, removal, cursor), what the input chain
// reads of it (callbacks, image rectangle and size, the pointer and the modifier flags now) and
// the event entry points that hand its events to its event filter. A toolkit view (the Qt view
// of the meeting window) derives from it and supplies drawing, geometry and removal.
//
// Threads: the render calls from the viewer thread, the toolkit and the input chain run on the
// main thread; the state both sides read lives under a lock. A toolkit view hands frames and
// removal over to its own main thread.
#pragma once

#include "WVncMP/VncViewConfig.h"
#include "WVncMP/view/ViewEvent.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vncview::view {

// One presented frame, owned by the view: width x height pixels of bytesPerPixel bytes, rows
// top first without padding, in memory order blue, green, red, ignored.
struct ViewFrame
{
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    std::vector<uint8_t> pixels;
};

class VncView
{
public:
    using KeyEventFn = void (*)(uint32_t key, bool down);
    using PointerEventFn = void (*)(int32_t x, int32_t y, int32_t buttonMask);

    // The cursor a view shows without a name.
    static constexpr const char* kDefaultCursor = "rfbCursor";

    VncView() = default;
    virtual ~VncView();
    VncView(const VncView&) = delete;
    VncView& operator=(const VncView&) = delete;

    // From the render.
    void SetCallbacks(KeyEventFn key, PointerEventFn pointer);
    void SetVideoFormat(int width, int height, int bitsPerPixel);
    // Where the image is drawn, in view coordinates.
    void SetImageRect(const tagRECT& rect);
    virtual void SetViewFrame(const tagRECT& rect) = 0;
    // False when the view cannot tell its size.
    virtual bool GetViewSize(int* width, int* height) = 0;
    // Shows the frame; nothing before a video format was set.
    void Render(std::shared_ptr<const ViewFrame> frame);
    // Takes the view out of its parent (on the main thread, later).
    virtual void Remove() = 0;
    // An empty name stands for kDefaultCursor.
    void SetCursorTo(const std::string& name);

    // What the input chain reads.
    KeyEventFn KeyEventCB() const;
    PointerEventFn PointerEventCB() const;
    int ImageW() const;
    int ImageH() const;
    ViewRect ImageRect() const;
    std::string CursorName() const;
    // The pointer's position now, in view coordinates.
    virtual ViewPoint CurrentPointerPosition() const = 0;
    // The modifier flags of the event being handled now (caps lock re-synchronisation).
    virtual uint32_t CurrentModifierFlags() const = 0;

    // The filter that receives the view's events; owned by the view from now on. A toolkit
    // view clears it (null) in its own destructor: the filter's teardown still asks the view.
    void SetEventFilter(std::unique_ptr<IViewEventFilter> filter);
    IViewEventFilter* EventFilter() const { return m_filter.get(); }

    // Event entry points of the toolkit view: forwarded unchanged to the filter.
    void MouseDown(const ViewEvent& e);
    void MouseUp(const ViewEvent& e);
    void RightMouseDown(const ViewEvent& e);
    void RightMouseUp(const ViewEvent& e);
    void OtherMouseDown(const ViewEvent& e);
    void OtherMouseUp(const ViewEvent& e);
    void MouseMoved(const ViewEvent& e);
    void MouseDragged(const ViewEvent& e);
    void RightMouseDragged(const ViewEvent& e);
    void OtherMouseDragged(const ViewEvent& e);
    void ScrollWheel(const ViewEvent& e);
    void KeyDown(const ViewEvent& e);
    void KeyUp(const ViewEvent& e);
    void FlagsChanged(const ViewEvent& e);

protected:
    // The toolkit's side, each called after the state changed and outside the lock.
    virtual void PresentFrame(std::shared_ptr<const ViewFrame> frame) = 0;
    virtual void ImageRectChanged() {}
    virtual void CursorChanged() {}

private:
    template <typename Entry>
    void Forward(Entry entry, const ViewEvent& e);

    mutable std::mutex m_lock;
    KeyEventFn m_keyEvent = nullptr;
    PointerEventFn m_pointerEvent = nullptr;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    int m_bytesPerPixel = 0;
    ViewRect m_imageRect;
    std::string m_cursor = kDefaultCursor;
    std::unique_ptr<IViewEventFilter> m_filter;
};

} // namespace vncview::view
