/*
 * Builds the strip of switches, sliders, room button, hot line and network icon, and keeps it in
 * step with the host and the system's sound levels. loadView makes the widgets and two separate
 * windows, viewDidLoad resets the network state and gives the switches their pictures, and
 * initStatusBar and languageChanged fill in values and texts. A user's click or drag runs outward
 * to the host and the system sound; levels that come in are shown through SetQuietly, so they
 * don't return as user moves. The poll that languageChanged starts drives both the icon and the
 * no-network notice through m_int_NetState and m_firstNONetTip.
 */
#include "meeting/statusbar/TQViewStatusBarCtrl.h"

#include "bridge/objects/MediaParamObjects.h"
#include "bridge/objects/RoomInfoObj.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "bridge/objects/RoomWndStateObj.h"
#include "bridge/objects/tagOEMInfoObj.h"
#include "log/Log.h"
#include "meeting/viewparts/FrameDialogs.h"
#include "meeting/viewparts/StorePictures.h"
#include "platform/ui/Opener.h"
#include "shell/TQCommonString.h"
#include "uikit/buttons/TQ4StateButton.h"
#include "uikit/buttons/TQImageStateButton.h"
#include "uikit/text/KitText.h"

#include <QCursor>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Two states: on, then off; the disabled picture first. The state pictures are added, not set:
// adding gives the button, still in state 1, the picture of that state, whereas a set picture
// shows only once the state changes, and a button enabled into the state 1 it already has (a
// meeting with sound) would show nothing.
void SetUpStateButton(TQImageStateButton* button, const QString& family)
{
    // State 1 is on and state 2 is off throughout this class, so the order in which the two state
    // pictures are added below has to stay.
    button->setStateButtonType(2);
    button->setDisableImage(Picture(family + QStringLiteral("-disable")));
    button->addStateImage(Picture(family));
    button->addStateImage(Picture(family + QStringLiteral("-none")));
    button->setFocusPolicy(Qt::NoFocus);
}

QSlider* LevelSlider(QWidget* parent, const char* name)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QLatin1String(name));
    slider->setRange(0, 100);
    slider->setFixedWidth(80);
    return slider;
}

QLabel* Label(QWidget* parent, const char* name)
{
    auto* label = uikit::MakeLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// A value the bar shows, not one the user chose: nothing is written back.
void SetQuietly(QSlider* slider, int value)
{
    // The blocker holds back valueChanged until the function returns, so onSliderChange does not
    // run. QSlider pulls a value outside 0..100 to the nearer end.
    const QSignalBlocker quiet(slider);
    slider->setValue(value);
}

// A level read as a fraction, as a slider value; -1 when it falls outside the slider.
int SliderValue(float level)
{
    // The cast cuts the fraction off: 0.456 gives 45. A level of 1.5 gives 150 and so -1. Callers
    // have to test for -1, because the slider itself would turn it into 0.
    const int value = static_cast<int>(level * 100);
    return value >= 0 && value <= 100 ? value : -1;
}

} // namespace

// m_ownClock has to be declared ahead of m_timers in the class: members are initialised in that
// order, and m_timers is built on *m_ownClock when no clock is passed in. A clock that is passed
// in must outlive the controller.
TQViewStatusBarCtrl::TQViewStatusBarCtrl(std::unique_ptr<StatusBarHost> host,
                                         std::shared_ptr<platform::ISystemAudioControls> audio,
                                         platform::ui::IUiClock* clock, QObject* parent)
    : TQViewController(nullptr, parent),
      m_host(std::move(host)),
      m_audio(std::move(audio)),
      m_ownClock(clock ? nullptr : platform::ui::CreateQtUiClock()),
      m_timers(clock ? *clock : *m_ownClock)
{
}

TQViewStatusBarCtrl::~TQViewStatusBarCtrl()
{
    // The timers stop first, so that no network tick runs while the windows are going away.
    m_timers.CancelAll();
    // Both windows start without a parent and may later be handed to the meeting window. If that
    // parent has deleted them already, the QPointers are null and these deletes do nothing.
    delete m_wndCtrl_RoomInfo.data();
    delete m_wnd_noNetTip.data();
}

