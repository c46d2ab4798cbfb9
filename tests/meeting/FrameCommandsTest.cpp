// The meeting window's commands without a room: the desktop share from the window's side
// (minimised at once, or a second after leaving full screen on the test clock; back from the
// minimised window; stopped), a presenter's new whiteboard and the tip anybody else gets, the
// camera sizes another participant sets, and the local recording over the data container's
// recorder and its fake screen recorder, whose finished window opens the recording with a stub
// xdg-open.
#include "FrameFixture.h"
#include "HeldFullScreen.h"
#include "StubOpener.h"

#include "bridge/recording/ConfRecorderAdaptor.h"
#include "bridge/recording/RecorderClock.h"
#include "meeting/chat/TQViewChatCtrl.h"
#include "meeting/window/MainFrameHosts.h"
#include "shell/rooms/ReconnectCarryOver.h"
#include "shell/rooms/TQWndStartupRoomCtrl.h"

#include <QMessageBox>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace frametest {
namespace {

// The settings window as far as the camera sizes go: it allows as many sizes as the test says.
class SizedSettings final : public MeetingSettingsWindow
{
public:
    SizedSettings(PanelJournal journal, const qint32& allowed) : m_journal(std::move(journal)), m_allowed(allowed) {}
    void showTQWindow() override {}
    bool isVisible() override { return false; }
    void close() override {}
    void languageChanged() override {}
    void initDefaultCarema() override {}
    void initVideoDeviceParam() override {}
    void initVideo() override { placeholder::Note(m_journal, "Settings", "initVideo"); }
    qint32 videoResolution() override { return m_allowed; }
    void remoteSystemSet(const std::shared_ptr<VideoParamObj>& param) override
    {
        placeholder::Note(m_journal, "Settings", "remoteSystemSet",
                          QStringLiteral("%1x%2").arg(param->nWidth).arg(param->nHeigth));
    }

private:
    PanelJournal m_journal;
    const qint32& m_allowed;
};

class CommandTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_previousSwitch = platform::ui::SetFullScreenSwitch(held);
        TQWndMainFrameCtrl::setClock(&clock);
        recorder.emplace(&container.m_confRecorder, CreateQtRecorderClock());
        TQWndMainFrameCtrl::setRecorder(&*recorder);
        adjustPanels = [this](MeetingPanelSet& set) { set.systemSet = std::make_unique<SizedSettings>(journal, allowed); };
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        TQWndMainFrameCtrl::setRecorder(nullptr);
        TQWndMainFrameCtrl::setClock(nullptr);
        if (recorder->isRecording())
            recorder->stopRecord();
        recorder.reset();
        platform::ui::SetFullScreenSwitch(m_previousSwitch);
    }
    void SetLocal(uint8_t right, uint8_t data, uint8_t vnc = 0)
    {
        RoomUserInfo info = Local();
        info.bUserRight = right;
        info.bDataState = data;
        info.bVNCState = vnc;
        ASSERT_TRUE(container.m_userManager.ModifyUser(kLocal, info));
    }
    // Shown and exposed, so that a minimised state is the window system's answer.
    TQWndMainFrameCtrl& EnterShown()
    {
        TQWndMainFrameCtrl& frame = Enter();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.window()));
        Calls();
        return frame;
    }
    // How often the screen recorders were asked to do that.
    size_t ScreenRecorderCalls(const char* operation) const
    {
        size_t count = 0;
        for (const std::string& call : CallsOf({"ScreenRecorder"}))
            count += call.find(std::string(".") + operation + "(") != std::string::npos ? 1 : 0;
        return count;
    }
    static bool Minimised(TQWndMainFrameCtrl& frame) { return frame.window()->windowState() & Qt::WindowMinimized; }

    std::shared_ptr<HeldFullScreen> held = std::make_shared<HeldFullScreen>();
    std::optional<ConfRecorderAdaptor> recorder;
    qint32 allowed = 0;

private:
    std::shared_ptr<platform::ui::IFullScreenSwitch> m_previousSwitch;
};

