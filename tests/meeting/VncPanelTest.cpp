// The desktop-share panel over a started data container whose framework makes the fake
// desktop-share viewer and host, on the test display: the viewer it starts (asked for no input),
// the size reports the fake viewer raises from a thread of its own, the scale pop-up driven with
// QTest, the picture's size, centring insets and scrollers, the host it starts (accepting no
// input) with its placeholder, and reports racing the viewer's stop and the panel's removal.
#include "bridge/MediaAdaptorFixture.h"

#include "fakes/FakeDesktopShare.h"
#include "meeting/desktopshare/TQViewVNCCtrl.h"
#include "meeting/desktopshare/VncViewParent.h"
#include "shell/TQCommonString.h"

#include "WVncMP/VncViewConfig.h"
#include "vnchost/VncHostConfig.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vncpaneltest
{

constexpr quint64 kSharer = 601;
// The panel's window: a 30-point strip above an 800 x 600 area.
constexpr int kWidth = 800;
constexpr int kHeight = 630;

class VncPanelTest : public mediatest::MediaAdaptorTest
{
protected:
    void SetUp() override
    {
        mediatest::MediaAdaptorTest::SetUp();
        TQCommonString::instance().onLanguage(QStringLiteral("en"));
        AddLocalUser();
        Create();
        panel = std::make_unique<TQViewVNCCtrl>();
        window.resize(kWidth, kHeight);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panel->view());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        panel.reset();
        Drain();
        mediatest::MediaAdaptorTest::TearDown();
    }

    fakes::FakeVncView* Viewer() const { return dynamic_cast<fakes::FakeVncView*>(container.m_pVncView); }
    fakes::FakeVncHost* Host() const { return dynamic_cast<fakes::FakeVncHost*>(container.m_pVncHost); }
    // Shows the sharer's desktop; the fake viewer reports `width` x `height` from its thread.
    void View(uint32_t width, uint32_t height)
    {
        panel->OnUserVNCState(kSharer, 2);
        ASSERT_NE(Viewer(), nullptr);
        Viewer()->RaiseSize(width, height);
        Drain();
    }
    // Chooses the scale item with this tag through the keyboard, as a user does.
    void ChooseScale(qint64 tag)
    {
        QComboBox* pop = panel->popBtn_Scale();
        const int wanted = pop->findData(QVariant::fromValue<qlonglong>(tag));
        ASSERT_GE(wanted, 0);
        ASSERT_TRUE(pop->isEnabled());
        pop->setFocus();
        while (pop->currentIndex() != wanted)
            QTest::keyClick(pop, pop->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
    }
    QSize Picture() const { return panel->view_VNC()->size(); }
    // The scroll view is 800 x 600; its scrollers lie over the picture.
    QSize Visible() const { return panel->scrollView_VNC()->size(); }
    bool HorizontalScroller() const
    {
        return panel->scrollView_VNC()->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    }
    bool VerticalScroller() const
    {
        return panel->scrollView_VNC()->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    }

    QWidget window;
    std::unique_ptr<TQViewVNCCtrl> panel;
};

TEST_F(VncPanelTest, TheViewerIsStartedForTheSharerAskingForNoInput)
{
    EXPECT_EQ(panel->itemType(), TQViewMeetingDataItemCtrl::kDesktopShareItem);
    EXPECT_EQ(panel->int_Scale(), 1);
    QComboBox* pop = panel->popBtn_Scale();
    ASSERT_EQ(pop->count(), 7);
    const char* titles[] = {"200%", "150%", "100%", "75%", "50%", "25%", "Auto"};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(pop->itemText(i).toStdString(), titles[i]);
        EXPECT_EQ(pop->itemData(i).toLongLong(), TQViewVNCCtrl::kScaleTags[i]);
    }
    EXPECT_EQ(pop->currentText(), QStringLiteral("Auto"));
    EXPECT_FALSE(pop->isEnabled());

    panel->OnUserVNCState(kSharer, 2);
    ASSERT_NE(Viewer(), nullptr);
    EXPECT_EQ(panel->getVNCHostUserID(), static_cast<qint64>(kSharer));
    const VncViewConfig& started = Viewer()->started;
    EXPECT_EQ(started.hWndParent, static_cast<void*>(panel->view_VNC()));
    EXPECT_EQ(started.rcView, (tagRECT{0, 0, Picture().width(), Picture().height()}));
    EXPECT_EQ(Picture(), Visible()) << "the picture view starts as large as the visible area";
    // Only the picture is shown: no keyboard, pointer or clipboard input goes to the sharer.
    EXPECT_EQ(started.bSendKeyboardEvent, 0);
    EXPECT_EQ(started.bSendPointerEvent, 0);
    EXPECT_EQ(started.bSendClipboard, 0);
    EXPECT_EQ(started.bServerCutText, 0);
    EXPECT_EQ(started.bEnableMouseAutoScroll, 0);
    EXPECT_EQ(started.hWndViewer, nullptr);
    EXPECT_EQ(started.nZoomPercent, 0);
    EXPECT_FALSE(pop->isEnabled()) << "no size reported yet";
}