// Makes a short-lived front for the shared controls at each use. It dereferences m_audio, so the
// constructor has to be given controls that are not null.
platform::SystemAudio TQViewStatusBarCtrl::SystemAudio()
{
    return platform::SystemAudio(*m_audio);
}

// Widgets are made here without captions or levels. The bar owns its children through Qt's parent
// links, so the plain pointers to them hold as long as the bar lives, while the two extra windows
// are tracked by QPointer because their owner can change.
QWidget* TQViewStatusBarCtrl::loadView()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("view_StatusBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);

    m_imgBtn_Camera = new TQImageStateButton(bar);
    m_imgBtn_Camera->setObjectName(QStringLiteral("imgBtn_Camera"));
    m_imgBtn_Micro = new TQImageStateButton(bar);
    m_imgBtn_Micro->setObjectName(QStringLiteral("imgBtn_Micro"));
    m_slider_Micro = LevelSlider(bar, "slider_Micro");
    m_imgBtn_Volume = new TQImageStateButton(bar);
    m_imgBtn_Volume->setObjectName(QStringLiteral("imgBtn_Volume"));
    m_slider_Volume = LevelSlider(bar, "slider_Volume");
    for (TQImageStateButton* button : {m_imgBtn_Camera, m_imgBtn_Micro, m_imgBtn_Volume})
        button->setFixedSize(20, 20);
    m_btn_RoomInfo = new TQ4StateButton(bar);
    m_btn_RoomInfo->setObjectName(QStringLiteral("btn_RoomInfo"));
    m_btn_RoomInfo->setFixedWidth(200);
    m_imgView_TellPhone = Label(bar, "imgView_TellPhone");
    m_lab_TellPhone = Label(bar, "lab_TellPhone");
    m_btn_TellPhone = new TQ4StateButton(bar);
    m_btn_TellPhone->setObjectName(QStringLiteral("btn_TellPhone"));
    m_btn_TellPhone->setFixedWidth(120);
    m_imgView_NetState = Label(bar, "imgView_NetState");
    m_imgView_NetState->setFixedSize(20, 20);
    // The state picture is stretched to the 20x20 label whatever its own size.
    m_imgView_NetState->setScaledContents(true);

    row->addWidget(m_imgBtn_Camera);
    row->addWidget(m_imgBtn_Micro);
    row->addWidget(m_slider_Micro);
    row->addWidget(m_imgBtn_Volume);
    row->addWidget(m_slider_Volume);
    // This stretch and the equal one after the room button share the spare width, which keeps the
    // button midway between the left and right groups.
    row->addStretch(1);
    row->addWidget(m_btn_RoomInfo);
    row->addStretch(1);
    row->addWidget(m_imgView_TellPhone);
    row->addWidget(m_lab_TellPhone);
    row->addWidget(m_btn_TellPhone);
    row->addWidget(m_imgView_NetState);

    // Passing this as the context ends the connections with the controller, so a button that
    // outlives it cannot call into a deleted object.
    QObject::connect(m_imgBtn_Camera, &QPushButton::clicked, this, [this] { onCameraBtn(); });
    QObject::connect(m_imgBtn_Micro, &QPushButton::clicked, this, [this] { onMicroBtn(); });
    QObject::connect(m_imgBtn_Volume, &QPushButton::clicked, this, [this] { onVolumeBtn(); });
    // Values the bar sets itself go in through SetQuietly, so only the user's moves arrive here.
    QObject::connect(m_slider_Micro, &QSlider::valueChanged, this, [this] { onSliderChange(m_slider_Micro); });
    QObject::connect(m_slider_Volume, &QSlider::valueChanged, this, [this] { onSliderChange(m_slider_Volume); });
    QObject::connect(m_btn_RoomInfo, &QPushButton::clicked, this, [this] { onShowRoomInfo(); });
    QObject::connect(m_btn_TellPhone, &QPushButton::clicked, this, [this] { onOnlineHelp(); });

    // The room-information window.
    m_wndCtrl_RoomInfo = new QWidget(nullptr, Qt::Tool);
    m_wndCtrl_RoomInfo->setObjectName(QStringLiteral("wndCtrl_RoomInfo"));
    // The selector has to match the object name set above; changing one without the other loses
    // the coloured band. Selecting by name also keeps the rule off the labels inside.
    m_wndCtrl_RoomInfo->setStyleSheet(QStringLiteral("#wndCtrl_RoomInfo { border-top: 24px solid rgb(16, 126, 211); }"));
    auto* grid = new QGridLayout(m_wndCtrl_RoomInfo);
    grid->setContentsMargins(16, 32, 16, 16);
    m_lab_RoomName = Label(m_wndCtrl_RoomInfo, "lab_RoomName");
    m_lab_RoomNameData = Label(m_wndCtrl_RoomInfo, "lab_RoomNameData");
    m_lab_RoomID = Label(m_wndCtrl_RoomInfo, "lab_RoomID");
    m_lab_RoomIDData = Label(m_wndCtrl_RoomInfo, "lab_RoomIDData");
    m_lab_OnlineCount = Label(m_wndCtrl_RoomInfo, "lab_OnlineCount");
    m_lab_OnlineCountData = Label(m_wndCtrl_RoomInfo, "lab_OnlineCountData");
    m_lab_Role = Label(m_wndCtrl_RoomInfo, "lab_Role");
    m_lab_RoleData = Label(m_wndCtrl_RoomInfo, "lab_RoleData");
    const std::pair<QLabel*, QLabel*> rows[] = {{m_lab_RoomName, m_lab_RoomNameData},
                                                {m_lab_RoomID, m_lab_RoomIDData},
                                                {m_lab_OnlineCount, m_lab_OnlineCountData},
                                                {m_lab_Role, m_lab_RoleData}};
    int r = 0;
    for (const auto& [caption, value] : rows)
    {
        grid->addWidget(caption, r, 0);
        // The row moves on with the second cell: the first pair lands at (0,0) and (0,1), the next
        // at (1,0) and (1,1).
        grid->addWidget(value, r++, 1);
    }

    // The no-network notice.
    auto* notice = new QDialog(nullptr);
    notice->setObjectName(QStringLiteral("wnd_noNetTip"));
    // The meeting stays usable while the notice is up.
    notice->setModal(false);
    auto* column = new QVBoxLayout(notice);
    m_lab_reconnection = Label(notice, "lab_reconnection");
    m_lab_reconnection->setWordWrap(true);
    m_btn_ensure = new QPushButton(notice);
    m_btn_ensure->setObjectName(QStringLiteral("btn_ensure"));
    column->addWidget(m_lab_reconnection);
    column->addWidget(m_btn_ensure, 0, Qt::AlignRight);
    // Goes through ensure() and not straight to the dialog's own closing, so that m_firstNONetTip
    // is cleared as well and the notice stays away while the connection is still down.
    QObject::connect(m_btn_ensure.data(), &QPushButton::clicked, this, [this] { ensure(); });
    m_wnd_noNetTip = notice;
    return bar;
}

