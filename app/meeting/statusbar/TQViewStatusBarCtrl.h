// The strip at the bottom of the meeting window: the local camera, microphone and speaker
// switches, a level slider for microphone and speaker (0..100, the desktop's default input and
// output levels), the room button that opens a small room-information window, the OEM hot line
// with its help link, and the network indicator, which a five-second timer refreshes and which
// opens a no-network notice once when the room connection is lost. The meeting window owns it
// and calls it on the main thread.
#pragma once

#include "meeting/hosts/MeetingPanels.h"
#include "meeting/hosts/StatusBarHost.h"
#include "platform/audio/ISystemAudioControls.h"
#include "platform/audio/SystemAudio.h"
#include "platform/ui/NamedTimers.h"
#include "uikit/windows/TQViewController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <memory>

class QSlider;
class QWidget;
class TQ4StateButton;
class TQImageStateButton;

class TQViewStatusBarCtrl final : public TQViewController, public MeetingStatusPanel
{
public:
    static constexpr int64_t kNetStateIntervalMs = 5000;
    static inline const QString kNetStateTimer = QStringLiteral("statusbar-netstate");

    // The clock drives the network timer: the Qt clock when none is given; not owned.
    TQViewStatusBarCtrl(std::unique_ptr<StatusBarHost> host, std::shared_ptr<platform::ISystemAudioControls> audio,
                        platform::ui::IUiClock* clock = nullptr, QObject* parent = nullptr);
    ~TQViewStatusBarCtrl() override;

    // --- MeetingPanel / MeetingStatusPanel ---------------------------------------------------
    QWidget* view() override { return TQViewController::view(); }
    void viewDidLoad() override;
    void languageChanged() override;
    void destroy() override;
    void initStatusBar() override;
    void updateInlineCount() override;
    void OnUserUpdateInfo(const MeetingUser& user) override;
    void OnSetAudioParam(const std::shared_ptr<AudioParamObj>& param) override;
    bool noNetTipVisible() override;
    void closeNoNetTip() override;
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state) override;

    // --- Actions ------------------------------------------------------------------------------
    void onCameraBtn();
    void onMicroBtn();
    void onVolumeBtn();
    void onSliderChange(QSlider* slider);
    void onShowRoomInfo();
    void onOnlineHelp();
    void ensure();

    // --- Parts, for the meeting window and tests ----------------------------------------------
    TQImageStateButton* imgBtn_Camera() const { return m_imgBtn_Camera; }
    TQImageStateButton* imgBtn_Micro() const { return m_imgBtn_Micro; }
    QSlider* slider_Micro() const { return m_slider_Micro; }
    TQImageStateButton* imgBtn_Volume() const { return m_imgBtn_Volume; }
    QSlider* slider_Volume() const { return m_slider_Volume; }
    TQ4StateButton* btn_RoomInfo() const { return m_btn_RoomInfo; }
    QLabel* imgView_TellPhone() const { return m_imgView_TellPhone; }
    QLabel* lab_TellPhone() const { return m_lab_TellPhone; }
    TQ4StateButton* btn_TellPhone() const { return m_btn_TellPhone; }
    QLabel* imgView_NetState() const { return m_imgView_NetState; }
    QWidget* wndCtrl_RoomInfo() const { return m_wndCtrl_RoomInfo; }
    QLabel* lab_RoomNameData() const { return m_lab_RoomNameData; }
    QLabel* lab_RoomIDData() const { return m_lab_RoomIDData; }
    QLabel* lab_OnlineCountData() const { return m_lab_OnlineCountData; }
    QLabel* lab_RoleData() const { return m_lab_RoleData; }
    QWidget* wnd_noNetTip() const { return m_wnd_noNetTip; }
    QPushButton* btn_ensure() const { return m_btn_ensure; }
    bool firstNONetTip() const { return m_firstNONetTip; }
    qint64 int_NetState() const { return m_int_NetState; }
    bool netStateTimerRunning() const;

protected:
    QWidget* loadView() override;

private:
    void startUpdateNetState();
    void updateNetState();
    void updateNetUIState();
    void showNoNetTip();
    // The state button and slider of one side after the side's system level was read.
    void showSystemLevel(platform::SoundSide side);
    // The microphone's or the speaker's switch.
    void onMuteBtn(platform::SoundSide side);
    void setDeviceMute(bool capture, bool mute);
    void storeAudioParam(bool capture, int value);
    platform::SystemAudio SystemAudio();

    std::unique_ptr<StatusBarHost> m_host;
    std::shared_ptr<platform::ISystemAudioControls> m_audio;
    std::unique_ptr<platform::ui::IUiClock> m_ownClock;
    platform::ui::NamedTimers m_timers;

    bool m_firstNONetTip = true;
    qint64 m_int_NetState = -1;

    TQImageStateButton* m_imgBtn_Camera = nullptr;
    TQImageStateButton* m_imgBtn_Micro = nullptr;
    QSlider* m_slider_Micro = nullptr;
    TQImageStateButton* m_imgBtn_Volume = nullptr;
    QSlider* m_slider_Volume = nullptr;
    TQ4StateButton* m_btn_RoomInfo = nullptr;
    QLabel* m_imgView_TellPhone = nullptr;
    QLabel* m_lab_TellPhone = nullptr;
    TQ4StateButton* m_btn_TellPhone = nullptr;
    QLabel* m_imgView_NetState = nullptr;

    // Windows of their own, deleted with the controller.
    QPointer<QWidget> m_wndCtrl_RoomInfo;
    QLabel* m_lab_RoomName = nullptr;
    QLabel* m_lab_RoomNameData = nullptr;
    QLabel* m_lab_RoomID = nullptr;
    QLabel* m_lab_RoomIDData = nullptr;
    QLabel* m_lab_OnlineCount = nullptr;
    QLabel* m_lab_OnlineCountData = nullptr;
    QLabel* m_lab_Role = nullptr;
    QLabel* m_lab_RoleData = nullptr;
    QPointer<QWidget> m_wnd_noNetTip;
    QPointer<QLabel> m_lab_reconnection;
    QPointer<QPushButton> m_btn_ensure;
};