TEST_F(CommandTest, APresenterSharesTheDesktopComesBackAndStops)
{
    SetLocal(2, 2);
    TQWndMainFrameCtrl& frame = EnterShown();
    // A video filling the window gives way to the share.
    frame.MainframeWndState()->layoutMode = 3;
    frame.MainframeWndState()->splitArea->userData = 9;
    frame.MainframeWndState()->fullDataBlock->dataType = 6;
    frame.MainframeWndState()->fullDataBlock->dataID = kRemote;

    frame.onToolBarItemChange(frame.toolbarItem_Share());

    EXPECT_EQ(Calls(), (QStringList{"Window.meetingRoomWndStateChanged(state)", "Window.onWndStateChanged(state)",
                                    "Video.resetVideoListByList(0)", "Room.OnWndState(state)",
                                    "Data.UserVNCState(501,2)", "Window.onWndStateChanged(state)",
                                    "Video.resetVideoListByList(0)", "Room.OnWndState(state)"}));
    EXPECT_TRUE(frame.didVncHost());
    EXPECT_TRUE(frame.isVncHostMiniaturize());
    EXPECT_TRUE(Minimised(frame));
    EXPECT_EQ(frame.toolbarItem_Share()->str_Text(), Text("mainframeWnd_toolbarItem_StopShare"));
    EXPECT_TRUE(Menu().menuItem_Share->isChecked());
    // The room sees the data area over the whole window in the standard layout; the full video
    // is gone.
    const std::shared_ptr<RoomWndStateObj> shared = frame.MainframeWndState();
    EXPECT_EQ(shared->layoutMode, 1);
    EXPECT_EQ(shared->fullArea->idSet, QList<quint8>{1});
    EXPECT_EQ(shared->fullArea->style, 0);
    EXPECT_EQ(shared->fullDataBlock->dataID, 0u);

    // Back from the minimised window: the chooser's item of the layout in force, then the state.
    frame.window()->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.isVncHostMiniaturize(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(journal->contains("LayoutSet.itemChange(standard)"));
    EXPECT_TRUE(journal->contains("Data.setWndState(state,1)"));
    journal->clear();

    // The room has the share: the same item stops it.
    SetLocal(2, 2, 2);
    frame.onToolBarItemChange(frame.toolbarItem_Share());
    EXPECT_EQ(Calls(), (QStringList{"Data.UserVNCState(501,0)", "Window.onWndStateChanged(state)",
                                    "Video.resetVideoListByList(0)", "Room.OnWndState(state)"}));
    EXPECT_FALSE(frame.didVncHost());
    EXPECT_EQ(frame.toolbarItem_Share()->str_Text(), Text("mainmenu_MenuItem_DesktopShare"));
    EXPECT_FALSE(Menu().menuItem_Share->isChecked());
}

TEST_F(CommandTest, SharingFromFullScreenMinimisesOneSecondAfterLeavingIt)
{
    SetLocal(2, 2);
    TQWndMainFrameCtrl& frame = EnterShown();
    frame.willEnterOrExitFullScreen();
    held->Finish();
    ASSERT_TRUE(frame.isMainframeFullScreen());
    Calls();

    frame.onDesktopShare();
    ASSERT_EQ(held->open(), 1u);
    EXPECT_TRUE(frame.vncAllWindowExitFullScreen());
    held->Finish();
    QCoreApplication::processEvents();
    // Leaving full screen for the share neither clears the room's arrangement nor sends it.
    const QStringList calls = Calls();
    EXPECT_EQ(calls.count("Window.meetingRoomWndStateChanged(state)"), 0) << calls.join(' ').toStdString();
    EXPECT_EQ(calls.count("Room.OnWndState(state)"), 1) << calls.join(' ').toStdString();
    EXPECT_FALSE(frame.isMainframeFullScreen());

    clock.Advance(TQWndMainFrameCtrl::kVncHostMiniaturizeDelayMs - 1);
    EXPECT_FALSE(frame.isVncHostMiniaturize());
    EXPECT_FALSE(Minimised(frame));
    clock.Advance(1);
    EXPECT_TRUE(frame.isVncHostMiniaturize());
    EXPECT_TRUE(Minimised(frame));
}

TEST_F(CommandTest, AStateReceivedWhileFullScreenIsLeftForTheShareIsTakenAfterwards)
{
    SetLocal(2, 2);
    TQWndMainFrameCtrl& frame = EnterShown();
    frame.willEnterOrExitFullScreen();
    held->Finish();
    ASSERT_TRUE(frame.isMainframeFullScreen());

    frame.onDesktopShare();
    ASSERT_EQ(held->open(), 1u);
    auto received = std::make_shared<RoomWndStateObj>();
    received->copy(frame.MainframeWndState());
    received->layoutMode = 3;
    received->splitArea->userData = 9;
    received->fullArea->idSet.clear();
    frame.OnWndState(received, true, true);
    EXPECT_NE(frame.MainframeWndState()->splitArea->userData, 9) << "held during the transition";
    held->Finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.MainframeWndState()->splitArea->userData == 9; }, 2000));
    EXPECT_EQ(frame.MainframeWndState()->layoutMode, 3);
    EXPECT_FALSE(frame.isWorkingToFullScreen());
}

