/*
 * Keeps the one meeting-window controller and takes it through room entry, leaving and the loss of
 * the session. initAction binds a fresh room adaptor, which quitMeetingRoom and OnSessionClosed
 * use to leave the room after closing the window. The pointer behind Single() is the shared state:
 * it decides whether instance() makes a new controller.
 */
#include "shell/TQWndMainFrameCtrl.h"

#include "shell/EntryWindowKit.h"
#include "shell/TQCommonString.h"
#include "shell/TQMainMenuController.h"
#include "shell/TQWndStartupRoomCtrl.h"

namespace {

TQWndMainFrameCtrl*& Single()
{
    static TQWndMainFrameCtrl* single = nullptr;
    return single;
}

qint32 ProductTypeOf(const ClientConfigObj& config)
{
    if (!config.config->bEnableVideo)
        return 2;
    // With video enabled, modes 1 and 3 give 0 and the rest give 1.
    return config.nInitWndMode == 1 || config.nInitWndMode == 3 ? 0 : 1;
}

} // namespace

TQWndMainFrameCtrl& TQWndMainFrameCtrl::instance()
{
    if (!Single())
        Single() = new TQWndMainFrameCtrl;
    return *Single();
}

// The pointer is emptied before the deletion is queued, so bExistInstance() is false at once and
// instance() can make a new controller while the old one still waits.
void TQWndMainFrameCtrl::destroyMainFrame()
{
    // Deleted later: this may run from one of the window's own callbacks.
    if (TQWndMainFrameCtrl* single = std::exchange(Single(), nullptr))
    {
        if (QWidget* window = single->window())
            window->hide();
        single->deleteLater();
    }
}

bool TQWndMainFrameCtrl::bExistInstance()
{
    return Single() != nullptr;
}

TQWndMainFrameCtrl::TQWndMainFrameCtrl() : m_productType(ProductTypeOf(*shell::ReadClientConfigObj())) {}

TQWndMainFrameCtrl::~TQWndMainFrameCtrl()
{
    // By the time a queued deletion runs, the pointer may name a newer controller, which must not
    // be cleared.
    if (Single() == this)
        Single() = nullptr;
}

QWidget* TQWndMainFrameCtrl::loadWindow()
{
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("TQWndMainFrame"));
    window->resize(960, 640);
    if (TQMainMenuController* menu = TQMainMenuController::instance())
        menu->AttachMenuBar(window);
    return window;
}

void TQWndMainFrameCtrl::languageChanged()
{
    window()->setWindowTitle(TQCommonString::getCommonStringByKey(QStringLiteral("MainTitle")));
}

void TQWndMainFrameCtrl::initAction()
{
    if (m_meetingRoomActionAdaptor)
        m_meetingRoomActionAdaptor->resetMeetingRoom();
    m_meetingRoomActionAdaptor = std::make_unique<MeetingRoomStateAdaptor>(this);
}

void TQWndMainFrameCtrl::quitMeetingRoom()
{
    close();
    if (m_meetingRoomActionAdaptor)
        m_meetingRoomActionAdaptor->exitMeetingRoom();
}

void TQWndMainFrameCtrl::OnSessionClosed(quint16 /*wSessionID*/)
{
    close();
    if (m_meetingRoomActionAdaptor)
        m_meetingRoomActionAdaptor->exitMeetingRoom();
    destroyMainFrame();
    TQWndStartupRoomCtrl& startup = TQWndStartupRoomCtrl::instance();
    startup.initAction();
    startup.setIsReconnectModel(true);
    if (StartUpRoomStateAdaptor* adaptor = startup.startupRoomActionAdaptor())
        adaptor->StartupMeetingRoom();
    startup.showTQWindow();
}
