// The meeting's status bar on the test display with QTest input on its real widgets, over a host
// that stands for the meeting window and the data container, system audio controls held in
// memory, and the network timer on a manual clock.
#include "StatusBarTestHost.h"
#include "StubOpener.h"

#include "meeting/statusbar/TQViewStatusBarCtrl.h"
#include "platform/audio/ManualSystemAudioControls.h"
#include "platform/ui/UiClock.h"
#include "shell/TQCommonString.h"
#include "uikit/buttons/TQ4StateButton.h"
#include "uikit/buttons/TQImageStateButton.h"

#include <QApplication>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::SoundSide;
using statusbartest::StatusBarHostState;
using statusbartest::StatusBarTestHost;


// Works the status bar through its own widgets and reads the outcome in four places: the widgets,
// the host's list of calls, the stored audio levels and the in-memory sound devices. Bar() builds
// the bar on its first call, so a test sets the room, user and devices before it; what the test
// changes later reaches the bar through a click, a direct call or a clock tick. The network check
// runs on a manual clock, so time passes only when a test advances it. The microphone is the input
// side and the speaker the output side.
class StatusBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Expected texts are looked up in the same string table as the bar's, so the language is
        // fixed before the bar is built.
        TQCommonString::instance().onLanguage(QStringLiteral("en"));
        m_source.value = 0.6f;
        m_sink.value = 0.8f;
    }

    // The bar as the meeting window brings it up: shown, texts set, then filled.
    TQViewStatusBarCtrl& Bar()
    {
        if (!m_bar)
        {
            // The host keeps a reference to m_state and the bar gets the address of m_clock, so
            // the test can go on changing both after the bar has taken ownership of the host.
            m_bar = std::make_unique<TQViewStatusBarCtrl>(std::make_unique<StatusBarTestHost>(m_state), m_audio, &m_clock);
            m_bar->view()->resize(900, 24);
            m_bar->view()->show();
            m_bar->languageChanged();
            m_bar->initStatusBar();
        }
        return *m_bar;
    }
    static void DragSliderTo(QSlider* slider, int value)
    {
        // Moving a slider that is held down emits sliderMoved, and letting go emits
        // sliderReleased, as in a user's drag. A plain setValue on a slider that is not held would
        // emit neither.
        slider->setSliderDown(true);
        slider->setSliderPosition(value);
        slider->setSliderDown(false);
    }

    StatusBarHostState m_state;
    std::shared_ptr<platform::ManualSystemAudioControls> m_audio = std::make_shared<platform::ManualSystemAudioControls>();
    // Both devices are references into m_audio, so m_audio has to be declared before them.
    platform::ManualSystemAudioControls::Device& m_sink = m_audio->Side(SoundSide::Output);
    platform::ManualSystemAudioControls::Device& m_source = m_audio->Side(SoundSide::Input);
    platform::ui::ManualUiClock m_clock;
    // Declared last and so destroyed first, while the state, the devices and the clock it was
    // given still exist.
    std::unique_ptr<TQViewStatusBarCtrl> m_bar;
};

TEST_F(StatusBarTest, AMeetingStartFillsTheBarFromTheRoomUserAndSystem)
{
    m_source.muted = true;
    TQViewStatusBarCtrl& bar = Bar();

    EXPECT_EQ(bar.lab_OnlineCountData()->text(), QStringLiteral("5")); // the room's count plus one
    EXPECT_EQ(bar.lab_RoomNameData()->text(), QStringLiteral("Design review"));
    EXPECT_EQ(bar.lab_RoomIDData()->text(), QStringLiteral("4711"));
    EXPECT_EQ(bar.lab_RoleData()->text(), TQCommonString::getCommonStringByKey("statusbarView_role_Attender"));
    // The switches use the same numbers throughout these tests: 0 is disabled, 1 is on and 2 is
    // off or muted.
    EXPECT_EQ(bar.imgBtn_Camera()->buttonState(), 1);
    EXPECT_EQ(bar.imgBtn_Micro()->buttonState(), 2); // the system microphone was muted
    // A muted microphone shows and stores 0, although the system level is still 0.6.
    EXPECT_EQ(bar.slider_Micro()->value(), 0);
    EXPECT_EQ(bar.imgBtn_Volume()->buttonState(), 1);
    // The system's level runs from 0 to 1 and the slider's to 100, so 0.8 shows as 80.
    EXPECT_EQ(bar.slider_Volume()->value(), 80);
    EXPECT_EQ(m_state.stored->nCapVolume, 0);
    EXPECT_EQ(m_state.stored->nPlayVolume, 80);
    // Filling the bar reads the system but sends no volume, mute or camera command to the host.
    EXPECT_TRUE(m_state.calls.isEmpty()) << m_state.calls.join(' ').toStdString();

    // This takes the count from the host's participants, 7, and adds nothing, unlike the first
    // fill with 4 + 1.
    bar.updateInlineCount();
    EXPECT_EQ(bar.lab_OnlineCountData()->text(), QStringLiteral("7"));
}