void TQViewStatusBarCtrl::viewDidLoad()
{
    // -1 stands for a state not read yet. The first reading that differs from it draws the icon,
    // and languageChanged skips the redraw while it is still there.
    m_int_NetState = -1;
    m_firstNONetTip = true;
    m_wndCtrl_RoomInfo->hide();
    SetUpStateButton(m_imgBtn_Camera, QStringLiteral("img-statusbar-camera"));
    SetUpStateButton(m_imgBtn_Micro, QStringLiteral("img-statusbar-micro"));
    SetUpStateButton(m_imgBtn_Volume, QStringLiteral("img-statusbar-volume"));
    m_btn_RoomInfo->setTitleColor(QColor(58, 69, 85), QColor());
    m_btn_RoomInfo->setSpecialCursor(QCursor(Qt::PointingHandCursor));
}

bool TQViewStatusBarCtrl::netStateTimerRunning() const
{
    return m_timers.IsScheduled(kNetStateTimer);
}

void TQViewStatusBarCtrl::languageChanged()
{
    // The result is dropped on purpose: the widget pointers are null until loadView has run, so
    // the view is asked for ahead of any use of them. The other entry points do the same.
    view();
    auto oem = std::make_shared<tagOEMInfoObj>();
    m_host->readOemInfo(oem);
    // Without a hot line the label keeps its empty text; initStatusBar hides the icon and the
    // button beside it.
    if (!oem->sHotLine.isEmpty())
        m_lab_TellPhone->setText(CommonText("HotLine"));
    m_wndCtrl_RoomInfo->setWindowTitle(CommonText("statusbarView_RoomInfo_Title"));
    m_lab_RoomName->setText(CommonText("statusbarView_lab_RoomName"));
    m_lab_RoomID->setText(CommonText("statusbarView_lab_RoomID"));
    m_lab_OnlineCount->setText(CommonText("statusbarView_lab_OnlineCount"));
    m_lab_Role->setText(CommonText("statusbarView_lab_Role"));
    m_lab_reconnection->setText(CommonText("systembarView_netState_Error"));
    m_btn_ensure->setText(CommonText("Common_String_Ok"));
    // The first call starts the poll and takes a reading at once; later calls find the timer
    // running and return. That is why the icon's tip is refreshed separately below: with an
    // unchanged level, nothing else would put it into the new language.
    startUpdateNetState();
    if (m_int_NetState != -1)
        updateNetUIState();
}

