/*
 * Holds the state that the render writes and the input chain reads, guarded by one mutex that a
 * call holds just while it touches the fields. SetImageRect, Render and SetCursorTo let the lock
 * go before they call the hook a toolkit view overrides. Getters return copies, so a caller needs
 * no lock to use the result. Input events take a separate path: Forward passes them straight to
 * m_filter, which m_lock does not cover.
 */
#include "WVncMP/view/VncView.h"

namespace vncview::view {

VncView::~VncView() = default;

void VncView::SetCallbacks(KeyEventFn key, PointerEventFn pointer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_keyEvent = key;
    m_pointerEvent = pointer;
}

void VncView::SetVideoFormat(int width, int height, int bitsPerPixel)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_imageWidth = width;
    m_imageHeight = height;
    // Whole bytes: 32 bits give 4. Anything below 8 bits gives 0, which Render treats the same as
    // no format.
    m_bytesPerPixel = bitsPerPixel / 8;
}

void VncView::SetImageRect(const tagRECT& rect)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Edges become origin and size: left 10 and right 110 give x 10 and width 100.
        m_imageRect = {static_cast<double>(rect.left), static_cast<double>(rect.top),
                       static_cast<double>(rect.right - rect.left), static_cast<double>(rect.bottom - rect.top)};
    }
    // The inner block has released m_lock by now. std::mutex is not recursive, so an override that
    // calls ImageRect() would deadlock if this ran under the lock.
    ImageRectChanged();
}

void VncView::Render(std::shared_ptr<const ViewFrame> frame)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_bytesPerPixel == 0 || !frame)
            return;
    }
    PresentFrame(std::move(frame));
}

void VncView::SetCursorTo(const std::string& name)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_cursor = name.empty() ? kDefaultCursor : name;
    }
    CursorChanged();
}

VncView::KeyEventFn VncView::KeyEventCB() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_keyEvent;
}

VncView::PointerEventFn VncView::PointerEventCB() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pointerEvent;
}

int VncView::ImageW() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_imageWidth;
}

int VncView::ImageH() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_imageHeight;
}

ViewRect VncView::ImageRect() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_imageRect;
}

std::string VncView::CursorName() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cursor;
}

void VncView::SetEventFilter(std::unique_ptr<IViewEventFilter> filter)
{
    // The previous filter is destroyed here, on the calling thread. unique_ptr stores the new
    // pointer first, so EventFilter() already answers the new filter while the old one is torn
    // down.
    m_filter = std::move(filter);
}

// Entry is a pointer to a member of IViewEventFilter, which lets the entry points below share one
// null check.
template <typename Entry>
void VncView::Forward(Entry entry, const ViewEvent& e)
{
    // The filter lives on the main thread with the events; a view without one drops them.
    if (m_filter)
        (m_filter.get()->*entry)(e);
}

void VncView::MouseDown(const ViewEvent& e) { Forward(&IViewEventFilter::MouseDown, e); }
void VncView::MouseUp(const ViewEvent& e) { Forward(&IViewEventFilter::MouseUp, e); }
void VncView::RightMouseDown(const ViewEvent& e) { Forward(&IViewEventFilter::RightMouseDown, e); }
void VncView::RightMouseUp(const ViewEvent& e) { Forward(&IViewEventFilter::RightMouseUp, e); }
void VncView::OtherMouseDown(const ViewEvent& e) { Forward(&IViewEventFilter::OtherMouseDown, e); }
void VncView::OtherMouseUp(const ViewEvent& e) { Forward(&IViewEventFilter::OtherMouseUp, e); }
void VncView::MouseMoved(const ViewEvent& e) { Forward(&IViewEventFilter::MouseMoved, e); }
void VncView::MouseDragged(const ViewEvent& e) { Forward(&IViewEventFilter::MouseDragged, e); }
void VncView::RightMouseDragged(const ViewEvent& e) { Forward(&IViewEventFilter::RightMouseDragged, e); }
void VncView::OtherMouseDragged(const ViewEvent& e) { Forward(&IViewEventFilter::OtherMouseDragged, e); }
void VncView::ScrollWheel(const ViewEvent& e) { Forward(&IViewEventFilter::ScrollWheel, e); }
void VncView::KeyDown(const ViewEvent& e) { Forward(&IViewEventFilter::KeyDown, e); }
void VncView::KeyUp(const ViewEvent& e) { Forward(&IViewEventFilter::KeyUp, e); }
void VncView::FlagsChanged(const ViewEvent& e) { Forward(&IViewEventFilter::FlagsChanged, e); }

} // namespace vncview::view