TEST_F(StatusBarTest, ButtonsFollowChannelsAudioAndCamera)
{
    // The camera is without a channel here and also without a device further down, so this test
    // does not tell which of the two disables the button.
    m_state.videoChannels = 0;
    m_state.hasAudio = false;
    m_state.hasCamera = false;
    m_state.hotLine.clear();
    m_state.userRight = 3;
    TQViewStatusBarCtrl& bar = Bar();

    EXPECT_EQ(bar.imgBtn_Camera()->buttonState(), 0);
    EXPECT_TRUE(bar.imgBtn_Camera()->isHidden());
    EXPECT_EQ(bar.imgBtn_Micro()->buttonState(), 0);
    EXPECT_EQ(bar.imgBtn_Volume()->buttonState(), 0);
    EXPECT_TRUE(bar.btn_TellPhone()->isHidden());
    EXPECT_TRUE(bar.imgView_TellPhone()->isHidden());
    EXPECT_EQ(bar.lab_RoleData()->text(), TQCommonString::getCommonStringByKey("statusbarView_role_Chair"));

    QTest::mouseClick(bar.imgBtn_Micro(), Qt::LeftButton);
    EXPECT_EQ(bar.imgBtn_Micro()->buttonState(), 0); // a disabled switch does nothing
}

TEST_F(StatusBarTest, TheCameraSwitchTellsTheChat)
{
    TQViewStatusBarCtrl& bar = Bar();
    QTest::mouseClick(bar.imgBtn_Camera(), Qt::LeftButton);
    EXPECT_EQ(bar.imgBtn_Camera()->buttonState(), 2);
    QTest::mouseClick(bar.imgBtn_Camera(), Qt::LeftButton);
    EXPECT_EQ(bar.imgBtn_Camera()->buttonState(), 1);

    EXPECT_EQ(m_state.calls, (QStringList{"enableVideo(false)", "enableVideo(true)"}));
    const QString off = TQCommonString::getCommonStringByKey("statusbarView_disable_Camera");
    const QString on = TQCommonString::getCommonStringByKey("statusbarView_enable_Camera");
    // The host hands out a chat panel made over this journal, so messages to the chat are found
    // here and not in the list of calls.
    EXPECT_TRUE(m_state.journal->contains(QStringLiteral("Chat.OnSysMsg(%1)").arg(off)))
        << m_state.journal->join('\n').toStdString();
    EXPECT_TRUE(m_state.journal->contains(QStringLiteral("Chat.OnSysMsg(%1)").arg(on)));
}

TEST_F(StatusBarTest, TheMicrophoneSliderMutesAtZeroAndSetsTheLevelAbove)
{
    TQViewStatusBarCtrl& bar = Bar();
    QSlider* slider = bar.slider_Micro();

    QTest::keyClick(slider, Qt::Key_Home);
    ASSERT_EQ(slider->value(), 0);
    EXPECT_TRUE(m_source.muted);
    EXPECT_FLOAT_EQ(m_source.value, 0.6f); // muting keeps the level
    EXPECT_EQ(bar.imgBtn_Micro()->buttonState(), 2);
    // Other calls on the way to zero are left open here; the drag below pins down the exact list,
    // which is why the calls are cleared first.
    EXPECT_TRUE(m_state.calls.contains("capMute(true)"));
    EXPECT_EQ(m_state.stored->nCapVolume, 0);

    m_state.calls.clear();
    DragSliderTo(slider, 40);
    EXPECT_FALSE(m_source.muted);
    EXPECT_FLOAT_EQ(m_source.value, 0.4f);
    EXPECT_EQ(bar.imgBtn_Micro()->buttonState(), 1);
    // The level goes out before the unmute, so the host is not unmuted while it still has the old
    // level.
    EXPECT_EQ(m_state.calls, (QStringList{"capVolume(40)", "capMute(false)"}));
    EXPECT_EQ(m_state.stored->nCapVolume, 40);
}

TEST_F(StatusBarTest, WithoutAnAudioDeviceSliderMovesChangeNothing)
{
    m_state.hasAudioDevice = false;
    TQViewStatusBarCtrl& bar = Bar();
    // Set after Bar(), because filling the bar can store a level itself. 33 is neither the 10 of
    // the drag nor the speaker's 80, so a write of either would show.
    m_state.stored->nPlayVolume = 33;
    DragSliderTo(bar.slider_Volume(), 10);
    EXPECT_FLOAT_EQ(m_sink.value, 0.8f);
    EXPECT_EQ(m_state.stored->nPlayVolume, 33);
    EXPECT_TRUE(m_state.calls.isEmpty());
}

