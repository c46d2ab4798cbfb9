// The chat pop-out window: while a panel fills the full-screen meeting window, the chat panel's
// chat area moves into a small window of its own above the meeting window, and back afterwards.
#include "meeting/window/TQWndMainFrameCtrl.h"

#include "meeting/layout/MeetingPaneViews.h"
#include "shell/TQCommonString.h"

namespace
{

constexpr QSize kChatPopSize(320, 480);

} // namespace

QWidget* TQWndMainFrameCtrl::wnd_ChatPopWindow()
{
    if (!m_wndChatPopWindow)
    {
        // A tool window of the meeting window: it stays above it, also in full screen.
        auto* pop = new meeting::FillPane("wnd_ChatPopWindow", window());
        pop->setWindowFlags(Qt::Tool);
        pop->resize(kChatPopSize);
        pop->setWindowTitle(
            TQCommonString::getCommonStringByKey(QStringLiteral("mainframeWnd_ChatWnd_Title")));
        m_wndChatPopWindow = pop;
    }
    return m_wndChatPopWindow;
}

void TQWndMainFrameCtrl::makePopupChatWindow()
{
    QWidget* area = m_panels.chat->view_ChatArea();
    QWidget* pop = wnd_ChatPopWindow();
    if (!area || area->parentWidget() == pop)
        return;
    // The pop-out's size is that of its content: Qt keeps the title bar outside it.
    meeting::PutInto(*pop, *area);
    area->show();
}

void TQWndMainFrameCtrl::restoreChatWindow()
{
    QWidget* area = m_panels.chat->view_ChatArea();
    if (!area || !m_wndChatPopWindow || area->parentWidget() != m_wndChatPopWindow)
        return;
    if (m_wndChatPopWindow->isVisible())
        m_wndChatPopWindow->close();
    m_panels.chat->restoreFromPopWindow();
}

void TQWndMainFrameCtrl::showChatWindow()
{
    QWidget* pop = wnd_ChatPopWindow();
    if (pop->isVisible())
        return;
    pop->show();
    pop->raise();
    pop->activateWindow();
}
