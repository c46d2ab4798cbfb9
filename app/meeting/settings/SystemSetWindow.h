// The settings window as the meeting window holds it: TQWndSystemSetCtrl of the shell behind
// MeetingSettingsWindow, with the meeting's side of the settings window's link installed (the
// meeting's facades, the meeting window's product type and video area, and video tiles for the
// preview), which the meeting window gives it. Main thread only.
#pragma once

#include "meeting/hosts/MeetingPanels.h"

#include <memory>

class SystemSetMeetingLink;
class TQWndSystemSetCtrl;

class SystemSetWindow final : public MeetingSettingsWindow
{
public:
    // Installs the link for the settings window before making it; the link outlives the window.
    explicit SystemSetWindow(SystemSetMeetingLink& link);
    ~SystemSetWindow() override;

    void showTQWindow() override;
    bool isVisible() override;
    void close() override;
    void languageChanged() override;
    void initDefaultCarema() override;
    void initVideoDeviceParam() override;
    void initVideo() override;
    qint32 videoResolution() override;
    void remoteSystemSet(const std::shared_ptr<VideoParamObj>& param) override;

    TQWndSystemSetCtrl& controller() { return *m_controller; }

private:
    std::unique_ptr<TQWndSystemSetCtrl> m_controller;
};