TEST_F(StatusBarTest, TheSpeakerSwitchMutesDeviceAndSystem)
{
    TQViewStatusBarCtrl& bar = Bar();
    QTest::mouseClick(bar.imgBtn_Volume(), Qt::LeftButton);
    EXPECT_EQ(bar.imgBtn_Volume()->buttonState(), 2);
    EXPECT_TRUE(m_sink.muted);
    EXPECT_EQ(bar.slider_Volume()->value(), 0);
    QTest::mouseClick(bar.imgBtn_Volume(), Qt::LeftButton);
    EXPECT_FALSE(m_sink.muted);
    EXPECT_EQ(bar.slider_Volume()->value(), 80);
    // Muting moves the slider to 0 and back to 80, yet no playVolume call may come of it: the
    // slider's own handling must not answer changes made by the switch.
    EXPECT_EQ(m_state.calls, (QStringList{"playMute(true)", "playMute(false)"}));
    EXPECT_EQ(m_state.stored->nPlayVolume, 80); // the switch stores no level
}

TEST_F(StatusBarTest, ARemoteLevelOfZeroShowsMutedWithoutMutingTheDevice)
{
    TQViewStatusBarCtrl& bar = Bar();
    // A marker put in after the bar was filled: it must survive, as a level that arrives from
    // outside is shown but not stored.
    m_state.stored->nCapVolume = 55;
    auto param = std::make_shared<AudioParamObj>();
    param->nCapVolume = 0;
    param->nPlayVolume = 30;
    bar.OnSetAudioParam(param);

    EXPECT_EQ(bar.imgBtn_Micro()->buttonState(), 2);
    EXPECT_EQ(bar.slider_Micro()->value(), 0);
    EXPECT_EQ(bar.imgBtn_Volume()->buttonState(), 1);
    EXPECT_EQ(bar.slider_Volume()->value(), 30);
    // The playback level does reach the system, 30 becoming 0.3, even though the host gets no
    // call.
    EXPECT_FLOAT_EQ(m_sink.value, 0.3f);
    EXPECT_TRUE(m_state.calls.isEmpty()) << m_state.calls.join(' ').toStdString(); // no device call
    EXPECT_EQ(m_state.stored->nCapVolume, 55);
}

TEST_F(StatusBarTest, TheNetworkIndicatorAndItsNotice)
{
    m_state.netState = 0;
    TQViewStatusBarCtrl& bar = Bar();

    // The first tick shows the picture even for level 0, and opens the notice.
    EXPECT_EQ(bar.int_NetState(), 0);
    EXPECT_FALSE(bar.imgView_NetState()->pixmap().isNull());
    EXPECT_TRUE(bar.imgView_NetState()->toolTip().startsWith(
        TQCommonString::getCommonStringByKey("statusbarView_netState_Head")));
    EXPECT_TRUE(bar.noNetTipVisible());

    // Level 0 again: still one notice; OK closes it, and it stays closed while the level is 0.
    m_clock.Advance(TQViewStatusBarCtrl::kNetStateIntervalMs);
    EXPECT_TRUE(bar.noNetTipVisible());
    QTest::mouseClick(bar.btn_ensure(), Qt::LeftButton);
    EXPECT_FALSE(bar.noNetTipVisible());
    m_clock.Advance(2 * TQViewStatusBarCtrl::kNetStateIntervalMs);
    EXPECT_FALSE(bar.noNetTipVisible());

    // The network came back, then went again: the notice may open once more.
    m_state.netState = 4;
    m_clock.Advance(TQViewStatusBarCtrl::kNetStateIntervalMs);
    EXPECT_EQ(bar.int_NetState(), 4);
    // A level above 0 sets this flag again. Without that, the notice closed with OK would stay
    // closed at the next loss of the network.
    EXPECT_TRUE(bar.firstNONetTip());
    m_state.netState = 0;
    m_clock.Advance(TQViewStatusBarCtrl::kNetStateIntervalMs);
    EXPECT_TRUE(bar.noNetTipVisible());
    // A level above 0 closes an open notice.
    m_state.netState = 2;
    m_clock.Advance(TQViewStatusBarCtrl::kNetStateIntervalMs);
    EXPECT_FALSE(bar.noNetTipVisible());

    bar.destroy();
    EXPECT_FALSE(bar.netStateTimerRunning());
    // Setting the texts also starts the network timer, so a call after destroy() sets the bar
    // polling again.
    bar.languageChanged();
    EXPECT_TRUE(bar.netStateTimerRunning());
}

