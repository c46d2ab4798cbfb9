/*
 * Backs the start-up room controller with an empty window and a record of calls. The action, start
 * and update methods append a string to m_asked, so the list shows which requests arrived and in
 * what order. Only startupMeetingRoom passes its request on, to the adaptor that initAction
 * creates, so initAction has to run first for the request to get there.
 */
#include "shell/TQWndStartupRoomCtrl.h"

#include "shell/ProcessWindow.h"
#include "shell/TQMainMenuController.h"

#include <QWidget>

namespace {

QWidget* EmptyWindow(const char* name)
{
    auto* window = new QWidget;
    window->setObjectName(QLatin1String(name));
    window->resize(640, 480);
    // Without a main menu the window is still returned, only with no menu bar.
    if (TQMainMenuController* menu = TQMainMenuController::instance())
        menu->AttachMenuBar(window);
    return window;
}

} // namespace

TQWndStartupRoomCtrl& TQWndStartupRoomCtrl::instance()
{
    return ProcessWindow<TQWndStartupRoomCtrl>::instance();
}

TQWndStartupRoomCtrl* TQWndStartupRoomCtrl::existing()
{
    return ProcessWindow<TQWndStartupRoomCtrl>::existing();
}

QWidget* TQWndStartupRoomCtrl::loadWindow()
{
    return EmptyWindow("TQWndStartupRoom");
}

void TQWndStartupRoomCtrl::initAction()
{
    m_asked.push_back(QStringLiteral("initAction"));
    // A repeated call keeps the existing adaptor and only clears its callback; the first call
    // creates it with a null one.
    if (m_startupRoomActionAdaptor)
        m_startupRoomActionAdaptor->setUICallback(nullptr);
    else
        m_startupRoomActionAdaptor = std::make_unique<StartUpRoomStateAdaptor>(nullptr);
}

void TQWndStartupRoomCtrl::onBeforShowWindow()
{
    m_asked.push_back(QStringLiteral("showTQWindow"));
}

void TQWndStartupRoomCtrl::startupMeetingRoom()
{
    m_asked.push_back(QStringLiteral("startupMeetingRoom"));
    if (m_startupRoomActionAdaptor)
        m_startupRoomActionAdaptor->StartupMeetingRoom();
}

void TQWndStartupRoomCtrl::startMeetingRoom()
{
    m_asked.push_back(QStringLiteral("startMeetingRoom"));
}

void TQWndStartupRoomCtrl::OnCheckUpdateFail(int result)
{
    m_asked.push_back(QStringLiteral("OnCheckUpdateFail:%1").arg(result));
}

void TQWndStartupRoomCtrl::OnNotNeedUpdate()
{
    m_asked.push_back(QStringLiteral("OnNotNeedUpdate"));
}

void TQWndStartupRoomCtrl::OnNeedUpdate(bool force, const QString& updateVersion, const QStringList& /*downloadUrl*/)
{
    // A forced update to "2.1" is recorded as "OnNeedUpdate:1:2.1"; the download addresses are
    // left out.
    m_asked.push_back(QStringLiteral("OnNeedUpdate:%1:%2").arg(force ? 1 : 0).arg(updateVersion));
}

void TQWndStartupRoomCtrl::setIsReconnectModel(bool reconnect)
{
    m_asked.push_back(QStringLiteral("setIsReconnectModel:%1").arg(reconnect ? 1 : 0));
}
