// The connection's window operations: the tracking rectangle over the view (mouse-moved events
// only while the pointer is inside), the four edge rectangles and edge scrolling of full
// screen, the switch between window and full screen, and the reconnect timer.
#include "viewerinput/RFBConnection.h"

#include "viewerinput/EventFilter.h"

#include <algorithm>

namespace vncview::input {

namespace {

// The lower bounds count as inside and the upper ones do not: with x 0 and width 100, a pointer at
// 0 is in and one at 100 is out.
bool Contains(const view::ViewRect& r, view::ViewPoint p)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

} // namespace

void RFBConnection::WindowDidBecomeKey()
{
    InstallMouseMovedTrackingRect();
}

void RFBConnection::WindowDidDeminiaturize()
{
    InstallMouseMovedTrackingRect();
}

void RFBConnection::WindowDidMiniaturize()
{
    RemoveMouseMovedTrackingRect();
}

void RFBConnection::WindowDidResignKey()
{
    RemoveMouseMovedTrackingRect();
    // Keys and buttons held when the window lost the keyboard would stay pressed remotely.
    ClearAllEmulationStates();
}

void RFBConnection::WindowWillClose()
{
    // Cleared before the call because TerminateConnection closes whatever window it still finds,
    // and this one is already closing. When the close began in TerminateConnection itself,
    // m_terminating makes the second call return at once.
    m_window = nullptr;
    TerminateConnection(std::nullopt);
}

void RFBConnection::SetScrollers(bool horizontal, bool vertical)
{
    // Kept even without a window, since WindowDidResize and the switch to full screen apply these
    // two values again.
    m_horizontalScroll = horizontal;
    m_verticalScroll = vertical;
    if (m_window)
        m_window->SetScrollers(horizontal, vertical);
}

void RFBConnection::WindowDidResize()
{
    if (!m_window)
        return;
    m_window->SetScrollers(m_horizontalScroll, m_verticalScroll);
    if (m_isFullscreen) {
        // The edge strips are computed from the scroll view's bounds when installed, so a new size
        // needs new strips. In a window there are none to renew.
        RemoveFullscreenTrackingRects();
        InstallFullscreenTrackingRects();
    }
}

void RFBConnection::ViewFrameDidChange()
{
    // The old rectangle must go first: installing overwrites m_mouseMovedTrackingTag, the only
    // handle by which it can be removed.
    RemoveMouseMovedTrackingRect();
    InstallMouseMovedTrackingRect();
    if (m_window)
        m_window->InvalidateCursorRects();
}

void RFBConnection::InstallMouseMovedTrackingRect()
{
    if (!m_window)
        return;
    const view::ViewRect visible = VisibleRect();
    // A pointer that is already inside turns mouse-moved events on right here, without waiting for
    // MouseEntered.
    const bool inside = Contains(visible, m_window->PointerInView());
    m_mouseMovedTrackingTag = m_window->AddTrackingRect(visible, inside);
    if (inside)
        m_window->SetAcceptsMouseMovedEvents(true);
}

void RFBConnection::RemoveMouseMovedTrackingRect()
{
    if (!m_window)
        return;
    if (m_mouseMovedTrackingTag)
        m_window->RemoveTrackingRect(m_mouseMovedTrackingTag);
    // Zero stands for no rectangle, so a second removal skips RemoveTrackingRect and only switches
    // the events off again.
    m_mouseMovedTrackingTag = 0;
    m_window->SetAcceptsMouseMovedEvents(false);
}

void RFBConnection::InstallFullscreenTrackingRects()
{
    if (!m_window)
        return;
    const view::ViewRect b = m_window->ScrollViewBounds();
    const double t = kEdgeThickness;
    // Four strips lie just within the bounds and overlap at the corners. With bounds at 0,0 of 800
    // by 600, the right strip starts at x = 800 - t and the bottom one at y = 600 - t.
    const view::ViewRect edges[4] = {
        {b.x, b.y, t, b.height},                  // left
        {b.x, b.y, b.width, t},                   // top
        {b.x + b.width - t, b.y, t, b.height},    // right
        {b.x, b.y + b.height - t, b.width, t},    // bottom
    };
    for (size_t i = 0; i < 4; ++i)
        m_edgeTags[i] = m_window->AddTrackingRect(edges[i], false);
}

void RFBConnection::RemoveFullscreenTrackingRects()
{
    // Done ahead of the window check, so that scrolling stops even when m_window is already null.
    EndFullscreenScrolling();
    if (!m_window)
        return;
    for (TrackingTag& tag : m_edgeTags) {
        if (tag)
            m_window->RemoveTrackingRect(tag);
        tag = 0;
    }
}

void RFBConnection::MouseEntered(TrackingTag tag)
{
    // Tags of removed rectangles are reset to 0, so a zero tag would otherwise match one of them
    // and be taken for a real rectangle.
    if (!tag)
        return;
    if (tag == m_mouseMovedTrackingTag) {
        if (m_window)
            m_window->SetAcceptsMouseMovedEvents(true);
    } else if (std::find(m_edgeTags.begin(), m_edgeTags.end(), tag) != m_edgeTags.end()) {
        m_currentTrackingTag = tag;
        if (m_isFullscreen)
            BeginFullscreenScrolling();
    }
}

void RFBConnection::MouseExited(TrackingTag tag)
{
    if (!tag)
        return;
    if (tag == m_mouseMovedTrackingTag) {
        if (m_window)
            m_window->SetAcceptsMouseMovedEvents(false);
    } else if (std::find(m_edgeTags.begin(), m_edgeTags.end(), tag) != m_edgeTags.end()) {
        EndFullscreenScrolling();
    }
}

void RFBConnection::BeginFullscreenScrolling()
{
    // Ends a running timer first, so moving from one edge strip straight into another leaves a
    // single repeating timer. It keeps ticking until EndFullscreenScrolling drops it.
    EndFullscreenScrolling();
    m_autoscrollTimer = m_timers.Schedule(kFullscreenScrollSeconds, true, [this] {
        if (m_window)
            m_window->ReflectScrolledClipView();
    });
}

void RFBConnection::EndFullscreenScrolling()
{
    m_autoscrollTimer.reset();
}

void RFBConnection::ToggleFullscreenMode()
{
    if (m_isFullscreen)
        MakeConnectionWindowed();
    else
        MakeConnectionFullscreen();
}

WindowSize RFBConnection::MaxSizeForWindowSize(const WindowSize& size) const
{
    // No larger than the desktop: beyond it the window would only show empty margins.
    const view::VncView* v = m_filter.GetView();
    // Without a view or an image size there is nothing to limit by, and the size passes unchanged.
    // Otherwise each side is limited separately: 1920 by 1080 over a 1024 by 1200 desktop gives
    // 1024 by 1080.
    if (!v || v->ImageW() <= 0 || v->ImageH() <= 0)
        return size;
    return {std::min(size.width, static_cast<double>(v->ImageW())),
            std::min(size.height, static_cast<double>(v->ImageH()))};
}

void RFBConnection::ConnectionWillGoFullscreen(int returnCode)
{
    if (returnCode != 1 || !m_window)
        return;
    // Frame and style are saved while the window still has its windowed form;
    // MakeConnectionWindowed hands both back to LeaveFullscreen.
    m_windowedFrame = m_window->Frame();
    m_styleMask = m_window->StyleMask();
    if (m_owner)
        m_owner->MakeAllConnectionsWindowed();
    // Checked again because m_window may have been cleared during the owner's call.
    if (!m_window)
        return;
    // The main display is not captured: the desktop has no such call here; the window covers
    // the screen instead.
    m_window->EnterFullscreen();
    // Set before WindowDidResize runs, which renews the edge strips only in full screen.
    m_isFullscreen = true;
    m_window->SetMaxSize(MaxSizeForWindowSize(m_window->ScreenSize()));
    m_window->SetScrollers(m_horizontalScroll, m_verticalScroll);
    InstallFullscreenTrackingRects();
    WindowDidResize();
    m_window->MakeViewFirstResponder();
    m_window->BringToFront();
}

void RFBConnection::MakeConnectionWindowed()
{
    if (!m_window)
        return;
    RemoveFullscreenTrackingRects();
    m_window->LeaveFullscreen(m_windowedFrame, m_styleMask);
    // Cleared before WindowDidResize below, which would otherwise install the edge strips again on
    // a windowed connection.
    m_isFullscreen = false;
    m_window->SetMaxSize(MaxSizeForWindowSize({m_windowedFrame.width, m_windowedFrame.height}));
    m_window->SetTitle(m_titleString);
    m_window->MakeViewFirstResponder();
    WindowDidResize();
    m_window->BringToFront();
    ViewFrameDidChange();
}

void RFBConnection::ReconnectTimerTimeout()
{
    ResetReconnectTimer();
    m_autoReconnect = true;
}

} // namespace vncview::input