TEST_F(StatusBarTest, TheNoticeStandsOverTheMeetingWindowNotInTheScreensCentre)
{
    // A meeting window away from the screen's centre.
    QWidget meeting;
    meeting.setGeometry(20, 30, 480, 360);
    meeting.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meeting));
    // Set before Bar(), since at level 0 the notice is already open when Bar() returns. The window
    // is local to this test and would die before the fixture's bar, hence the reset at the end.
    m_state.window = &meeting;
    m_state.netState = 0;
    TQViewStatusBarCtrl& bar = Bar();
    ASSERT_TRUE(bar.noNetTipVisible());
    const QPoint noticeCentre = bar.wnd_noNetTip()->frameGeometry().center();
    const QPoint meetingCentre = meeting.frameGeometry().center();
    // Two pixels of tolerance leave room for rounding when a width or height is odd.
    EXPECT_LE((noticeCentre - meetingCentre).manhattanLength(), 2)
        << noticeCentre.x() << "," << noticeCentre.y() << " vs " << meetingCentre.x() << "," << meetingCentre.y();
    // The notice goes with the bar, not with the window it stood over.
    m_bar.reset();
}

TEST_F(StatusBarTest, LosingTheNetworkEndsAFullAreaBeforeTheNotice)
{
    m_state.wndState->fullArea->style = 2;
    m_state.wndState->fullArea->idSet = {3};
    ASSERT_TRUE(m_state.wndState->IsHaveFullArea());
    TQViewStatusBarCtrl& bar = Bar();
    // The bar was built at the default level 3, so the loss comes with the next tick, when the
    // full area is already in place.
    m_state.netState = 0;
    m_clock.Advance(TQViewStatusBarCtrl::kNetStateIntervalMs);

    EXPECT_EQ(m_state.calls, (QStringList{"wndState(fullStyle=0,ids=0)"}));
    EXPECT_TRUE(bar.noNetTipVisible());
}

// A stub xdg-open first on PATH writes down its arguments.
TEST_F(StatusBarTest, TheHelpLinkOpensOnlyWebAddresses)
{
    kes_test::StubOpener opener;
    TQViewStatusBarCtrl& bar = Bar();
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "-h https://example.org/"})
    {
        m_state.serviceLink = QString::fromLatin1(refused);
        QTest::mouseClick(bar.btn_TellPhone(), Qt::LeftButton);
    }
    const QString link = QStringLiteral("https://example.org/help?a=1&b=2");
    m_state.serviceLink = link;
    QTest::mouseClick(bar.btn_TellPhone(), Qt::LeftButton);

    // One call in all, so the refused links never reached the opener. The link arrives as a single
    // argument, though an unquoted & would split it in a shell.
    EXPECT_EQ(opener.Calls(), (QStringList{link, QStringLiteral("end")}));
}

TEST_F(StatusBarTest, AFullAreaHidesTheBar)
{
    TQViewStatusBarCtrl& bar = Bar();
    auto state = std::make_shared<RoomWndStateObj>();
    // A data block with an id is enough to hide the bar; a state with default values brings it
    // back.
    state->fullDataBlock->dataID = 9;
    bar.setWndState(state);
    EXPECT_TRUE(bar.view()->isHidden());
    bar.setWndState(std::make_shared<RoomWndStateObj>());
    EXPECT_FALSE(bar.view()->isHidden());
}

} // namespace

namespace {

TEST_F(StatusBarTest, TheRoomButtonOpensTheRoomInformationOnce)
{
    TQViewStatusBarCtrl& bar = Bar();
    EXPECT_EQ(bar.btn_RoomInfo()->realTitle(), QStringLiteral("Design review"));
    ASSERT_FALSE(bar.wndCtrl_RoomInfo()->isVisible());
    QTest::mouseClick(bar.btn_RoomInfo(), Qt::LeftButton);
    EXPECT_TRUE(bar.wndCtrl_RoomInfo()->isVisible());
    EXPECT_EQ(bar.wndCtrl_RoomInfo()->windowTitle(),
              TQCommonString::getCommonStringByKey("statusbarView_RoomInfo_Title"));
    // The button does not toggle: a second click leaves the open window open.
    QTest::mouseClick(bar.btn_RoomInfo(), Qt::LeftButton);
    EXPECT_TRUE(bar.wndCtrl_RoomInfo()->isVisible());

    bar.destroy(); // the meeting ends
    EXPECT_FALSE(bar.wndCtrl_RoomInfo()->isVisible());
}

} // namespace
