/*
 * Forwards the calls of the meeting's settings window interface to one shell controller, which the
 * constructor creates and this object owns.
 */
#include "meeting/settings/SystemSetWindow.h"

#include "shell/settings/SystemSetMeetingLink.h"
#include "shell/settings/TQWndSystemSetCtrl.h"

SystemSetWindow::SystemSetWindow(SystemSetMeetingLink& link)
{
    setSystemSetMeetingLink(&link);
    m_controller = std::make_unique<TQWndSystemSetCtrl>();
}

// Defaulted here because destroying the unique_ptr needs the complete TQWndSystemSetCtrl, which
// the header only forward-declares.
SystemSetWindow::~SystemSetWindow() = default;

void SystemSetWindow::showTQWindow()
{
    m_controller->showTQWindow();
}

bool SystemSetWindow::isVisible()
{
    return m_controller->isWindowVisible();
}

void SystemSetWindow::close()
{
    // m_controller is not reset, so the controller object itself stays owned here until the
    // destructor runs.
    m_controller->destroy();
}

void SystemSetWindow::languageChanged()
{
    m_controller->languageChanged();
}

void SystemSetWindow::initDefaultCarema()
{
    m_controller->initDefaultCarema();
}

void SystemSetWindow::initVideoDeviceParam()
{
    m_controller->initVideoDeviceParam();
}

void SystemSetWindow::initVideo()
{
    m_controller->initVideo();
}

qint32 SystemSetWindow::videoResolution()
{
    return m_controller->videoResolution();
}

void SystemSetWindow::remoteSystemSet(const std::shared_ptr<VideoParamObj>& param)
{
    m_controller->remoteSystemSet(param);
}
