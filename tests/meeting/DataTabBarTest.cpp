// The data area's tab bar on the test display, driven through its real buttons with QTest: adding
// and removing tabs with what the delegate hears, the arrows, the close buttons following the
// main-speaker state, the full-screen buttons handing the window a changed state, and where a
// click on a tab goes.
#include "DataHostFixture.h"

#include "meeting/data/TQViewMeetingDataTabBarCtrl.h"
#include "uikit/buttons/TQImageStateButton.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <functional>

namespace datatest {
namespace {

// What the data area would hear, in order.
class TabbarRecorder final : public QObject, public TQViewMeetingDataTabbarDelegate
{
public:
    // Consent is given to each change. The logs expected below hold no will-change line, so one
    // turning up would fail the comparison.
    bool onTabBarItemWillChanged(qint64 tab, bool state) override
    {
        lines << QStringLiteral("will-change %1 %2").arg(tab).arg(state);
        return true;
    }
    void onTabBarItemDidChanged(qint64 tab, bool state) override
    {
        // The flag prints as 1 or 0, so "did-change 3 1" reads as tab 3 becoming selected and
        // "did-change 1 0" as tab 1 losing the selection.
        lines << QStringLiteral("did-change %1 %2").arg(tab).arg(state);
    }
    bool onTabBarItemWillClosed(qint64 tab) override
    {
        // Returning true grants the close; with false the granted click in the close button test
        // could not be expected to drop its tab.
        lines << QStringLiteral("will-close %1").arg(tab);
        return true;
    }
    void onTabBarItemDidClosed(qint64 tab) override { lines << QStringLiteral("did-close %1").arg(tab); }
    // Reading empties the log, so each comparison covers only what was heard since the previous
    // Take().
    QStringList Take() { return std::exchange(lines, {}); }

    QStringList lines;
};

// Counts the presses that reach the widget it watches.
class PressCounter final : public QObject
{
public:
    int presses = 0;

protected:
    // Returning false lets the event go on to the watched widget, so counting does not alter what
    // the click does. Releases are not counted, so one full click adds 1.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

// What the bar asks of the window is read through HostCalls(), what it tells its delegate through
// the recorder; a test that expects silence has to look at the right one.
class DataTabBarTest : public DataHostTest
{
protected:
    void SetUp() override
    {
        DataHostTest::SetUp();
        // The host comes before Fresh(), which hands it to the bar by reference.
        m_hostObject = MakeHost();
        Fresh();
    }
    // A new tab bar, on screen.
    void Fresh()
    {
        // The assignment builds the new bar before the old one is destroyed, and both use the same
        // host. The recorder is shared too, so the log is emptied at the end to give each new bar
        // a clean start.
        tabBar = std::make_unique<TQViewMeetingDataTabBarCtrl>(*m_hostObject);
        tabBar->setDelegate_Tabbar(&recorder);
        tabBar->view()->resize(800, 32);
        tabBar->view()->show();
        recorder.Take();
    }
    void TearDown() override
    {
        // The bar goes before the host it was given by reference. Left to the destructors the
        // order would be the reverse, since m_hostObject is declared after tabBar and is destroyed
        // first.
        tabBar.reset();
        m_hostObject.reset();
        DataHostTest::TearDown();
    }
    // Tabs "A", "B", … with user data 10, 20, …; the delegate's log emptied.
    void AddTabs(int count)
    {
        // The id check pins the numbering the tables rely on: in a fresh bar ids count from 1, so
        // AddTabs(3) gives ids 1, 2, 3 with user data 10, 20, 30. Call it on an empty bar only.
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(tabBar->addBUttonItemEx(QString(QChar('A' + i)), 10 * (i + 1), 1), quint64(i + 1));
        recorder.Take();
    }
    // Looks the tab up by id on each call, because a removed tab is deleted and a kept pointer
    // would dangle. The result is null for an unknown id, and the cast relies on the bar holding
    // tab buttons only.
    TQTabBarItemButton* Tab(qint64 id)
    {
        for (TQWidgetButtonArrayItem* item : tabBar->buttonArrayBar()->array_Items())
            if (item->itemID() == id)
                return static_cast<TQTabBarItemButton*>(item);
        return nullptr;
    }
    // The ids come in the bar's own order, so comparing the lists checks the order of the tabs as
    // well as which are left.
    QList<qint64> TabIDs()
    {
        QList<qint64> ids;
        for (TQWidgetButtonArrayItem* item : tabBar->buttonArrayBar()->array_Items())
            ids << item->itemID();
        return ids;
    }
    // The arrows as "left right", 1 for clickable.
    QString Arrows()
    {
        return QStringLiteral("%1 %2")
            .arg(tabBar->imgBtn_GoLeft()->buttonState() > 0)
            .arg(tabBar->imgBtn_GoRight()->buttonState() > 0);
    }