TEST_F(VncPanelTest, AReported1280x720At150PercentIs1920x1080AndAutoTakesTheVisibleSize)
{
    View(1280, 720);
    EXPECT_TRUE(panel->popBtn_Scale()->isEnabled());
    EXPECT_EQ(panel->size_RealAppShare(), QSizeF(1280, 720));
    EXPECT_EQ(Picture(), Visible()) << "Auto";

    components.log.Clear();
    ChooseScale(150);
    EXPECT_EQ(panel->int_Scale(), 150);
    EXPECT_EQ(Picture(), QSize(1920, 1080));
    EXPECT_EQ(Viewer()->held.rcView, (tagRECT{0, 0, 1920, 1080})) << "the viewer draws into the new bounds";
    EXPECT_EQ(panel->obj_VncCfg()->rcView, QRectF(0, 0, 1920, 1080));
    EXPECT_TRUE(HorizontalScroller());
    EXPECT_TRUE(VerticalScroller());
    EXPECT_EQ(panel->contentInsets(), QMargins(0, 0, 0, 0));

    ChooseScale(1);
    EXPECT_EQ(panel->int_Scale(), 1);
    EXPECT_EQ(Picture(), Visible());
    EXPECT_EQ(Viewer()->held.rcView, (tagRECT{0, 0, Visible().width(), Visible().height()}));
}

TEST_F(VncPanelTest, ASmallerPictureIsCentredByInsetsAndALargerOneGetsScrollers)
{
    struct Case
    {
        uint32_t width, height;
        qint64 scale;
        QSize picture;
        QMargins insets; // left, top 0, right 0, bottom
        bool horizontal, vertical;
    };
    // The scroll view is 800 x 600.
    const Case cases[] = {
        {1280, 720, 25, {320, 180}, {240, 0, 0, 210}, false, false},
        {1280, 720, 50, {640, 360}, {80, 0, 0, 120}, false, false},
        {1601, 201, 50, {800, 100}, {0, 0, 0, 250}, false, false},
        {1600, 200, 100, {1600, 200}, {0, 0, 0, 200}, true, false},
        {300, 1000, 100, {300, 1000}, {250, 0, 0, 0}, false, true},
        {1001, 601, 75, {750, 450}, {25, 0, 0, 75}, false, false},
        {1280, 720, 200, {2560, 1440}, {0, 0, 0, 0}, true, true},
    };
    ASSERT_EQ(panel->scrollView_VNC()->size(), QSize(800, 600));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.scale));
        View(c.width, c.height);
        ChooseScale(c.scale);
        EXPECT_EQ(Picture(), c.picture);
        EXPECT_EQ(panel->contentInsets(), c.insets);
        EXPECT_EQ(HorizontalScroller(), c.horizontal);
        EXPECT_EQ(VerticalScroller(), c.vertical);
        // The picture lies where the insets put it: left inset from the left, bottom inset
        // above the bottom.
        if (!c.horizontal && !c.vertical)
        {
            const QRect inScroll(panel->view_VNC()->mapTo(panel->scrollView_VNC(), QPoint(0, 0)), c.picture);
            EXPECT_EQ(inScroll.left(), c.insets.left());
            EXPECT_EQ(600 - 1 - inScroll.bottom(), c.insets.bottom());
        }
        panel->OnUserVNCState(kSharer, 0);
    }
}