void TQViewStatusBarCtrl::initStatusBar()
{
    view();
    auto oem = std::make_shared<tagOEMInfoObj>();
    m_host->readOemInfo(oem);
    if (oem->sHotLine.isEmpty())
    {
        m_btn_TellPhone->hide();
        m_imgView_TellPhone->hide();
    }

    auto room = std::make_shared<RoomInfoObj>();
    if (m_host->getCurrentRoomInfo(room))
    {
        m_btn_RoomInfo->setTitle(room->strRoomName);
        m_lab_RoomNameData->setText(room->strRoomName);
        m_lab_RoomIDData->setText(QString::number(room->dwRoomID));
        // One is added to the room's count, so 4 is shown as 5. updateInlineCount later replaces
        // the text with participantsCount() as it comes.
        m_lab_OnlineCountData->setText(QString::number(room->dwCurUserCount + 1));
    }

    auto user = std::make_shared<RoomUserInfoObj>();
    if (m_host->getLocalUser(user))
    {
        // The camera switch needs at least one video channel. Microphone and speaker hang on the
        // same bHasAudio flag, so they are enabled or disabled together.
        m_imgBtn_Camera->setEnabled(user->vclMgr && user->vclMgr->getChannelCount() > 0);
        const bool hasAudio = user->audioChannel && user->audioChannel->bHasAudio != 0;
        m_imgBtn_Micro->setEnabled(hasAudio);
        m_imgBtn_Volume->setEnabled(hasAudio);
        OnUserUpdateInfo(user);
    }
    // A missing channel leaves the camera switch visible but disabled; a missing capture device
    // takes it off the bar.
    if (!m_host->hasVideoCaptureDevice())
        m_imgBtn_Camera->hide();

    if (m_host->hasAudioDevice())
    {
        showSystemLevel(platform::SoundSide::Input);
        showSystemLevel(platform::SoundSide::Output);
    }

    auto param = std::make_shared<AudioParamObj>();
    m_host->ReadAudioParam(param);
    // The sliders now hold what showSystemLevel read, with 0 for a muted side, and these values
    // replace the stored volumes. This has to come after those calls. Reading the parameters first
    // lets the other fields go back unchanged.
    param->nPlayVolume = m_slider_Volume->value();
    param->nCapVolume = m_slider_Micro->value();
    m_host->WriteAudioParam(param);
}

void TQViewStatusBarCtrl::showSystemLevel(platform::SoundSide side)
{
    platform::SystemAudio audio = SystemAudio();
    const bool input = side == platform::SoundSide::Input;
    TQImageStateButton* button = input ? m_imgBtn_Micro : m_imgBtn_Volume;
    QSlider* slider = input ? m_slider_Micro : m_slider_Volume;
    // An answer other than 1 counts as not muted and goes on to the level. A muted side shows 0
    // while its real level is left alone, so that onMuteBtn can read it back later.
    if (audio.IsMuted(side) == 1)
    {
        button->setButtonState(2);
        SetQuietly(slider, 0);
        return;
    }
    // A level outside the slider's range leaves the slider where it stands.
    const int value = SliderValue(audio.Level(side));
    if (value >= 0)
        SetQuietly(slider, value);
}

