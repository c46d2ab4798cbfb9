// Where the palette sits: its top-left corner on the top-left corner of the whiteboard's drawing
// area of the meeting window, beside the chat panel and above the status bar, or on the window's
// left edge when a full area fills the full-screen meeting window. The meeting window asks for it
// through the seam the palette installs.
#include "whiteboard/palette/TQMarkToolWhiteBoardCtrl.h"

#include "meeting/hosts/BoardHost.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/KeyWindow.h"

#include <QEvent>
#include <QScreen>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace whiteboard {

QWidget* TQMarkToolWhiteBoardCtrl::meetingWindow()
{
    // Only a meeting window that exists: placing the palette never opens one.
    QWidget* meeting = meeting::MeetingBoardHost()->window();
    if (meeting)
        WatchMeetingWindow(*meeting);
    return meeting;
}

void TQMarkToolWhiteBoardCtrl::WatchMeetingWindow(QWidget& window)
{
    QWidget* meeting = &window;
    if (meeting == m_watchedMeetingWindow)
        return;
    if (m_watchedMeetingWindow)
        m_watchedMeetingWindow->removeEventFilter(this);
    m_watchedMeetingWindow = meeting;
    m_followMeetingWindow = false;
    meeting->installEventFilter(this);
}

void TQMarkToolWhiteBoardCtrl::KeepAboveMeetingWindow(QWidget& meeting)
{
    QWidget* palette = window();
    // The tie is between the window system's windows, which both need.
    palette->winId();
    meeting.winId();
    QWindow* own = palette->windowHandle();
    QWindow* parent = meeting.windowHandle();
    if (!own || !parent || own->transientParent() == parent)
        return;
    // The window system hears of the transient parent when the palette is mapped.
    const bool shown = palette->isVisible();
    if (shown)
        palette->hide();
    own->setTransientParent(parent);
    if (shown)
        palette->show();
}

void TQMarkToolWhiteBoardCtrl::WatchedMeetingWindowEvent(const QEvent& event)
{
    QWidget& meeting = *m_watchedMeetingWindow;
    if (event.type() == QEvent::WindowStateChange)
    {
        // Only noted: the frame to go back to when full screen ends.
        const auto& change = static_cast<const QWindowStateChangeEvent&>(event);
        if (meeting.isFullScreen() && !change.oldState().testFlag(Qt::WindowFullScreen))
            m_normalMeetingFrame = meeting.geometry();
    }
    else if ((event.type() == QEvent::Resize || event.type() == QEvent::Move) && m_followMeetingWindow)
    {
        resetOriginRect();
        if (meeting.geometry() == m_meetingTarget)
            m_followMeetingWindow = false;
    }
}

void TQMarkToolWhiteBoardCtrl::FollowMeetingWindow()
{
    resetOriginRect();
    if (!m_watchedMeetingWindow)
        return;
    QWidget& meeting = *m_watchedMeetingWindow;
    // The window manager moves and resizes the window after a change, in steps of its own and
    // without a word when it is done: the palette follows each step until the window has the
    // frame it was going to (the screen, or the frame it had before full screen).
    m_meetingTarget = meeting.isFullScreen() && meeting.screen() ? meeting.screen()->geometry() : m_normalMeetingFrame;
    m_followMeetingWindow = m_meetingTarget.isValid() && meeting.geometry() != m_meetingTarget;
}

void TQMarkToolWhiteBoardCtrl::windowDidBecomeKey()
{
    // The palette never keeps the keyboard: typing goes on into the meeting window.
    if (QWidget* meeting = meetingWindow())
        platform::ui::MakeKeyWindow(*meeting);
}

void TQMarkToolWhiteBoardCtrl::resetOriginRect()
{
    QWidget* meeting = meetingWindow();
    QWidget* palette = window();
    if (!meeting || !palette)
        return;
    const std::shared_ptr<BoardHost> host = meeting::MeetingBoardHost();
    // Bottom-left screen coordinates, as the layout is described.
    const QRectF meetingFrame = platform::ui::Frame(*meeting);
    const QSizeF size = palette->size();
    MeetingDataPanel* dataArea = host->viewCtrl_MeetingDataArea();
    const qreal wbHeight = dataArea ? static_cast<qreal>(dataArea->getWBHeight()) : 0;
    const std::shared_ptr<RoomWndStateObj> state = host->MainframeWndState();
    const bool fullArea = state && state->fullArea && !state->fullArea->idSet.isEmpty();
    QPointF origin;
    if (host->isMainframeFullScreen() && fullArea)
        origin = QPointF(meetingFrame.x(), meetingFrame.y() + wbHeight - size.height());
    else
    {
        MeetingChatPanel* chat = host->viewCtrl_Chat();
        MeetingStatusPanel* status = host->viewCtrl_StatusBar();
        const qreal chatWidth = chat && chat->view() ? chat->view()->width() : 0;
        const qreal statusHeight = status && status->view() ? status->view()->height() : 0;
        origin = QPointF(meetingFrame.x() + chatWidth, meetingFrame.y() + statusHeight + wbHeight - size.height());
    }
    platform::ui::SetFrame(*palette, QRectF(origin, size));
}

} // namespace whiteboard