    TabbarRecorder recorder;
    std::unique_ptr<TQViewMeetingDataTabBarCtrl> tabBar;

private:
    std::unique_ptr<MeetingDataHost> m_hostObject;
};

TEST_F(DataTabBarTest, AddingRemovingAndSelectingTabs)
{
    // Here heard is the full log of act, left the ids that remain, and selected the final
    // selection, with -1 for none.
    struct Row
    {
        const char* name;
        int tabs;
        std::function<void(TQViewMeetingDataTabBarCtrl&)> act;
        QStringList heard;
        QList<qint64> left;
        qint64 selected;
    };
    const Row rows[] = {
        {"an empty title is refused",
         0,
         [](TQViewMeetingDataTabBarCtrl& bar) { EXPECT_EQ(bar.addBUttonItem(QString(), 1), 0u); },
         {},
         {},
         -1},
        {"a new tab is not selected", 2, [](TQViewMeetingDataTabBarCtrl&) {}, {}, {1, 2}, -1},
        {"selecting tells the loser, then the winner",
         3,
         [](TQViewMeetingDataTabBarCtrl& bar) {
             // With no tab selected before, the loser is reported as id 0, hence the leading
             // "did-change 0 0", although getSelectedItemID() gives -1 in that state.
             bar.selectItem(1);
             // User data 30 belongs to tab 3, so tab 1 hears 0 and then tab 3 hears 1.
             bar.selectItemByUserData(30);
         },
         {"did-change 0 0", "did-change 1 1", "did-change 1 0", "did-change 3 1"},
         {1, 2, 3},
         3},
        {"re-selecting gives the YES call only",
         2,
         [](TQViewMeetingDataTabBarCtrl& bar) {
             bar.selectItem(2);
             bar.selectItem(2);
         },
         {"did-change 0 0", "did-change 2 1", "did-change 2 1"},
         {1, 2},
         2},
        {"removing the selected tab selects its left neighbour",
         3,
         [](TQViewMeetingDataTabBarCtrl& bar) {
             bar.selectItem(2);
             // Tab 2 reports its loss before tab 1 takes over. The remaining tabs keep their ids,
             // so 1 and 3 are left, not 1 and 2.
             bar.removeButtonItem(2);
         },
         {"did-change 0 0", "did-change 2 1", "did-change 2 0", "did-change 1 1"},
         {1, 3},
         1},
        {"removing the selected first tab selects the new first",
         3,
         [](TQViewMeetingDataTabBarCtrl& bar) {
             bar.selectItem(1);
             // User data 10 is tab 1, which has nothing to its left, so the selection moves to tab
             // 2 instead.
             bar.removeButtonItemUserData(10);
         },
         {"did-change 0 0", "did-change 1 1", "did-change 1 0", "did-change 2 1"},
         {2, 3},
         2},
        {"removing another tab keeps the selection",
         3,
         [](TQViewMeetingDataTabBarCtrl& bar) {
             bar.selectItem(3);
             bar.removeButtonItem(1);
         },
         {"did-change 0 0", "did-change 3 1"},
         {2, 3},
         3},
        {"removing the last remaining tab tells nobody",
         1,
         [](TQViewMeetingDataTabBarCtrl& bar) {
             bar.selectItem(1);
             // Both expected lines come from the selecting above; the removal adds none, yet the
             // selection falls back to -1.
             bar.removeButtonItem(1);
         },
         {"did-change 0 0", "did-change 1 1"},
         {},
         -1},
        {"autoChangeItem selects the last tab only without a selection",
         3,
         [](TQViewMeetingDataTabBarCtrl& bar) {
             bar.autoChangeItem();
             // The first call picks tab 3, the last of three; this one finds a selection and adds
             // no line.
             bar.autoChangeItem();
         },
         {"did-change 0 0", "did-change 3 1"},
         {1, 2, 3},
         3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh bar for each row restarts the ids at 1 and clears the selection, so rows do not
        // depend on each other.
        Fresh();
        AddTabs(row.tabs);
        row.act(*tabBar);
        EXPECT_EQ(recorder.Take(), row.heard);
        EXPECT_EQ(TabIDs(), row.left);
        // A removed tab is gone from the bar's list and deleted once the event is over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The children are read only after the deferred deletes have run, or a removed tab would
        // still be counted. The cast filters out children that are not tabs.
        const QObjectList kids = tabBar->buttonArrayBar()->children();
        EXPECT_EQ(std::count_if(kids.begin(), kids.end(),
                                [](QObject* kid) { return dynamic_cast<TQTabBarItemButton*>(kid) != nullptr; }),
                  row.left.size());
        EXPECT_EQ(tabBar->getSelectedItemID(), row.selected);
    }
}

TEST_F(DataTabBarTest, ArrowsFollowTheSelectionAndTheMainSpeakerState)
{
    // A null act stands for one click on the right arrow, as in the row that goes from tab 1 to
    // tab 2.
    struct Row
    {
        const char* name;
        int tabs;
        qint64 select; // 0: none
        std::function<void(TQViewMeetingDataTabBarCtrl&)> act;
        QString arrows;
        qint64 selected;
    };
    const Row rows[] = {
        {"no selection: both off", 3, 0, [](TQViewMeetingDataTabBarCtrl&) {}, "0 0", -1},
        {"a middle tab: both on", 3, 2, [](TQViewMeetingDataTabBarCtrl&) {}, "1 1", 2},
        {"main speaker with one tab: arrows kept, the tab selected", 1, 0,
         [](TQViewMeetingDataTabBarCtrl& bar) { bar.OnUserDataState(kLocal, 2); }, "0 0", 1},
        {"losing the main speaker state takes both arrows", 3, 2,
         [](TQViewMeetingDataTabBarCtrl& bar) { bar.OnUserDataState(kLocal, 0); }, "0 0", 2},
        {"main speaker again: each arrow with a neighbour on", 3, 3,
         [](TQViewMeetingDataTabBarCtrl& bar) {
             // State 0 takes both arrows first, so the result shows that state 2 gives them back
             // by position: tab 3 is the last of three, so only the left one returns, "1 0".
             bar.OnUserDataState(kLocal, 0);
             bar.OnUserDataState(kLocal, 2);
         },
         "1 0", 3},
        {"go left twice reaches the first tab", 3, 3,
         [](TQViewMeetingDataTabBarCtrl& bar) {
             // Two clicks walk from 3 to 2 to 1, where only the right arrow has a neighbour, "0
             // 1".
             QTest::mouseClick(bar.imgBtn_GoLeft(), Qt::LeftButton);
             QTest::mouseClick(bar.imgBtn_GoLeft(), Qt::LeftButton);
         },
         "0 1", 1},
        {"go right once from the first", 3, 1, nullptr, "1 1", 2},
        {"go left without a neighbour turns itself off", 2, 1,
         [](TQViewMeetingDataTabBarCtrl& bar) {
             // The arrow is switched on by hand and the handler called directly, to show that the
             // handler itself checks for a neighbour: tab 1 stays selected and the arrow goes off
             // again.
             bar.imgBtn_GoLeft()->setEnabled(true);
             bar.onGoLeft();
         },
         "0 1", 1},
        {"removing by user data updates the arrows", 3, 3,
         [](TQViewMeetingDataTabBarCtrl& bar) { bar.removeButtonItemUserData(30); }, "1 0", 2},
        {"removing by id leaves the arrows", 3, 2,
         [](TQViewMeetingDataTabBarCtrl& bar) { bar.removeButtonItem(3); }, "1 1", 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Fresh();
        AddTabs(row.tabs);
        // The selection is made before act runs, so act starts from the arrows that belong to that
        // tab.
        if (row.select)
            tabBar->selectItem(row.select);
        if (row.act)
            row.act(*tabBar);
        else
            QTest::mouseClick(tabBar->imgBtn_GoRight(), Qt::LeftButton);
        EXPECT_EQ(Arrows(), row.arrows);
        EXPECT_EQ(tabBar->getSelectedItemID(), row.selected);
    }
}

TEST_F(DataTabBarTest, CloseButtonsFollowTheMainSpeakerState)
{
    // Made while the local user is no main speaker: closed for good until the state changes.
    AddTabs(1);
    // The right changes between the two additions on purpose: tab 1, added before it, stays
    // without a close right, while tab 2, added after it, has one.
    SetLocalRight(2, 2);
    ASSERT_EQ(tabBar->addBUttonItem(QStringLiteral("B"), 1), 2u);
    tabBar->selectItem(1);
    recorder.Take();
    EXPECT_FALSE(Tab(1)->enableClosed());
    EXPECT_TRUE(Tab(2)->enableClosed());
    // Either way the close button shows its picture.
    EXPECT_FALSE(Tab(1)->imgBtn_Closed()->btnCell().img_Disable().isNull());
    EXPECT_FALSE(Tab(2)->imgBtn_Closed()->btnCell().img().isNull());
    EXPECT_EQ(Tab(2)->lab_Title()->text(), QStringLiteral("B"));

    struct Step
    {
        const char* name;
        std::function<void()> act;
        bool closable1;
        bool closable2;
    };
    // The steps share one bar and build on each other: the second needs the close buttons the
    // first took away, and the click after the loop needs the right the third gives back.
    const Step steps[] = {
        {"another state takes every close button", [this] { tabBar->OnUserDataState(kLocal, 1); }, false, false},
        {"a click on a closed close button does nothing",
         [this] { QTest::mouseClick(Tab(1)->imgBtn_Closed(), Qt::LeftButton); }, false, false},
        {"state 2 gives them all", [this] { tabBar->OnUserDataState(kLocal, 2); }, true, true},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(Tab(1)->enableClosed(), step.closable1);
        EXPECT_EQ(Tab(2)->enableClosed(), step.closable2);
        EXPECT_EQ(Tab(1)->imgBtn_Closed()->isEnabled(), step.closable1);
        EXPECT_EQ(TabIDs(), (QList<qint64>{1, 2}));
    }
    EXPECT_EQ(recorder.Take(), QStringList{});

    // A granted close asks the delegate, drops the tab and selects the neighbour.
    QTest::mouseClick(Tab(1)->imgBtn_Closed(), Qt::LeftButton);
    // Tab 1 was the selected one, so after consent the selection passes to tab 2. No did-close
    // line is expected on this path.
    EXPECT_EQ(recorder.Take(), (QStringList{"will-close 1", "did-change 1 0", "did-change 2 1"}));
    EXPECT_EQ(TabIDs(), QList<qint64>{2});
    EXPECT_EQ(Arrows(), "0 0");
    // A disabled tab closes nothing either.
    Tab(2)->setEnable(false);
    // Called directly, past the button. State 2 still grants tab 2 its close right, so it is the
    // disabled tab alone that stops the close.
    Tab(2)->onClosedAction();
    EXPECT_EQ(TabIDs(), QList<qint64>{2});
}

// A tab grows to its title (a share tab's "Application Share" among them), so that a title is
// cut only where it is really long; a short title keeps the tab's smallest size.
TEST_F(DataTabBarTest, ATabShowsItsWholeTitleUnlessItIsReallyLong)
{
    const QString share = QStringLiteral("Application Share");
    const QString longTitle = QStringLiteral("A shared document whose name goes on and on, far past any tab");
    ASSERT_EQ(tabBar->addBUttonItem(QStringLiteral("B"), 1), 1u);
    ASSERT_EQ(tabBar->addBUttonItem(share, 1), 2u);
    ASSERT_EQ(tabBar->addBUttonItem(longTitle, 1), 3u);
    EXPECT_EQ(Tab(1)->width(), static_cast<int>(TQViewMeetingDataTabBarCtrl::kTabSize.width()));
    EXPECT_EQ(Tab(2)->lab_Title()->text(), share);
    EXPECT_GT(Tab(2)->width(), Tab(1)->width());
    EXPECT_NE(Tab(3)->lab_Title()->text(), longTitle);
    // U+2026 is the ellipsis that marks a cut title; 240 pixels is the widest a tab may get.
    EXPECT_TRUE(Tab(3)->lab_Title()->text().endsWith(QChar(0x2026)));
    EXPECT_LE(Tab(3)->width(), 240);
    // The tabs follow one another at their own widths.
    EXPECT_GE(Tab(3)->x(), Tab(2)->x() + Tab(2)->width());
}

TEST_F(DataTabBarTest, FullScreenButtonsHandTheWindowAChangedCopy)
{
    // The number in brackets lists the ids in the full area of the state handed over: 1 for the
    // data area, nothing for no full area. The order matters, since entering is what brings up the
    // exit button clicked next.
    struct Step
    {
        const char* name;
        TQImageStateButton* (TQViewMeetingDataTabBarCtrl::*button)();
        QStringList heard;
        bool enterShown;
    };
    const Step steps[] = {
        {"enter: the data area fills the window", &TQViewMeetingDataTabBarCtrl::imgBtn_FullScreen,
         {"meetingRoomWndStateChanged(1)"}, false},
        {"exit: no full area", &TQViewMeetingDataTabBarCtrl::imgBtn_ExitFullScreen,
         {"meetingRoomWndStateChanged()"}, true},
    };
    const std::shared_ptr<RoomWndStateObj> before = host->wndState;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        // A unique_ptr has no ->* operator, hence get(), and the outer brackets are needed because
        // the call binds tighter than ->*.
        QTest::mouseClick((tabBar.get()->*step.button)(), Qt::LeftButton);
        EXPECT_EQ(HostCalls(), step.heard);
        EXPECT_EQ(tabBar->imgBtn_FullScreen()->isVisible(), step.enterShown);
        EXPECT_EQ(tabBar->imgBtn_ExitFullScreen()->isVisible(), !step.enterShown);
        // The button on show has a picture to show.
        TQImageStateButton* shown = step.enterShown ? tabBar->imgBtn_FullScreen() : tabBar->imgBtn_ExitFullScreen();
        EXPECT_FALSE(shown->btnCell().img().isNull());
    }
    // The window's own state object was never edited in place, only replaced by the copy.
    EXPECT_EQ(host->wndState, before);

    // Already full (set by someone else): entering changes nothing, the buttons included;
    // without a full area, exiting changes nothing.
    host->wndState->fullArea->idSet = {2};
    // The full area holds 2, so entering returns early: no call to the window, and the enter
    // button stays on show as the last step left it.
    tabBar->onEnterFullScreen();
    EXPECT_TRUE(tabBar->imgBtn_FullScreen()->isVisible());
    host->wndState->fullArea->idSet.clear();
    // The last step hid this button. It is shown by hand so that the check below can tell whether
    // exiting touched it.
    tabBar->imgBtn_ExitFullScreen()->show();
    tabBar->onExitFullScreen();
    EXPECT_TRUE(tabBar->imgBtn_ExitFullScreen()->isVisible());
    EXPECT_EQ(HostCalls(), QStringList{});
}

TEST_F(DataTabBarTest, ClicksOnTabs)
{
    AddTabs(2);
    tabBar->selectItem(1);
    recorder.Take();
    PressCounter reachedBar;
    // A mouse press that a tab ignores passes to its parent, the button bar, so the filter there
    // tells a swallowed click from one handed on.
    tabBar->buttonArrayBar()->installEventFilter(&reachedBar);
    struct Row
    {
        const char* name;
        Qt::MouseButton button;
        bool enabled;
        QStringList heard;
        int reachedBar;
    };
    // The selecting row comes last: its "did-change 1 0" also proves that the two clicks before it
    // left tab 1 selected.
    const Row rows[] = {
        {"a right click goes to the base only", Qt::RightButton, true, {}, 1},
        {"a left click on a disabled tab is swallowed", Qt::LeftButton, false, {}, 0},
        {"a left click selects, then goes to the base", Qt::LeftButton, true,
         {"did-change 1 0", "did-change 2 1"}, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        reachedBar.presses = 0;
        Tab(2)->setEnable(row.enabled);
        QTest::mouseClick(Tab(2), row.button, {}, QPoint(100, 16));
        EXPECT_EQ(recorder.Take(), row.heard);
        EXPECT_EQ(reachedBar.presses, row.reachedBar);
    }
    EXPECT_TRUE(Tab(2)->isShowingSelected());
    EXPECT_FALSE(Tab(1)->isShowingSelected());
}

} // namespace
} // namespace datatest