void TQViewStatusBarCtrl::updateInlineCount()
{
    view();
    m_lab_OnlineCountData->setText(QString::number(m_host->participantsCount()));
}

// The argument is ignored: whoever was updated, the local user is read afresh and his role shown.
// If he cannot be read, the old role stays.
void TQViewStatusBarCtrl::OnUserUpdateInfo(const MeetingUser&)
{
    view();
    auto user = std::make_shared<RoomUserInfoObj>();
    if (!m_host->getLocalUser(user))
        return;
    // Right 3 is the chair and 2 an attender; every other value, 0 included, falls through to
    // listener.
    const char* key = user->bUserRight == 3   ? "statusbarView_role_Chair"
                      : user->bUserRight == 2 ? "statusbarView_role_Attender"
                                              : "statusbarView_role_Listener";
    m_lab_RoleData->setText(CommonText(key));
}

void TQViewStatusBarCtrl::OnSetAudioParam(const std::shared_ptr<AudioParamObj>& param)
{
    if (!param)
        return;
    view();
    platform::SystemAudio audio = SystemAudio();
    // Carries levels set elsewhere to the slider, the system and the switch. The quiet set matters
    // here: a normal one would start onSliderChange, which would send the value to the host and
    // store it again. A capture volume of 45 sets the system to 0.45 and the switch to 1; a volume
    // of 0 sets the switch to 2.
    SetQuietly(m_slider_Micro, param->nCapVolume);
    audio.SetSystemMicphone(static_cast<float>(param->nCapVolume) / 100.0f);
    m_imgBtn_Micro->setButtonState(param->nCapVolume == 0 ? 2 : 1);
    SetQuietly(m_slider_Volume, param->nPlayVolume);
    audio.SetSystemVolume(static_cast<float>(param->nPlayVolume) / 100.0f);
    m_imgBtn_Volume->setButtonState(param->nPlayVolume == 0 ? 2 : 1);
}

void TQViewStatusBarCtrl::setWndState(const std::shared_ptr<RoomWndStateObj>& state)
{
    if (!state)
        return;
    // The bar gives way to a full area and also to a single full data block, where a dataID of 0
    // means that there is none.
    const bool full = state->IsHaveFullArea() || (state->fullDataBlock && state->fullDataBlock->dataID != 0);
    view()->setVisible(!full);
}

void TQViewStatusBarCtrl::onCameraBtn()
{
    // This is the state before the click, so 1 means that the user is switching off. Any other
    // value than 1 or 2 is ignored.
    const qint64 state = m_imgBtn_Camera->buttonState();
    if (state != 1 && state != 2)
        return;
    m_host->enableVideoDevices(state == 2);
    if (MeetingChatPanel* chat = m_host->viewCtrl_Chat())
        chat->OnSysMsg(CommonText(state == 1 ? "statusbarView_disable_Camera" : "statusbarView_enable_Camera"));
    // From state 2 this passes 3 and leaves it to the button to bring that back into its two
    // states.
    m_imgBtn_Camera->setButtonState(state + 1);
}

void TQViewStatusBarCtrl::onMicroBtn()
{
    onMuteBtn(platform::SoundSide::Input);
}

void TQViewStatusBarCtrl::onVolumeBtn()
{
    onMuteBtn(platform::SoundSide::Output);
}

