/*
 * Keeps one meeting window at a time behind a shared pointer that instance() fills on demand and
 * destroyMainFrame() empties. The product type is taken from the client config once, at
 * construction. When a session closes, the window closes, any adaptor exits the room, the instance
 * is retired and the startup controller is told to reconnect.
 */
#include "TestMeetingWindow.h"

#include "shell/EntryWindowKit.h"
#include "shell/TQCommonString.h"
#include "shell/rooms/TQWndStartupRoomCtrl.h"
#include "shell/start/TQMainMenuController.h"

namespace {

TestMeetingWindow*& Single()
{
    static TestMeetingWindow* single = nullptr;
    return single;
}

// Video off gives 2 whatever the mode; with video on, modes 1 and 3 give 0 and the rest 1.
qint32 ProductTypeOf(const ClientConfigObj& config)
{
    if (!config.config->bEnableVideo)
        return 2;
    return config.nInitWndMode == 1 || config.nInitWndMode == 3 ? 0 : 1;
}

} // namespace

TestMeetingWindow& TestMeetingWindow::instance()
{
    if (!Single())
        Single() = new TestMeetingWindow;
    return *Single();
}

void TestMeetingWindow::destroyMainFrame()
{
    // Deleted later: this may run from one of the window's own callbacks.
    if (TestMeetingWindow* single = std::exchange(Single(), nullptr))
    {
        if (QWidget* window = single->window())
            window->hide();
        single->deleteLater();
    }
}

bool TestMeetingWindow::bExistInstance()
{
    return Single() != nullptr;
}

TestMeetingWindow::TestMeetingWindow() : m_productType(ProductTypeOf(*shell::ReadClientConfigObj())) {}

TestMeetingWindow::~TestMeetingWindow()
{
    // Deletion is deferred, so the pointer may already hold a newer window that must stay
    // registered.
    if (Single() == this)
        Single() = nullptr;
}

QWidget* TestMeetingWindow::loadWindow()
{
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("TQWndMainFrame"));
    window->resize(960, 640);
    if (TQMainMenuController* menu = TQMainMenuController::instance())
        menu->AttachMenuBar(window, TQMainMenuController::MenuBarKind::Meeting);
    return window;
}

void TestMeetingWindow::languageChanged()
{
    window()->setWindowTitle(TQCommonString::getCommonStringByKey(QStringLiteral("MainTitle")));
}

void TestMeetingWindow::initAction()
{
    // Reset comes first because the assignment below destroys the old adaptor.
    if (m_meetingRoomActionAdaptor)
        m_meetingRoomActionAdaptor->resetMeetingRoom();
    m_meetingRoomActionAdaptor = std::make_unique<MeetingRoomStateAdaptor>(this);
}

void TestMeetingWindow::quitMeetingRoom()
{
    close();
    if (m_meetingRoomActionAdaptor)
        m_meetingRoomActionAdaptor->exitMeetingRoom();
}

void TestMeetingWindow::OnSessionClosed(quint16 /*wSessionID*/)
{
    close();
    if (m_meetingRoomActionAdaptor)
        m_meetingRoomActionAdaptor->exitMeetingRoom();
    // Unregister before reconnecting, so that a later instance() call builds a fresh window
    // instead of returning this one.
    destroyMainFrame();
    TQWndStartupRoomCtrl::instance().reconnectMeetingRoom();
}