TEST_F(CommandTest, ANewWhiteboardIsThePresentersAndTheTipAnybodyElses)
{
    struct Row
    {
        const char* name;
        uint8_t data;
        void (TQWndMainFrameCtrl::*command)();
        QStringList calls;
        bool tip;
    };
    const Row rows[] = {
        {"a presenter's new whiteboard", 2, &TQWndMainFrameCtrl::createWB, {"Data.newWB()"}, false},
        {"an attendee's new whiteboard", 0, &TQWndMainFrameCtrl::createWB, {}, true},
        {"a presenter-to-be's new whiteboard", 1, &TQWndMainFrameCtrl::createWB, {}, true},
        {"an attendee's desktop share", 0, &TQWndMainFrameCtrl::onDesktopShare, {}, true},
    };
    TQWndMainFrameCtrl& frame = EnterShown();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SetLocal(2, row.data);
        (frame.*row.command)();
        EXPECT_EQ(Calls(), row.calls);
        EXPECT_EQ(frame.wnd_DesktopShareTip()->isVisible(), row.tip);
        EXPECT_FALSE(frame.didVncHost());
        EXPECT_FALSE(Minimised(frame));
        frame.btn_VncCancel()->click();
        EXPECT_FALSE(frame.wnd_DesktopShareTip()->isVisible());
    }
    // Menu and tool bar reach the same commands.
    SetLocal(2, 2);
    Menu().menuItem_WhiteBoard->trigger();
    frame.onToolBarItemChange(frame.toolbarItem_WhiteBoard());
    EXPECT_EQ(Calls(), (QStringList{"Data.newWB()", "Data.newWB()"}));
}

TEST_F(CommandTest, CameraSizesSetByAnotherParticipantFollowTheAllowedSizes)
{
    struct Row
    {
        qint32 allowed;
        qint32 width, height;
        const char* set;
    };
    const Row rows[] = {
        {2, 800, 600, "640x480"},   {1, 800, 600, "352x288"},  {0, 800, 600, "800x600"},
        {2, 320, 240, "352x288"},   {0, 320, 240, "320x240"},  {3, 1280, 720, "1280x720"},
        {3, 1000, 700, "640x480"},  {2, 352, 288, "352x288"},  {3, 351, 100, "352x288"},
        // A count beyond the sizes there are is taken as all of them.
        {9, 4000, 3000, "1280x720"},
    };
    TQWndMainFrameCtrl& frame = Enter();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.allowed) + " allowed, " + std::to_string(row.width));
        allowed = row.allowed;
        auto param = std::make_shared<VideoParamObj>();
        param->nWidth = row.width;
        param->nHeigth = row.height;
        frame.OnSetVideoParamByRemote(param);
        EXPECT_EQ(Calls(), (QStringList{"Settings.initVideo()", QStringLiteral("Settings.remoteSystemSet(%1)").arg(row.set),
                                        "Video.resetLocalVideoItem()"}));
    }
}