// Both sound switches share these steps: turn the button, mute in the host, mute in the system,
// then set the slider to match.
void TQViewStatusBarCtrl::onMuteBtn(platform::SoundSide side)
{
    const bool capture = side == platform::SoundSide::Input;
    TQImageStateButton* button = capture ? m_imgBtn_Micro : m_imgBtn_Volume;
    const qint64 state = button->buttonState();
    if (state != 1 && state != 2)
        return;
    button->setButtonState(state + 1);
    const bool muting = state == 1;
    setDeviceMute(capture, muting);
    platform::SystemAudio audio = SystemAudio();
    audio.ApplyMute(side, muting ? 1 : 0);
    // Unmuting has to ask the system for the level, because muting put the slider at 0. It is read
    // after the mute is lifted: 0.5 gives 50, and a level out of range gives -1, which is raised
    // to 0. The set is quiet, so the 0 shown while muted is not stored as the chosen volume.
    SetQuietly(capture ? m_slider_Micro : m_slider_Volume, muting ? 0 : std::max(0, SliderValue(audio.Level(side))));
}

void TQViewStatusBarCtrl::setDeviceMute(bool capture, bool mute)
{
    if (capture)
        m_host->setCapMute(mute);
    else
        m_host->setPlayMute(mute);
}

void TQViewStatusBarCtrl::onSliderChange(QSlider* slider)
{
    // Without an audio device a move changes nothing but the slider itself.
    if (!m_host->hasAudioDevice() || (slider != m_slider_Micro && slider != m_slider_Volume))
        return;
    const bool capture = slider == m_slider_Micro;
    const platform::SoundSide side = capture ? platform::SoundSide::Input : platform::SoundSide::Output;
    const int value = slider->value();
    platform::SystemAudio audio = SystemAudio();
    if (capture)
        m_host->setCapVolume(value);
    else
        m_host->setPlayVolume(value);
    (capture ? m_imgBtn_Micro : m_imgBtn_Volume)->setButtonState(value != 0 ? 1 : 2);
    // Any value above 0 also lifts the mute, in the host and in the system, before the level is
    // set; dragging up from 0 is thus enough to be heard again.
    if (value != 0)
    {
        setDeviceMute(capture, false);
        audio.ApplyMute(side, 0);
        audio.SetLevel(side, static_cast<float>(value) / 100.0f);
    }
    else
    {
        // At 0 the side is muted and SetLevel is not called. After a drag from 30 to 0, the
        // switch's next unmute therefore shows the level the system still holds.
        audio.ApplyMute(side, 1);
        setDeviceMute(capture, true);
    }
    storeAudioParam(capture, value);
}

void TQViewStatusBarCtrl::storeAudioParam(bool capture, int value)
{
    // Reads, changes one field and writes back, so that the other side's volume and the remaining
    // settings survive.
    auto param = std::make_shared<AudioParamObj>();
    m_host->ReadAudioParam(param);
    (capture ? param->nCapVolume : param->nPlayVolume) = value;
    m_host->WriteAudioParam(param);
}

void TQViewStatusBarCtrl::onShowRoomInfo()
{
    QWidget* info = m_wndCtrl_RoomInfo;
    QWidget* owner = view()->window();
    if (info->isVisible())
        return;
    // The owner is taken when the window is opened, since the bar has no parent when it is built.
    // Qt::Tool is passed again because setParent replaces the window flags, and without it the
    // panel would be embedded in the owner.
    if (owner && info->parentWidget() != owner)
        info->setParent(owner, Qt::Tool);
    // The size has to be settled before centring. On a free screen area of 1920x1080 from the
    // origin the centre is (959, 539); a 300x200 window has its own at (149, 99), so it moves to
    // (810, 440).
    info->adjustSize();
    if (QScreen* screen = owner ? owner->screen() : info->screen())
        info->move(screen->availableGeometry().center() - info->rect().center());
    info->show();
}

void TQViewStatusBarCtrl::onOnlineHelp()
{
    auto oem = std::make_shared<tagOEMInfoObj>();
    m_host->readOemInfo(oem);
    if (oem->sServiceLink.isEmpty())
        return;
    // Only web addresses: the desktop's handler would run whatever a file: or custom link names.
    if (!platform::ui::OpenUrl(oem->sServiceLink))
        KES_LOGW("status bar: help link not opened: %s\n", oem->sServiceLink.toUtf8().constData());
}

void TQViewStatusBarCtrl::startUpdateNetState()
{
    // languageChanged comes here each time, so a running timer is left as it is.
    if (m_timers.IsScheduled(kNetStateTimer))
        return;
    m_timers.Schedule(kNetStateTimer, kNetStateIntervalMs, true, [this] { updateNetState(); });
    // A direct reading, so the icon does not wait five seconds for the first tick.
    updateNetState();
}

