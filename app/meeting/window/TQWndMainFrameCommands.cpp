// The commands that change what the local user may do or does: the speaking, presenter and
// chair rights and the room's answers, sharing the desktop from the window's side, a new
// whiteboard, the local recording and the camera parameters another participant sets.
#include "meeting/window/TQWndMainFrameCtrl.h"

#include "bridge/objects/ValueObject.h"
#include "bridge/recording/ConfRecorderAdaptor.h"
#include "meeting/layout/WndStateCodes.h"
#include "meeting/participants/ParticipantCodes.h"
#include "meeting/viewparts/FrameDialogs.h"
#include "meeting/window/RecordEndText.h"
#include "platform/ui/Opener.h"
#include "shell/rooms/ReconnectCarryOver.h"
#include "shell/TQCommonString.h"
#include "shell/TQLogAdaptor.h"
#include "uikit/bars/TQWidgetToolBar.h"
#include "uikit/buttons/DefaultButton.h"
#include "uikit/text/KitText.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace {

// Sent to ask for a right, and compared with the local state to tell a request still waiting from
// other states.
constexpr quint8 kRequest = 1;
constexpr qsizetype kChairPasswordMax = 32;

// The camera sizes another participant may choose, smallest first; the local configuration
// allows the first n of them.
struct RemoteVideoSize
{
    qint32 width;
    qint32 height;
};
// Must stay in ascending order: OnSetVideoParamByRemote searches from the largest allowed size
// down and takes the first entry as the lower limit.
constexpr RemoteVideoSize kRemoteVideoSizes[] = {{352, 288}, {640, 480}, {1280, 720}};
constexpr qint32 kRemoteVideoSizeCount = static_cast<qint32>(std::size(kRemoteVideoSizes));

// Returns the static pointer by reference, so that the setter and the readers share one slot. Null
// means that a window makes a clock of its own.
platform::ui::IUiClock*& ClockSlot()
{
    static platform::ui::IUiClock* clock = nullptr;
    return clock;
}

// Null here stands for ConfRecorderAdaptor::instance(). The slot does not own what it points to.
ConfRecorderAdaptor*& RecorderSlot()
{
    static ConfRecorderAdaptor* recorder = nullptr;
    return recorder;
}

} // namespace

void TQWndMainFrameCtrl::setClock(platform::ui::IUiClock* clock)
{
    ClockSlot() = clock;
}

platform::ui::IUiClock* TQWndMainFrameCtrl::clock()
{
    return ClockSlot();
}

void TQWndMainFrameCtrl::setRecorder(ConfRecorderAdaptor* recorder)
{
    RecorderSlot() = recorder;
}

// The timers are made at the first use with the clock set at that moment. A later setClock does
// not reach a window that already has its timers.
platform::ui::NamedTimers& TQWndMainFrameCtrl::Timers()
{
    if (!m_timers)
    {
        platform::ui::IUiClock* clock = ClockSlot();
        if (!clock)
        {
            // NamedTimers is handed a reference, so the window itself keeps the clock it made.
            m_ownClock = platform::ui::CreateQtUiClock();
            clock = m_ownClock.get();
        }
        m_timers = std::make_unique<platform::ui::NamedTimers>(*clock);
    }
    return *m_timers;
}

// Looked up on every call, so setRecorder takes effect at once. The callbacks from BindRecording,
// however, stay with the recorder that was current when it ran.
ConfRecorderAdaptor& TQWndMainFrameCtrl::Recorder()
{
    ConfRecorderAdaptor* recorder = RecorderSlot();
    return recorder ? *recorder : ConfRecorderAdaptor::instance();
}

// --- Windows ---------------------------------------------------------------------------------

