// The settings window on the real widgets and the real meeting window: the language list and
// what saving a language writes and posts, the resolution rows a room offers, the stored size
// shown, what saving the video writes, the camera being tried and cancelled, no camera, a stale
// saved camera, a product without video, the order of showing and language changes, video
// parameters set by another participant, and a configuration that cannot be written.
#include "SystemSetFixture.h"

#include "Command.h"
#include "ReadOnlyFolder.h"
#include "bridge/media/VideoDeviceAdaptor.h"
#include "shell/settings/SoundSettingsCommand.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace systemsettest {
namespace {

// Each row stores a language, opens the window, applies and cancels. The frame is destroyed at the
// end of the row, so a window built for one row does not carry its list or selection into the
// next.
TEST_F(SystemSetTest, SavingALanguageWritesAndPostsOnlyWhenItChanged)
{
    struct Row
    {
        const char* name;
        quint16 stored;   // wLanguage before the window opens
        qint64 chosen;    // the item the user picks (0: none)
        QString code;     // the application's language afterwards
        quint16 written;  // wLanguage afterwards
        int posts;
        int saves;        // writes of the user file
    };
    // The first save is the system parameters, the second comes with a changed language. In the
    // last row nothing is stored, item 7 is picked, and the result is code "xx", 7 in the store,
    // one post and two saves. In the first row English is shown as selected, yet the stored 0
    // stays 0, because a language that is merely shown does not count as chosen.
    const Row rows[] = {
        {"none chosen yet, saved unchanged", 0, 0, "en", 0, 0, 1},
        {"English chosen, saved unchanged", 2, 0, "en", 2, 0, 1},
        {"another language chosen", 0, kSecondLanguage, "xx", kSecondLanguage, 1, 2},
    };
    // Without video, saving writes the system parameters alone, so the file's saves are theirs.
    Configure(false, 1, 0);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SysParam system = StoredSystem();
        system.wLanguage = row.stored;
        container.m_pConfConfig->WriteSysParam(system);
        // The application's language lives in a singleton that outlasts the window, so it is set
        // again for each row.
        ConfDataContainerAdaptor::getInstance()->setStr_appLanCodeString(QStringLiteral("en"));
        posts = 0;
        TQWndSystemSetCtrl& settings = Open();
        EXPECT_EQ(Items(settings.popBtn_Lan()), QStringList({"2:English", "7:Testish"}));
        EXPECT_EQ(settings.popBtn_Lan()->currentData().toLongLong(), 2) << "the application's language is shown";
        if (row.chosen)
            Choose(settings.popBtn_Lan(), row.chosen);
        // Counting starts after the row's own WriteSysParam and after the pick, so the number
        // covers the Apply click alone.
        FileSaves saves(Data().string(), "configData.xml");
        Click(settings.btn_Sure());
        EXPECT_EQ(saves.Count(), row.saves);
        EXPECT_EQ(ConfDataContainerAdaptor::getInstance()->str_appLanCodeString(), row.code);
        EXPECT_EQ(StoredSystem().wLanguage, row.written);
        EXPECT_EQ(posts, row.posts);
        EXPECT_TRUE(settings.window()->isVisible()) << "Apply keeps the window open";
        Click(settings.btn_Cancel());
        EXPECT_FALSE(settings.window()->isVisible());
        TQWndMainFrameCtrl::destroyMainFrame();
        // Objects released with deleteLater() wait for an event loop, and none runs between rows.
        // Sending the events here finishes the old window before the next Open().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// An item reads as its data, a colon and its text. A row is offered when the room's width is at
// least the row's own width.
TEST_F(SystemSetTest, TheRoomsWidestVideoDecidesTheResolutionRows)
{
    struct Row
    {
        uint32_t width;
        QStringList items;
    };
    // 700 admits 640 but not 1280, so two rows remain. 1920 adds nothing beyond 1280 because there
    // is no wider row. 352 just admits the smallest row, and 351, one pixel less, leaves the list
    // empty.
    const Row rows[] = {
        {700, {"0:352*288", "1:640*480"}},
        {1280, {"0:352*288", "1:640*480", "2:1280*720"}},
        {1920, {"0:352*288", "1:640*480", "2:1280*720"}},
        {352, {"0:352*288"}},
        {351, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.width);
        SetVideoLimits(row.width);
        TQWndSystemSetCtrl& settings = Open();
        EXPECT_EQ(Items(settings.popBtn_Camera()), QStringList{"0:Cam A"});
        EXPECT_EQ(Items(settings.popBtn_Resolution()), row.items);
        // videoResolution() is compared with the number of rows, not with an index or a width.
        EXPECT_EQ(settings.videoResolution(), row.items.size());
        // The lists are built once per window.
        Click(settings.btn_Cancel());
        // This shows the same window object again. If showing appended the rows once more, a list
        // of three would now hold six.
        settings.showTQWindow();
        EXPECT_EQ(settings.popBtn_Resolution()->count(), row.items.size());
        Click(settings.btn_Cancel());
        TQWndMainFrameCtrl::destroyMainFrame();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A row fits only when both its width and its height are within the stored size, and the widest
// that fits is selected.
TEST_F(SystemSetTest, TheStoredSizeSelectsTheWidestRowWithinIt)
{
    struct Row
    {
        int32_t width;
        int32_t height;
        qint64 selected; // -1: the selection is left as it was
    };
    // 800x600 holds 640x480 but not 1280x720, so row 1 is taken. 1280x400 is wide enough for every
    // row, but its height rules out 720 and 480 and leaves 352x288. 320x240 is smaller than all of
    // them and selects nothing.
    const Row rows[] = {{800, 600, 1}, {640, 480, 1}, {1280, 720, 2}, {1920, 1080, 2}, {352, 288, 0},
                        {320, 240, -1}, {1280, 400, 0}};
    SetVideoLimits(1280);
    TQWndSystemSetCtrl& settings = Open();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        StoreVideoSize(row.width, row.height);
        // A known selection is put in place first, so that a size matching no row can be seen to
        // leave it at 1.
        settings.popBtn_Resolution()->setCurrentIndex(1);
        settings.loadCameraConfig(0);
        EXPECT_EQ(settings.popBtn_Resolution()->currentData().toLongLong(), row.selected == -1 ? 1 : row.selected);
    }
}

TEST_F(SystemSetTest, SavingStoresTheChosenRowAtTheRoomsFrameRate)
{
    // The second argument is the room's frame rate. The window's resolution rows do not mention
    // it, yet it has to turn up in the stored parameters.
    SetVideoLimits(1280, 15);
    TQWndSystemSetCtrl& settings = Open();
    Choose(settings.popBtn_Resolution(), 2);
    Click(settings.btn_Save());
    EXPECT_FALSE(settings.window()->isVisible());
    const VideoParam stored = StoredVideo();
    EXPECT_EQ(stored.nWidth, 1280);
    EXPECT_EQ(stored.nHeigth, 720);
    EXPECT_EQ(stored.nFrameRate, 15);
    EXPECT_EQ(stored.nBitrate, 1'536'000);
    EXPECT_EQ(stored.nCapDevIndex, 0);
    // The camera index is kept in two places, the stored video parameters and the user defaults,
    // and saving has to write both.
    EXPECT_EQ(defaults.Integer(shell::kLastCameraIndex), 0);
}

// Apply is clicked twice in the same open window, first with the size already stored and then with
// another one.
TEST_F(SystemSetTest, ThePreviewRestartsOnlyWhenTheSizeChanged)
{
    SetVideoLimits(1280);
    StoreVideoSize(640, 480);
    TQWndSystemSetCtrl& settings = Open();
    const auto previewRenders = [this] { return CallsNaming({".Preview.AddRender", ".Preview.RemoveRender"}); };
    // Opening the window may add preview renders of its own, so the log is emptied before the
    // first Apply. The second count needs no clearing, since the first was checked to be zero.
    components.log.Clear();
    Click(settings.btn_Sure());
    EXPECT_EQ(previewRenders(), 0u) << "640 x 480 again";
    Choose(settings.popBtn_Resolution(), 2);
    Click(settings.btn_Sure());
    EXPECT_GT(previewRenders(), 0u) << "1280 x 720";
}

TEST_F(SystemSetTest, WithoutVideoTheCameraControlsHideAndOnlyTheSystemIsSaved)
{
    Configure(false, 1, 0);
    StoreVideoSize(640, 480);
    // A size and a camera are stored beforehand, so the camera controls are hidden because the
    // product has no video and not because nothing was saved.
    defaults.SetObject(shell::kLastCameraIndex, int64_t{0});
    TQWndSystemSetCtrl& settings = Open();
    // The list's type is spelled out because the controls are pointers to different widget
    // classes, from which a braced list cannot deduce a common type.
    for (QWidget* control : std::initializer_list<QWidget*>{settings.lab_Video(), settings.lab_Camera(),
                                                            settings.popBtn_Camera(), settings.lab_Resolution(),
                                                            settings.popBtn_Resolution()})
        EXPECT_FALSE(control->isVisible()) << control->objectName().toStdString();
    EXPECT_FALSE(settings.view_Video()->isVisible());
    EXPECT_TRUE(settings.popBtn_Lan()->isVisible());
    components.log.Clear();
    Click(settings.btn_Save());
    // 640 is the value stored at the start of the test, so a save that wrote video parameters from
    // the hidden lists would show here.
    EXPECT_EQ(StoredVideo().nWidth, 640);
    EXPECT_EQ(CallsNaming({".SetParam", ".StartCapture"}), 0u);
}

// Settings() gives the object before its widgets exist. They are made at the first showing, so
// until then a language change must neither use the null labels nor create them.
TEST_F(SystemSetTest, ALanguageChangeBeforeTheFirstShowingWaitsForIt)
{
    TQWndMainFrameCtrl& frame = Enter();
    TQWndSystemSetCtrl& settings = Settings();
    frame.languageChanged();
    EXPECT_FALSE(settings.isWindowVisible());
    EXPECT_EQ(settings.lab_Normal(), nullptr) << "the window is not loaded by a language change";
    // This is the first showing: the widgets are made now and take their texts from the string
    // table.
    frame.onSystemSet();
    EXPECT_EQ(settings.lab_Normal()->text(), Text("systemSetWnd_lab_Normal"));
    EXPECT_EQ(settings.window()->windowTitle(), Text("systemSetWnd_Title"));
}

TEST_F(SystemSetTest, AParameterSetByAnotherParticipantBeforeTheFirstShowingIsNotLimited)
{
    SetVideoLimits(1280);
    Enter();
    TQWndSystemSetCtrl& settings = Settings();
    // Called before the window is loaded, this adds no rows, so the parameter below meets an empty
    // resolution list.
    settings.initVideo();
    EXPECT_EQ(settings.videoResolution(), 0) << "the lists belong to the window not yet loaded";
    auto param = std::make_shared<VideoParamObj>();
    param->nCapDevIndex = 0;
    param->nWidth = 1280;
    param->nHeigth = 720;
    param->nFrameRate = 10;
    // With no rows to compare against, the requested 1280 is stored as it came, and the camera
    // index goes to both the selection and the user defaults.
    settings.remoteSystemSet(param);
    EXPECT_EQ(StoredVideo().nWidth, 1280);
    EXPECT_EQ(settings.selectCameraID(), 0);
    EXPECT_EQ(defaults.Integer(shell::kLastCameraIndex), 0);
    TQWndMainFrameCtrl::instance()->onSystemSet();
    // The room's width of 1280 allows all three rows, and the early initVideo() call did not
    // prevent them from being built.
    EXPECT_EQ(settings.videoResolution(), 3) << "built at the first showing";
}

// Picking a camera acts on the meeting at once, before anything is saved, so each way of leaving
// the window must either undo the pick or keep it.
TEST_F(SystemSetTest, ATriedCameraMovesTheMeetingsLocalVideoAndCancelBringsItBack)
{
    UseCameras({{0, L"Cam A"}, {1, L"Cam B"}});
    TQWndMainFrameCtrl& frame = Enter();
    TQViewVideoAreaCtrl& area = AreaWithLocalVideo();
    ASSERT_NE(area.getLocalVideoItem(), nullptr);
    // The starting point is pinned down first: without it, the later return to camera 0 would
    // prove nothing.
    ASSERT_EQ(area.getLocalVideoItem()->mediaID(), 0);
    frame.onSystemSet();
    TQWndSystemSetCtrl& settings = Settings();
    EXPECT_EQ(Items(settings.popBtn_Camera()), QStringList({"0:Cam A", "1:Cam B"}));

    Choose(settings.popBtn_Camera(), 1);
    EXPECT_EQ(area.getLocalVideoItem()->mediaID(), 1) << "the meeting follows the camera being tried";
    Click(settings.btn_Cancel());
    EXPECT_FALSE(settings.window()->isVisible());
    EXPECT_EQ(area.getLocalVideoItem()->mediaID(), 0) << "and comes back to the saved one";
    EXPECT_EQ(settings.selectCameraID(), 0);

    // Closing from the desktop does the same; saving makes the camera the saved one.
    frame.onSystemSet();
    Choose(settings.popBtn_Camera(), 1);
    // QWidget::close() goes through the window's close event instead of the Cancel button, so the
    // undoing has to work on that path too.
    settings.window()->close();
    EXPECT_EQ(area.getLocalVideoItem()->mediaID(), 0);
    frame.onSystemSet();
    Choose(settings.popBtn_Camera(), 1);
    Click(settings.btn_Save());
    EXPECT_EQ(settings.selectCameraID(), 1);
    EXPECT_EQ(defaults.Integer(shell::kLastCameraIndex), 1);
    EXPECT_EQ(area.getLocalVideoItem()->mediaID(), 1);
}

TEST_F(SystemSetTest, WithoutACameraSavingStoresTheFirstCameraAndRow)
{
    UseCameras({});
    StoreVideoSize(640, 480);
    TQWndSystemSetCtrl& settings = Open();
    EXPECT_EQ(settings.popBtn_Camera()->count(), 0);
    // Without a camera there are no resolution rows either, although a size is stored. Saving then
    // has no current item in either list and must still finish and close the window.
    EXPECT_EQ(settings.popBtn_Resolution()->count(), 0);
    Click(settings.btn_Save());
    EXPECT_FALSE(settings.window()->isVisible());
    EXPECT_EQ(defaults.Integer(shell::kLastCameraIndex), 0);
    EXPECT_EQ(settings.selectCameraID(), 0);
}

// The saved index is 5 while the only camera listed has index 0, as after a device was unplugged.
TEST_F(SystemSetTest, AStaleSavedCameraGivesNoDeviceAndTheFirstIsPreviewed)
{
    defaults.SetObject(shell::kLastCameraIndex, int64_t{5});
    Enter();
    TQWndSystemSetCtrl& settings = Settings();
    ASSERT_NE(settings.video_dev(), nullptr);
    EXPECT_EQ(settings.video_dev()->GetCapDeviceIDByIndex(5), -1);
    // The stale index is still reported as it was saved; the lookup above is what shows that no
    // device stands behind it.
    EXPECT_EQ(settings.selectCameraID(), 5);
    TQWndMainFrameCtrl::instance()->onSystemSet();
    // Showing the window selects the first item instead of leaving the list without a selection.
    EXPECT_EQ(settings.popBtn_Camera()->currentData().toLongLong(), 0);
    ASSERT_NE(settings.view_Video(), nullptr);
}

TEST_F(SystemSetTest, AConfigurationThatCannotBeWrittenKeepsTheWindowWithAMessage)
{
    TQWndSystemSetCtrl& settings = Open();
    {
        // The folder is unwritable only while this object lives. The braces end that before the
        // sheets are read and before the last Save, which has to succeed.
        kes_test::ReadOnlyFolder readOnly(Data());
        Click(settings.btn_Save());
    }
    EXPECT_TRUE(settings.window()->isVisible());
    EXPECT_EQ(SheetTexts(), QStringList{Text("systempSetWnd_msg_SaveFailed")});
    // The sheet is closed so that the next check sees only the message of the Apply click.
    CloseSheets();
    {
        kes_test::ReadOnlyFolder readOnly(Data());
        Click(settings.btn_Sure());
    }
    EXPECT_EQ(SheetTexts(), QStringList{Text("systempSetWnd_msg_SaveFailed")});
    CloseSheets();
    // The same click as at the start, now with a writable folder: it brings no message, and the
    // window closes.
    Click(settings.btn_Save());
    EXPECT_TRUE(SheetTexts().isEmpty());
    EXPECT_FALSE(settings.window()->isVisible());
}

// A missing sound settings program is named to the person, where a click on the button would
// otherwise seem to do nothing.
TEST_F(SystemSetTest, SoundSettingsThatCannotStartNameTheMissingProgram)
{
    // The command carries an argument, but the message is expected to name the program alone.
    defaults.SetObject(shell::kSoundSettingsCommand, std::string("kes-no-such-sound-settings --tab=3"));
    TQWndSystemSetCtrl& settings = Open();
    Click(settings.btn_Sound());
    const QStringList texts = SheetTexts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.first(),
              Text("systempSetWnd_msg_SoundSettingsNotStarted").arg(QStringLiteral("kes-no-such-sound-settings")));
    CloseSheets();

    // A program that starts brings no message.
    defaults.SetObject(shell::kSoundSettingsCommand, std::string("true"));
    // "true" is the standard command that starts and exits at once with success.
    Click(settings.btn_Sound());
    EXPECT_TRUE(SheetTexts().isEmpty());
}

// Without a sound server both lists are empty: the alert says so, instead of pointing at them.
TEST_F(SystemSetTest, SoundSettingsThatCannotStartWithNoDevicesSayNoneWasFound)
{
    // The container is taken down and created again around the change, so the new one starts with
    // no device names.
    container.DestroyComponent();
    components.settings.audio.capNames.clear();
    components.settings.audio.playNames.clear();
    Create();
    defaults.SetObject(shell::kSoundSettingsCommand, std::string("kes-no-such-sound-settings"));
    TQWndSystemSetCtrl& settings = Open();
    // Empty lists are the condition for the other message, so they are checked before the click.
    ASSERT_EQ(settings.popBtn_Micro()->count(), 0);
    ASSERT_EQ(settings.popBtn_Volume()->count(), 0);
    Click(settings.btn_Sound());
    const QStringList texts = SheetTexts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.first(), Text("systempSetWnd_msg_SoundSettingsNotStartedNoDevices")
                                 .arg(QStringLiteral("kes-no-such-sound-settings")));
    EXPECT_FALSE(texts.first().contains(QStringLiteral("here"))) << texts.first().toStdString();
    CloseSheets();
}

TEST_F(SystemSetTest, TheAudioListsShowTheDevicesAndOneListenerServesEveryWindow)
{
    TQWndSystemSetCtrl& settings = Open();
    EXPECT_EQ(Items(settings.popBtn_Micro()), QStringList({"0:Mic 0", "1:Mic 1"}));
    EXPECT_EQ(Items(settings.popBtn_Volume()), QStringList({"0:Speaker 0", "1:Speaker 1"}));
    EXPECT_EQ(devices->StartCount(), 1);
    Click(settings.btn_Cancel());
    TQWndMainFrameCtrl::destroyMainFrame();
    // The first window has to be really gone here, otherwise the counts below would not tell a
    // second window from the first one shown again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Open();
    EXPECT_EQ(devices->StartCount(), 1) << "a second window adds no second listener";
    // One watcher remains after the first window's end, so the listener does not depend on the
    // window that was open when it started.
    EXPECT_EQ(devices->WatcherCount(), 1);
}

TEST_F(SystemSetTest, ReturnSavesAndEscapeCancels)
{
    UseCameras({{0, L"Cam A"}, {1, L"Cam B"}});
    TQWndSystemSetCtrl& settings = Open();
    // Another camera is picked before each key, so that cancelling has something to undo and
    // saving has something to keep.
    Choose(settings.popBtn_Camera(), 1);
    QTest::keyClick(settings.window(), Qt::Key_Escape);
    EXPECT_FALSE(settings.window()->isVisible());
    EXPECT_EQ(settings.selectCameraID(), 0) << "cancelled";
    settings.showTQWindow();
    Choose(settings.popBtn_Camera(), 1);
    QTest::keyClick(settings.window(), Qt::Key_Return);
    EXPECT_FALSE(settings.window()->isVisible());
    EXPECT_EQ(settings.selectCameraID(), 1) << "saved";
}

// Where the start-at-login tests put the desktop's autostart entry.
shell::AutostartPlace TestPlace(const kes_test::TempDir& home)
{
    // The binary is the running test program, a file that certainly exists. The configuration
    // folder lies in the temporary home, which keeps the person's own autostart entries out of the
    // test.
    return {QCoreApplication::applicationFilePath(), QString::fromStdString(home.File("config")),
            QStringLiteral("org.kestrune.SettingsTest"), QStringLiteral("Kestrune")};
}

TEST_F(SystemSetTest, TheStartAtLoginBoxWritesAndRemovesTheAutostartEntry)
{
    kes_test::TempDir home("systemset-home");
    const shell::AutostartPlace place = TestPlace(home);
    const QString entry = shell::AutostartEntryPath(place);
    TQWndSystemSetCtrl& settings = Open();
    settings.setAutostartPlace(place);
    EXPECT_FALSE(settings.btn_RunWithSystem()->isChecked());

    ClickBox(settings.btn_RunWithSystem());
    Click(settings.btn_Sure());
    EXPECT_TRUE(SheetTexts().isEmpty());
    ASSERT_TRUE(QFile::exists(entry));
    // A machine without this validator fails the test here instead of passing it unchecked.
    ASSERT_TRUE(kes_test::HaveProgram("desktop-file-validate"));
    // Error output is joined to the normal output so that a failed check prints the validator's
    // complaints.
    const kes_test::CommandResult check =
        kes_test::Run("desktop-file-validate " + kes_test::ShellQuote(entry.toStdString()) + " 2>&1");
    EXPECT_EQ(check.exitCode, 0) << check.output;
    QFile text(entry);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    // The line breaks on both sides make this match the whole line, so an added argument or quote
    // would fail it.
    EXPECT_TRUE(text.readAll().contains("\nExec=" + QCoreApplication::applicationFilePath().toUtf8() + "\n"));
    EXPECT_EQ(StoredSystem().bAutoRun, 1);

    Click(settings.btn_Cancel());
    settings.showTQWindow();
    EXPECT_TRUE(settings.btn_RunWithSystem()->isChecked()) << "the box shows what was saved";
    // The box is checked at this point, so the click clears it, and Save then has to delete the
    // entry and store 0.
    ClickBox(settings.btn_RunWithSystem());
    Click(settings.btn_Save());
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(StoredSystem().bAutoRun, 0);
}

// Each row breaks one thing about the autostart place, then tries to switch the start at login on.
// Exactly one message may appear, and the stored setting must remain 0.
TEST_F(SystemSetTest, EachStartAtLoginFailureShowsItsMessageAndLeavesTheSetting)
{
    struct Row
    {
        const char* name;
        // Changes the place, or prepares the temporary home, before the place is handed to the
        // window.
        std::function<void(shell::AutostartPlace&, const kes_test::TempDir&)> spoil;
        QString message;
    };
    // In the last row a directory is made under the entry's own path, so a file of that name
    // cannot be opened for writing.
    const Row rows[] = {
        {"the binary is unknown", [](shell::AutostartPlace& p, const kes_test::TempDir&) { p.binaryPath.clear(); },
         Text("systempSetWnd_msg_LaunchHelperNotFound")},
        {"the binary is gone",
         [](shell::AutostartPlace& p, const kes_test::TempDir& home) {
             p.binaryPath = QString::fromStdString(home.File("gone"));
         },
         Text("systempSetWnd_msg_LaunchHelperNotFound")},
        {"the folder cannot be made",
         [](shell::AutostartPlace& p, const kes_test::TempDir& home) {
             // A plain file stands where the configuration folder should be. Creating a folder
             // beneath it fails with ENOTDIR, the code expected in the message.
             conftest::WriteFile(home.File("plain"), "a file where the folder would go");
             p.configHome = QString::fromStdString(home.File("plain"));
         },
         Text("systempSetWnd_msg_RegLaunchHelperFail") + QStringLiteral("[error code:%1]").arg(ENOTDIR)},
        {"no application id", [](shell::AutostartPlace& p, const kes_test::TempDir&) { p.appId.clear(); },
         Text("systempSetWnd_msg_LaunchHelperInfoNotFound")},
        {"the entry cannot be written",
         [](shell::AutostartPlace& p, const kes_test::TempDir&) { QDir().mkpath(shell::AutostartEntryPath(p)); },
         Text("systempSetWnd_msg_SetLaunchHelperFail")},
    };
    TQWndSystemSetCtrl& settings = Open();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new home for each row keeps the files that one row leaves behind from spoiling the
        // next.
        kes_test::TempDir home("systemset-home");
        shell::AutostartPlace place = TestPlace(home);
        row.spoil(place, home);
        settings.setAutostartPlace(place);
        // One window serves all rows, and the box may still be checked after a failed attempt.
        // Clearing it makes the click below a switch to on in each row.
        settings.btn_RunWithSystem()->setChecked(false);
        ClickBox(settings.btn_RunWithSystem());
        Click(settings.btn_Sure());
        EXPECT_EQ(SheetTexts(), QStringList{row.message});
        EXPECT_EQ(StoredSystem().bAutoRun, 0);
        CloseSheets();
    }
}

} // namespace
} // namespace systemsettest