TEST_F(CommandTest, StoppingARecordingShowsItsPathWhoseOpenButtonOpensIt)
{
    TQWndMainFrameCtrl& frame = EnterShown();
    frame.onToolBarItemChange(frame.toolbarItem_Recording());
    ASSERT_TRUE(frame.isRecording());
    ASSERT_TRUE(recorder->isRecording());
    EXPECT_EQ(frame.playRecordItem()->parentWidget(), frame.toolbarItem_Recording());
    EXPECT_EQ(ScreenRecorderCalls("StartRecord"), 1u);
    EXPECT_EQ(frame.playRecordItem()->timePerform()->text(), "00:00:00");

    QTest::mouseClick(frame.playRecordItem()->stopBtn(), Qt::LeftButton);
    EXPECT_FALSE(frame.isRecording());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(ScreenRecorderCalls("StopRecord"), 1u);
    const QString path = recorder->recordFilePath();
    ASSERT_FALSE(path.isEmpty());
    // The message names the recording itself, not the folder it went into.
    EXPECT_TRUE(path.endsWith(".mp4")) << path.toStdString();
    ASSERT_TRUE(frame.wnd_RecordComplete()->isVisible());
    EXPECT_EQ(frame.lab_recordMsg()->text(), Text("recore_Over") + path);
    EXPECT_EQ(frame.btn_OpenRecordFile()->text(), Text("recore_Open"));

    kes_test::StubOpener opener;
    QTest::mouseClick(frame.btn_OpenRecordFile(), Qt::LeftButton);
    EXPECT_FALSE(frame.wnd_RecordComplete()->isVisible());
    EXPECT_EQ(opener.Calls(), (QStringList{path, "end"}));
    // The recording file runs in its folder (the stand-in recorder writes no file, so the
    // folder is compared, not the file's canonical path).
    const QFileInfo recording(path);
    EXPECT_EQ(QFileInfo(opener.WorkingDirectory()).canonicalFilePath(),
              QFileInfo(recording.absolutePath()).canonicalFilePath());
}

TEST_F(CommandTest, ARecordingThatDoesNotStartLeavesNoControlBehind)
{
    components.settings.results["ScreenRecorder"]["StartRecord"] = E_FAIL;
    TQWndMainFrameCtrl& frame = EnterShown();
    frame.onToolBarItemChange(frame.toolbarItem_Recording());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(frame.isRecording());
    EXPECT_FALSE(frame.playRecordItem()->isVisible());
    EXPECT_FALSE(frame.wnd_RecordComplete()->isVisible());
    // The item tries again.
    components.settings.results.clear();
    frame.onToolBarItemChange(frame.toolbarItem_Recording());
    EXPECT_TRUE(frame.isRecording());
    frame.playRecordItem()->stopRecord();
}

// A recording whose file stops taking writes (a full disk) is stopped at the next tick, and the
// sheet says why and what of it was kept, or that nothing was; it is never called whole.
TEST_F(CommandTest, ARecordingWhoseWritesFailSaysWhatOfItWasKept)
{
    struct Row
    {
        const char* name;
        int32_t error;
        int32_t keptMs;
        QString before; // the text up to the path; the whole text when nothing was kept
    };
    const QString ioError = QString::fromLocal8Bit(std::strerror(EIO));
    const Row rows[] = {
        {"disk full, 1 min 52 s kept", ENOSPC, 112400,
         QStringLiteral("The disk is full, so the recording stopped. The first 1 min 52 s were saved as ")},
        {"disk full, nothing kept", ENOSPC, 0, Text("record_Failed_DiskFull")},
        {"another error, 1 h 2 min 5 s kept", EIO, 3725000,
         QStringLiteral("The recording stopped: its file could not be written (%1). The first 1 h 2 min 5 s were saved as ")
             .arg(ioError)},
        {"less than a second kept", ENOSPC, 400,
         QStringLiteral("The disk is full, so the recording stopped. The first 1 s were saved as ")},
    };
    TQWndMainFrameCtrl& frame = EnterShown();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        components.settings.results["ScreenRecorder"]["GetWriteError"] = row.error;
        components.settings.results["ScreenRecorder"]["GetKeptTime"] = row.keptMs;
        frame.onToolBarItemChange(frame.toolbarItem_Recording());
        ASSERT_TRUE(recorder->isRecording());
        recorder->timeAction();
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_FALSE(frame.isRecording());
        EXPECT_FALSE(frame.playRecordItem()->isVisible());
        EXPECT_FALSE(frame.wnd_RecordComplete()->isVisible());
        ASSERT_TRUE(frame.wnd_SheetMsg()->isVisible());
        EXPECT_EQ(frame.Lab_SheetMsg()->text(), row.keptMs ? row.before + recorder->recordFilePath() : row.before);
        frame.endSheetMsg();
    }
}