void TQWndMainFrameCtrl::BuildCommandWindows(QWidget* shown)
{
    // The label and button members are filled in through the addresses passed here, so the lines
    // below can use them.
    m_wndChairPsd = meeting::MakeFrameSheet(shown, "wnd_ChairPsd", &m_labPsdMsg, {&m_btnOK, &m_btnCancel});
    // An unchecked cast: the sheet's layout has to be a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(m_wndChairPsd->layout());
    auto* field = new QHBoxLayout;
    m_labPsd = uikit::MakeLabel(m_wndChairPsd);
    m_editPsd = new QLineEdit(m_wndChairPsd);
    m_editPsd->setObjectName(QStringLiteral("edit_Psd"));
    m_editPsd->setEchoMode(QLineEdit::Password);
    field->addWidget(m_labPsd);
    field->addWidget(m_editPsd, 1);
    // The positions count from 0: the password field goes in after the first entry, and the error
    // line added below at 2 lands right under it.
    column->insertLayout(1, field);
    m_labPsdErrorMsg = uikit::MakeLabel(m_wndChairPsd);
    m_labPsdErrorMsg->hide();
    column->insertWidget(2, m_labPsdErrorMsg);
    uikit::SetDefaultButton(*m_wndChairPsd, *m_btnOK);
    connect(m_btnOK, &QPushButton::clicked, this, [this] { onChairPsdOk(); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { onChairPsdCancel(); });

    m_wndDesktopShareTip = meeting::MakeFrameDialog(shown, "wnd_DesktopShareTip", Qt::Dialog, &m_labVncHostMsg,
                                                    {&m_btnVncCancel, &m_btnVncApplyMain});
    connect(m_btnVncApplyMain, &QPushButton::clicked, this, [this] { applyMain(); });
    connect(m_btnVncCancel, &QPushButton::clicked, this, [this] { cancel(); });

    m_wndRecordComplete = meeting::MakeFrameDialog(shown, "wnd_RecordComplete", Qt::Dialog, &m_labRecordMsg,
                                                   {&m_btnRecordCancel, &m_btnOpenRecordFile});
    connect(m_btnOpenRecordFile, &QPushButton::clicked, this, [this] { openRecordFile(); });
    connect(m_btnRecordCancel, &QPushButton::clicked, this, [this] { recordCanle(); });
}

void TQWndMainFrameCtrl::CommandWindowTexts()
{
    // Uses the widgets straight away, so BuildCommandWindows has to run first.
    m_labPsdMsg->setText(CommonText("mainframeWnd_lab_PsdMsg"));
    m_labPsd->setText(CommonText("mainframeWnd_lab_Psd"));
    m_btnOK->setText(CommonText("mainframeWnd_btn_Ok"));
    m_btnCancel->setText(CommonText("mainframeWnd_btn_Cancel"));
    m_btnVncApplyMain->setText(CommonText("mainframeWnd_toolbarItem_ApplyMain"));
    m_btnVncCancel->setText(CommonText("mainframeWnd_btn_Cancel"));
    m_labVncHostMsg->setText(CommonText("mainframeWnd_lab_vncHostMsg"));
    recordCompleteMsg();
}

// --- Rights ----------------------------------------------------------------------------------

void TQWndMainFrameCtrl::onApplySpeak()
{
    const std::shared_ptr<RoomUserInfoObj> user = LocalUser();
    // A user without an audio channel counts as channel 0 in state 0, so the command then asks to
    // speak.
    const quint8 channel = user->audioChannel ? user->audioChannel->bID : 0;
    const quint8 state = user->audioChannel ? user->audioChannel->bState : 0;
    // Speaking, or asking to: both end with 0.
    if (state == kRequest && viewCtrl_Chat())
        viewCtrl_Chat()->OnOwnRequestWithdrawing(meeting::OwnTurnText::kSpeak);
    if (m_meetingRoomActionAdaptor)
        m_meetingRoomActionAdaptor->UserAudioState(user->dwUserID, channel, state != 0 ? 0 : kRequest);
}

void TQWndMainFrameCtrl::onApplyMain()
{
    const std::shared_ptr<RoomUserInfoObj> user = LocalUser();
    // The same toggle as for speaking: state 0 sends 1, and any other state sends 0. Only a
    // waiting request is announced as withdrawn.
    if (user->bDataState == kRequest && viewCtrl_Chat())
        viewCtrl_Chat()->OnOwnRequestWithdrawing(meeting::OwnTurnText::kMainSpeaker);
    if (m_meetingRoomActionAdaptor)
        m_meetingRoomActionAdaptor->UserDataState(user->dwUserID, user->bDataState != 0 ? 0 : kRequest);
}

void TQWndMainFrameCtrl::onApplyChair()
{
    // The chair gives the right back at once, without a password. Everyone else gets the sheet,
    // and the request goes out from onChairPsdOk.
    if (LocalUser()->bUserRight == kChair)
    {
        if (m_meetingRoomActionAdaptor)
            m_meetingRoomActionAdaptor->ReqChairRight(0, NewText());
        return;
    }
    // The sheet is reused, so the password and error of an earlier attempt are removed before it
    // opens.
    m_editPsd->clear();
    m_labPsdErrorMsg->hide();
    BeginSheet(m_wndChairPsd, *this);
    m_editPsd->setFocus();
}

void TQWndMainFrameCtrl::onChairPsdOk()
{
    const QString password = m_editPsd->text();
    // Characters, not UTF-16 units: a character outside the basic plane counts once.
    const qsizetype length = password.toUcs4().size();
    // Lengths 1 to 32 pass, 33 is too long. The result is a text key, or null when the password
    // can be sent.
    const char* error = length == 0                   ? "mainframeWnd_Msg_ChairPsdIsEmpty"
                        : length > kChairPasswordMax ? "mainframeWnd_Msg_ChairPsdIsTooLong"
                                                     : nullptr;
    if (error)
    {
        m_labPsdErrorMsg->setText(CommonText(error));
        m_labPsdErrorMsg->show();
        // The sheet stays open with the error showing, so the person can correct the password.
        return;
    }
    EndSheet(m_wndChairPsd);
    if (m_meetingRoomActionAdaptor)
        m_meetingRoomActionAdaptor->ReqChairRight(1, password);
}

void TQWndMainFrameCtrl::onChairPsdCancel()
{
    EndSheet(m_wndChairPsd);
}

void TQWndMainFrameCtrl::OnReqChairRightRet(quint8 bChairRight, qint64 nResult)
{
    // Only a failed request for the right is reported. A failure on giving it back (bChairRight 0)
    // shows nothing.
    if (bChairRight != 0 && nResult != 0)
        sheetMsg(TQCommonString::getErrorMsgStringByErrorCode(false, nResult), CommonText("mainframeWnd_btn_IKnow"),
                 {});
}

// --- Desktop share ---------------------------------------------------------------------------

void TQWndMainFrameCtrl::onDesktopShare()
{
    if (LocalUser()->bDataState == kPresenter)
        shareScreen();
    else
        showRightTip();
}

void TQWndMainFrameCtrl::shareScreen()
{
    const std::shared_ptr<RoomUserInfoObj> user = LocalUser();
    // Any state other than 0 counts as sharing already, so the same command also stops it.
    if (user->bVNCState != 0)
        stopVncHost(user->dwUserID, false);
    else
        startVncHost();
}

void TQWndMainFrameCtrl::startVncHost()
{
    const quint64 localID = LocalUserID();
    // Content that fills the window is cleared first, before the window is minimised and the
    // sharing arrangement is built.
    if (m_mainframeWndState->fullDataBlock->dataID != 0)
    {
        // A copy: the state in force changes again below before the panels see this one.
        auto cleared = std::make_shared<RoomWndStateObj>();
        cleared->copy(m_mainframeWndState);
        cleared->fullDataBlock->dataType = 0;
        cleared->fullDataBlock->dataID = 0;
        cleared->fullDataBlock->userData = 0;
        meetingRoomWndStateChanged(cleared);
    }
    if (isMainframeFullScreen())
    {
        // Set first: leaving full screen must neither clear nor send the room's arrangement.
        m_vncAllWindowExitFullScreen = true;
        ToggleFullScreen(false);
        // Minimising is put off for a set delay after full screen is left; without full screen it
        // happens at once.
        Timers().CallAfter(kVncHostMiniaturizeCall, kVncHostMiniaturizeDelayMs, [this] { Miniaturize(); });
    }
    else
    {
        Miniaturize();
    }
    m_didVncHost = true;
    ShowSharingItem();
    // The local data area is told directly, besides the room, and so shows the sharing even
    // without a room adaptor.
    m_panels.dataArea->UserVNCState(localID, kSharing);
    if (m_meetingRoomActionAdaptor)
        m_meetingRoomActionAdaptor->UserVNCState(localID, kSharing);
    vncHostWndstateChange();
}

void TQWndMainFrameCtrl::Miniaturize()
{
    window()->showMinimized();
    // Marks a minimising done for sharing, so that the restore can tell it from one by the person.
    m_isVncHostMiniaturize = true;
}

void TQWndMainFrameCtrl::vncHostWndstateChange()
{
    auto state = std::make_shared<RoomWndStateObj>();
    state->copy(m_mainframeWndState);
    // The train layout is kept and any other becomes standard; the data area alone then fills the
    // full area.
    if (state->layoutMode != kTrainLayout)
        state->layoutMode = kStandardLayout;
    state->fullArea->style = 0;
    state->fullArea->idSet = {kDataAreaID};
    onWndStateChanged(state);
}

void TQWndMainFrameCtrl::WindowStateChanged(Qt::WindowStates before)
{
    // Acts only on the step from minimised to not minimised. Other changes, such as maximising,
    // pass by.
    if ((before & Qt::WindowMinimized) && !(window()->windowState() & Qt::WindowMinimized))
        vncHostWindowDeminiaturize();
}

void TQWndMainFrameCtrl::vncHostWindowDeminiaturize()
{
    // Only a window that sharing minimised gets its layout choice and state applied again.
    if (m_isVncHostMiniaturize)
    {
        if (m_mainframeWndState->layoutMode == kTrainLayout)
            m_panels.layoutSet->itemChangeTrain();
        else if (m_mainframeWndState->layoutMode == kStandardLayout)
            m_panels.layoutSet->itemChangeStandard();
        setMeetingRoomWndState(m_mainframeWndState, false, true);
    }
    // Both flags are cleared on any restore, so one from this sharing does not affect a later one.
    m_isVncHostMiniaturize = false;
    m_vncAllWindowExitFullScreen = false;
}

void TQWndMainFrameCtrl::showRightTip()
{
    meeting::ShowAttached(m_wndDesktopShareTip);
}

void TQWndMainFrameCtrl::applyMain()
{
    onApplyMain();
    m_wndDesktopShareTip->close();
}

void TQWndMainFrameCtrl::cancel()
{
    m_wndDesktopShareTip->close();
}

void TQWndMainFrameCtrl::createWB()
{
    // A new whiteboard needs the same presenter state as sharing, and its lack leads to the same
    // tip.
    if (LocalUser()->bDataState == kPresenter)
        m_panels.dataArea->newWB();
    else
        showRightTip();
}

// --- Recording -------------------------------------------------------------------------------

void TQWndMainFrameCtrl::BindRecording()
{
    // The recorder holds this callback and may outlive the control, so the label is held by a
    // guarded pointer.
    const QPointer<QLabel> label = m_playRecordItem->timePerform();
    Recorder().setTimerLabel([label](const QString& text) {
        if (label)
            label->setText(text);
    });
    // Guarded for the same reason: the stored actions test it and do nothing once the window has
    // gone.
    const QPointer<TQWndMainFrameCtrl> self(this);
    m_playRecordItem->setPauseBlk([self] {
        if (self)
            self->Recorder().pauseRecord();
    });
    m_playRecordItem->setRestoreBlk([self] {
        if (self)
            self->Recorder().restoreRecord();
    });
    m_playRecordItem->setStopBlk([self] {
        if (!self)
            return;
        // The control comes off before the stop and before any message about the result appears.
        self->TakeOffRecordingControl();
        self->Recorder().stopRecord();
        self->showRecordEnd();
    });
    // A recording the recorder ended itself (its file could not be written, or the next one
    // could not start) takes its control off as a stop does, and says why.
    Recorder().setStopSink([self](qint32 error) {
        if (!self)
            return;
        TQLogAdaptor::Log(QStringLiteral("recording: stopped by the recorder (errno %1)").arg(error));
        self->TakeOffRecordingControl();
        // With errno 0 the recording counts as finished and its path is shown; any other value
        // gives the reason instead.
        if (error != 0)
            self->sheetMsg(meeting::RecordFailureText(meeting::RecordEndOf(self->Recorder()), false), QString(), {});
        else
            self->showRecordFilePath();
    });
}

void TQWndMainFrameCtrl::StopRecordingForLostRoom()
{
    // Without a running recording there is nothing to stop, and neither chat nor carry-over gets a
    // notice.
    if (!isRecording())
        return;
    TakeOffRecordingControl();
    Recorder().stopRecord();
    // Read after the stop, since the error, the kept length and the path describe how the file was
    // closed.
    const meeting::RecordEnd end = meeting::RecordEndOf(Recorder());
    TQLogAdaptor::Log(QStringLiteral("recording: stopped as the room session closed (errno %1, %2 ms kept, %3)")
                          .arg(end.error)
                          .arg(end.keptMs)
                          .arg(end.path));
    const QString text = meeting::RecordRoomLostText(end);
    // This window goes; its chat goes on in the one that replaces it, where the person reads it.
    // A re-entry that fails shows no chat: its message says it instead.
    m_panels.chat->OnSysMsg(text);
    ReconnectCarryOver::instance().keepNotice(text);
}

void TQWndMainFrameCtrl::showRecordEnd()
{
    // Only a file closed whole is called saved.
    if (const meeting::RecordEnd end = meeting::RecordEndOf(Recorder()); end.error != 0)
    {
        TQLogAdaptor::Log(
            QStringLiteral("recording: the file was not finished (errno %1, %2 ms kept)").arg(end.error).arg(end.keptMs));
        sheetMsg(meeting::RecordFailureText(end, false), QString(), {});
        return;
    }
    showRecordFilePath();
}

void TQWndMainFrameCtrl::TakeOffRecordingControl()
{
    // The control is hidden and parked under the tool bar, not deleted, because startRecord puts
    // it back for the next recording.
    m_playRecordItem->hide();
    m_playRecordItem->setParent(m_toolBarMain);
}

void TQWndMainFrameCtrl::startRecord()
{
    if (isRecording())
        return;
    m_playRecordItem->setParent(m_toolbarItemRecording);
    m_playRecordItem->move(0, 0);
    // setParent hides a widget, so it has to be shown again each time. The move above counts in
    // the new parent's coordinates.
    m_playRecordItem->show();
    m_playRecordItem->raise();
    Recorder().startRecord();
    // A recorder that did not start leaves no control behind claiming a recording.
    if (!Recorder().isRecording())
    {
        // Passing true for starting below picks the wording for a recording that never began, so
        // no kept part is mentioned.
        const meeting::RecordEnd end = meeting::RecordEndOf(Recorder());
        TQLogAdaptor::Log(QStringLiteral("startRecord: the recorder did not start (errno %1)").arg(end.error));
        TakeOffRecordingControl();
        sheetMsg(meeting::RecordFailureText(end, true), QString(), {});
    }
}

void TQWndMainFrameCtrl::showRecordFilePath()
{
    // A dialog that is already open is left as it is.
    if (m_wndRecordComplete->isVisible())
        return;
    m_labRecordMsg->setText(CommonText("recore_Over") + Recorder().recordFilePath());
    meeting::ShowAttached(m_wndRecordComplete);
}

void TQWndMainFrameCtrl::openRecordFile()
{
    // The recorder names the recordings' folder; a file path runs in the file's folder.
    const QString path = Recorder().recordFilePath();
    const QFileInfo info(path);
    if (!platform::ui::OpenPath(path, info.isDir() ? info.absoluteFilePath() : info.absolutePath()))
        TQLogAdaptor::Log(QStringLiteral("openRecordFile: the recording could not be opened"));
    // Closes whether or not the file could be opened; a failure goes only to the log.
    m_wndRecordComplete->close();
}

void TQWndMainFrameCtrl::recordCanle()
{
    m_wndRecordComplete->close();
}

void TQWndMainFrameCtrl::CloseRecordComplete()
{
    // The null test lets this be called before BuildCommandWindows has made the dialog.
    if (m_wndRecordComplete && m_wndRecordComplete->isVisible())
        m_wndRecordComplete->close();
}

void TQWndMainFrameCtrl::recordCompleteMsg()
{
    m_btnOpenRecordFile->setText(CommonText("recore_Open"));
    m_btnRecordCancel->setText(CommonText("recore_Cancel"));
}

void TQWndMainFrameCtrl::OnSetRoomRecord(quint8 bEnableRecord)
{
    const std::shared_ptr<RoomUserInfoObj> user = LocalUser();
    if (bEnableRecord != 0)
    {
        // Permission from the room does not enable the item for a listener.
        if (user->bUserRight != kListener)
            m_toolbarItemRecording->setEnable(true);
    }
    else if (user->bDataState != kPresenter && user->bUserRight != kChair)
    {
        // When the room forbids recording, the presenter and the chair keep theirs. For others the
        // item is disabled and a running recording stops.
        m_toolbarItemRecording->setEnable(false);
        StopLocalRecording();
    }
}

// --- Camera parameters set by another participant ----------------------------------------------

void TQWndMainFrameCtrl::OnSetVideoParamByRemote(const std::shared_ptr<VideoParamObj>& param)
{
    if (!param)
        return;
    m_panels.systemSet->initVideo();
    // The settings window's count is trusted no further than the sizes there are.
    const qint32 allowed = std::min(m_panels.systemSet->videoResolution(), kRemoteVideoSizeCount);
    if (allowed > 0)
    {
        if (param->nWidth >= kRemoteVideoSizes[0].width)
        {
            // Takes the largest allowed size no wider than asked, and its height with it. With all
            // 3 allowed, width 800 gives 640x480; with 2 allowed, 1280 also gives 640x480. The
            // test above makes sure the first size fits, so a match is always found. The caller's
            // own object is changed.
            for (qint32 row = allowed - 1; row >= 0; --row)
                if (kRemoteVideoSizes[row].width <= param->nWidth)
                {
                    param->nWidth = kRemoteVideoSizes[row].width;
                    param->nHeigth = kRemoteVideoSizes[row].height;
                    break;
                }
        }
        else
        {
            // A width under 352 is raised to the smallest size, 352x288.
            param->nWidth = kRemoteVideoSizes[0].width;
            param->nHeigth = kRemoteVideoSizes[0].height;
        }
    }
    m_panels.systemSet->remoteSystemSet(param);
    // Comes after the new parameters have been handed to the settings window.
    m_panels.videoArea->resetLocalVideoItem();
}