TEST_F(VncPanelTest, RepeatedZeroFailedAndForeignReportsAndEarlyScaleChoicesChangeNothing)
{
    panel->OnUserVNCState(kSharer, 2);
    // The pop-up is disabled until a report: only its action can be called.
    QComboBox* pop = panel->popBtn_Scale();
    const int half = pop->findData(QVariant::fromValue<qlonglong>(50));
    pop->setCurrentIndex(half);
    panel->whenMenuChange(half);
    EXPECT_EQ(panel->int_Scale(), 50) << "before any report the choice is only recorded";
    EXPECT_EQ(Picture(), Visible());
    EXPECT_FALSE(panel->popBtn_Scale()->isEnabled());

    Viewer()->RaiseSize(1280, 720);
    Drain();
    EXPECT_EQ(Picture(), QSize(640, 360));
    components.log.Clear();

    const WBASE_NOTIFY notify = Viewer()->Notify();
    Viewer()->RaiseSize(1280, 720);                              // the same size again
    Viewer()->Raise(VNCVIEW_NOTIFY_VIEW_CHANGED, 0);              // a second value of 0
    Viewer()->Raise(VNCVIEW_NOTIFY_BAD_DATA, 0x7F00'0000'1234);   // the viewer failed
    Viewer()->Raise(VNCVIEW_NOTIFY_CLOSED, (640 << 16) | 480);    // not a size report
    notify.pfnNotify(208, nullptr, (640 << 16) | 480, VNCVIEW_NOTIFY_VIEW_CHANGED, notify.pUserData);
    Drain();
    EXPECT_EQ(panel->size_RealAppShare(), QSizeF(1280, 720));
    EXPECT_EQ(Picture(), QSize(640, 360));
    EXPECT_TRUE(CallsOf({"VncViewMP"}).empty()) << "nothing was asked of the viewer";

    // A new size is taken.
    Viewer()->RaiseSize(1000, 500);
    Drain();
    EXPECT_EQ(Picture(), QSize(500, 250));
}

TEST_F(VncPanelTest, TheShownSharersStopEndsTheViewerAndOthersDoNot)
{
    panel->onItemClosed(); // no sharer: nothing
    EXPECT_TRUE(CallsOf({"VncViewMP"}).empty());

    View(1280, 720);
    panel->OnUserVNCState(kSharer + 1, 0);
    panel->OnUserVNCState(kSharer, 1);
    EXPECT_NE(container.m_pVncView, nullptr) << "another user's stop and other states change nothing";
    EXPECT_TRUE(panel->popBtn_Scale()->isEnabled());

    panel->OnUserVNCState(kSharer, 0);
    EXPECT_EQ(container.m_pVncView, nullptr);
    EXPECT_EQ(panel->getVNCHostUserID(), 0);
    EXPECT_FALSE(panel->popBtn_Scale()->isEnabled());
    EXPECT_EQ(panel->size_RealAppShare(), QSizeF(0, 0));
    EXPECT_EQ(panel->obj_VncCfg(), nullptr);

    View(800, 600);
    panel->onItemClosed();
    EXPECT_EQ(container.m_pVncView, nullptr);
    EXPECT_EQ(panel->getVNCHostUserID(), 0);
}