void TQViewStatusBarCtrl::updateNetState()
{
    const qint64 level = m_host->checkNetState();
    // The icon is redrawn on a change of level, but the notice is looked at on each tick, because
    // it also depends on whether it is open or was dismissed.
    if (level != m_int_NetState)
    {
        m_int_NetState = level;
        updateNetUIState();
    }
    if (level != 0)
    {
        // Any level but 0 arms the notice for the next loss. If it is still open, closeNoNetTip
        // clears the flag again, and the following connected tick sets it.
        m_firstNONetTip = true;
        if (noNetTipVisible())
            closeNoNetTip();
        return;
    }
    // With readings 1, 0, 0 and the OK button pressed between the zeros, the notice shows once:
    // the press cleared the flag, and it takes a level other than 0 to set it.
    if (m_firstNONetTip && !noNetTipVisible())
        showNoNetTip();
}

void TQViewStatusBarCtrl::showNoNetTip()
{
    if (const std::shared_ptr<RoomWndStateObj> current = m_host->MainframeWndState();
        current && current->IsHaveFullArea())
    {
        // A full area is left before the notice appears. The change is made on a copy, so the
        // state object the host handed out stays untouched until the host receives the new one.
        auto copy = std::make_shared<RoomWndStateObj>();
        copy->copy(current);
        copy->fullArea->style = 0;
        copy->fullArea->idSet.clear();
        m_host->meetingRoomWndStateChanged(copy);
    }
    QWidget* notice = m_wnd_noNetTip;
    // Adding Qt::Dialog keeps the notice a window of its own under its new parent. setParent also
    // hides a widget, so this comes before show().
    if (QWidget* owner = m_host->window(); owner && notice->parentWidget() != owner)
        notice->setParent(owner, notice->windowFlags() | Qt::Dialog);
    notice->show();
    notice->raise();
    notice->activateWindow();
    // Centring uses the notice's size, so the size is fitted to the translated text first.
    notice->adjustSize();
    // Over the meeting window it is about, wherever that stands, not in the screen's centre.
    if (QWidget* owner = m_host->window())
        meeting::CentreOver(*notice, owner->frameGeometry());
    else if (QScreen* screen = notice->screen())
        meeting::CentreOver(*notice, screen->availableGeometry());
    m_btn_ensure->setDefault(true);
}

void TQViewStatusBarCtrl::ensure()
{
    closeNoNetTip();
}

// Answers false before the view has been loaded, without loading it.
bool TQViewStatusBarCtrl::noNetTipVisible()
{
    return m_wnd_noNetTip && m_wnd_noNetTip->isVisible();
}

void TQViewStatusBarCtrl::closeNoNetTip()
{
    if (m_wnd_noNetTip)
        m_wnd_noNetTip->hide();
    // Cleared even if there was no window to hide, so a caller can use this to hold the notice
    // back during the present loss.
    m_firstNONetTip = false;
}

void TQViewStatusBarCtrl::updateNetUIState()
{
    const qint64 level = m_int_NetState;
    // The level is part of both names: level 2 takes img-statusbar-netstate-2 and
    // statusbarView_netState_Tip2. A new level from the host needs a picture and a text to match.
    m_imgView_NetState->setPixmap(Picture(QStringLiteral("img-statusbar-netstate-%1").arg(level)));
    m_imgView_NetState->setToolTip(
        CommonText("statusbarView_netState_Head") +
        TQCommonString::getCommonStringByKey(QStringLiteral("statusbarView_netState_Tip%1").arg(level)));
}

void TQViewStatusBarCtrl::destroy()
{
    // Ends the poll; the next languageChanged would start it again.
    m_timers.Cancel(kNetStateTimer);
    // The QPointer is tested because the meeting window, once it is the parent, may already have
    // deleted the panel.
    if (m_wndCtrl_RoomInfo && m_wndCtrl_RoomInfo->isVisible())
        m_wndCtrl_RoomInfo->close();
}