// A lost room stops the recording: the start-up window reconnects, and what the recording
// became is told once, whether the reconnect works or fails.
class LostRoomRecordingTest : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        adjustPanels = [this](MeetingPanelSet& set) {
            set.systemSet = std::make_unique<SizedSettings>(journal, allowed);
            set.chat = std::make_unique<TQViewChatCtrl>(MakeMainFrameHost());
        };
        startup().setIsReconnectModel(false);
    }
    void TearDown() override
    {
        if (startup().isStartingUpRoom() && startup().startupRoomActionAdaptor())
            startup().startupRoomActionAdaptor()->CancelStartup();
        startup().setIsReconnectModel(false);
        startup().window()->hide();
        CommandTest::TearDown();
    }
    static TQWndStartupRoomCtrl& startup() { return TQWndStartupRoomCtrl::instance(); }
    static QString Transcript(TQWndMainFrameCtrl& frame)
    {
        auto* chat = dynamic_cast<TQViewChatCtrl*>(frame.viewCtrl_Chat());
        return chat ? chat->textView_Chat()->toPlainText() : QStringLiteral("(no chat panel)");
    }
    // Records in a new window, loses its room; answers what the person is to be told.
    QString RecordAndLoseTheRoom()
    {
        TQWndMainFrameCtrl& lost = EnterShown();
        lost.onToolBarItemChange(lost.toolbarItem_Recording());
        EXPECT_TRUE(recorder->isRecording());
        const QString said = Text("record_Stopped_RoomLost").replace(QLatin1String("%@"), recorder->recordFilePath());
        lost.OnSessionClosed(7);
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_TRUE(startup().window()->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return said;
    }
};

TEST_F(LostRoomRecordingTest, TheChatOfTheRoomEnteredAgainSaysWhereTheRecordingWasSaved)
{
    const QString said = RecordAndLoseTheRoom();
    TQWndMainFrameCtrl& again = Enter();
    EXPECT_TRUE(Transcript(again).contains(said)) << Transcript(again).toStdString();
    EXPECT_TRUE(ReconnectCarryOver::instance().takeNotice().isEmpty()) << "told once, in the chat";
}

TEST_F(LostRoomRecordingTest, AReentryThatFailsSaysWhereTheRecordingWasSaved)
{
    const QString said = RecordAndLoseTheRoom();
    startup().OnSessionCreateFailed();
    QMessageBox* sheet = nullptr;
    for (QMessageBox* box : startup().window()->findChildren<QMessageBox*>())
        if (box->isVisible())
            sheet = box;
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->informativeText(), Text("Custom_Error_2") + QStringLiteral("\n\n") + said);
    sheet->done(0);
}

TEST_F(CommandTest, TheRoomsRecordingSwitchStopsAnAttendeesRecording)
{
    struct Row
    {
        const char* name;
        uint8_t right, data, flag;
        bool enabled, stopped;
    };
    const Row rows[] = {
        {"switched off for an attendee", 2, 0, 0, false, true},
        {"switched off for a presenter", 2, 2, 0, true, false},
        {"switched off for the chair", 3, 0, 0, true, false},
        {"switched on for an attendee", 2, 0, 1, true, false},
    };
    TQWndMainFrameCtrl& frame = EnterShown();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SetLocal(row.right, row.data);
        frame.toolbarItem_Recording()->setEnable(!row.flag);
        frame.startRecord();
        ASSERT_TRUE(frame.isRecording());
        frame.OnSetRoomRecord(row.flag);
        EXPECT_EQ(frame.toolbarItem_Recording()->enable(), row.enabled);
        EXPECT_EQ(frame.isRecording(), !row.stopped);
        EXPECT_EQ(frame.wnd_RecordComplete()->isVisible(), row.stopped);
        frame.recordCanle();
        if (frame.isRecording())
            frame.playRecordItem()->stopRecord();
        frame.recordCanle();
    }
    // A listener's item stays disabled when the room allows recording.
    SetLocal(1, 0);
    frame.toolbarItem_Recording()->setEnable(false);
    frame.OnSetRoomRecord(1);
    EXPECT_FALSE(frame.toolbarItem_Recording()->enable());
}

} // namespace
} // namespace frametest