TEST_F(VncPanelTest, TheLocalShareStartsTheHostAcceptingNoInputAndShowsThePlaceholder)
{
    panel->UserVNCState(kLocalUser, 2);
    ASSERT_NE(Host(), nullptr);
    EXPECT_EQ(panel->getVNCHostUserID(), static_cast<qint64>(kLocalUser));
    const VncHostConfig& held = Host()->held;
    EXPECT_EQ(held.bAcceptKeyboardEvent, 0);
    EXPECT_EQ(held.bAcceptPointerEvent, 0);
    EXPECT_EQ(held.bAcceptClipboard, 0);
    const std::vector<uint8_t> rest{held.bSendClipboard,      held.bDisableLocalInputs,  held.bRemoveWallpaper,
                                    held.bRemovePattern,      held.bDisableEffects,      held.bUseCaptureBlt,
                                    held.bUseCopyRect,        held.bPollConsoleWindows,  held.bSupportsLocalCursor,
                                    held.bSupportsDesktopResize, held.bUseMirrorDriver};
    EXPECT_EQ(rest, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(held.nShareMode, 0);
    EXPECT_EQ(held.nQualityBias, 0);
    EXPECT_EQ((std::vector<int32_t>(held.rcShare, held.rcShare + 4)), (std::vector<int32_t>{0, 0, 0, 0}));
    const std::vector<std::string> calls = CallsOf({"VncHostMP1.StartHost", "VncHostMP1.SetConfig"});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], "VncHostMP1.SetConfig()");

    QLabel* image = panel->vncHostImage();
    QLabel* label = panel->shareScreenLab();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(image->parentWidget(), panel->view_BottomArea());
    EXPECT_TRUE(image->isVisible());
    EXPECT_EQ(image->geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(label->text(), QStringLiteral("Sharing"));
    EXPECT_TRUE(label->isVisible());
    // 140 x 30, centred across, its lower edge 150 below the middle.
    EXPECT_EQ(label->geometry(), QRect(330, 420, 140, 30));
    EXPECT_EQ(panel->view_BottomArea()->childAt(400, 435), label) << "above the placeholder";
    EXPECT_EQ(panel->view_BottomArea()->childAt(400, 100), image) << "above the scroll view";
    EXPECT_EQ(panel->scrollView_VNC()->viewport()->palette().color(QPalette::Window), QColor(Qt::white));

    window.resize(1000, 430);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(image->geometry(), QRect(0, 0, 1000, 400));
    EXPECT_EQ(label->geometry(), QRect(430, 320, 140, 30));

    panel->UserVNCState(kLocalUser, 0);
    EXPECT_EQ(container.m_pVncHost, nullptr);
    EXPECT_EQ(panel->vncHostCfgObj(), nullptr);
    EXPECT_EQ(image->parentWidget(), nullptr);
    EXPECT_FALSE(image->isVisible());
    EXPECT_EQ(panel->scrollView_VNC()->viewport()->palette().color(QPalette::Window), QColor(58, 110, 165));
}

// The viewer's thread reports sizes without pause while the main thread takes them, ends the
// share or removes the panel: nothing arrives afterwards, and ThreadSanitizer sees every
// hand-over ordered.
TEST_F(VncPanelTest, SizeReportsRacingTheViewersStopAndThePanelsRemoval)
{
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE(round);
        panel->OnUserVNCState(kSharer, 2);
        Viewer()->RaiseSize(640 + round, 480, 0);
        QTest::qWait(2);
        if (round % 2 == 0)
        {
            panel->OnUserVNCState(kSharer, 0);
            Drain();
            EXPECT_EQ(panel->size_RealAppShare(), QSizeF(0, 0)) << "no report after the stop";
        }
        else
        {
            window.layout()->removeWidget(panel->view());
            panel.reset();
            EXPECT_EQ(container.m_pVncView, nullptr) << "the panel's removal stops its viewer";
            Drain();
            panel = std::make_unique<TQViewVNCCtrl>();
            window.layout()->addWidget(panel->view());
        }
    }
}

} // namespace vncpaneltest
